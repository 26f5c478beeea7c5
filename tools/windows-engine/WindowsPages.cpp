#include "WindowsPages.h"

#include <windows.h>

namespace varnel::windows {

using namespace varnel::host;

namespace {

const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                        PAGE_EXECUTE_WRITECOPY;
const DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

}  // namespace

uint8_t* WindowsPages::Reserve(uint32_t bytes) {
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

bool WindowsPages::MakeAccessible(uint8_t* start, uint32_t bytes) {
    return VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void WindowsPages::MakeInaccessible(uint8_t* start, uint32_t bytes) { VirtualFree(start, bytes, MEM_DECOMMIT); }

void WindowsPages::Release(uint8_t* region, uint32_t) { VirtualFree(region, 0, MEM_RELEASE); }

bool WindowsPages::Allows(const void* address, uint32_t bytes, bool write) const {
    const DWORD mask = write ? kWritable : kReadable;
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = at + bytes;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info = {};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof(info)) == 0 || info.State != MEM_COMMIT ||
            (info.Protect & PAGE_GUARD) != 0 || (info.Protect & mask) == 0) {
            return false;
        }
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        at = regionEnd > at ? regionEnd : at + kPageSize;
    }
    return true;
}

}  // namespace varnel::windows

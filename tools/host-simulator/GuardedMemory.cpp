#include "GuardedMemory.h"

#include <windows.h>

namespace varnel::host {

namespace {

const uintptr_t kPageSize = 4096;
const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                        PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
const DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool PagesAllow(const void* address, uint32_t bytes, DWORD mask) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (bytes == 0) {
        return true;
    }
    if (at == 0 || at + bytes < at) {
        return false;
    }
    uintptr_t end = at + bytes;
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

}  // namespace

bool GuardedMemory::IsReadable(const void* address, uint32_t bytes) const {
    return PagesAllow(address, bytes, kReadable);
}

bool GuardedMemory::IsWritable(void* address, uint32_t bytes) const {
    return PagesAllow(address, bytes, kWritable);
}

bool GuardedMemory::MeasureText(const char* text, uint32_t limit, uint32_t* length) const {
    uint32_t count = 0;
    while (count < limit) {
        // Check up to the end of the current page at once.
        uintptr_t at = reinterpret_cast<uintptr_t>(text + count);
        uint32_t toPageEnd = static_cast<uint32_t>(kPageSize - (at % kPageSize));
        if (!IsReadable(text + count, 1)) {
            return false;
        }
        for (uint32_t i = 0; i < toPageEnd && count < limit; ++i, ++count) {
            if (text[count] == '\0') {
                *length = count;
                return true;
            }
        }
    }
    *length = limit;
    return true;
}

void* GuardedMemory::Allocate(uint32_t bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void GuardedMemory::Free(void* block) {
    HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace varnel::host

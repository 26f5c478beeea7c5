#include "FaultText.h"

#include "Format.h"
#include "SehChain.h"
#include "VarnelText.h"
#include "WorkerProtocol.h"

namespace varnel::windows {

using namespace varnel::host;
using text::Hex;

namespace {

const uint32_t kAccessViolation = 0xC0000005u;
const uintptr_t kNullPageBytes = 0x10000;  // Accesses below this went through a null pointer.

const char* ExceptionName(uint32_t code) {
    switch (code) {
        case 0xC0000005u: return "access violation";
        case 0xC000001Du: return "illegal instruction";
        case 0xC0000094u: return "integer division by zero";
        case 0xC0000095u: return "integer overflow";
        case 0xC0000096u: return "privileged instruction";
        case 0xC00000FDu: return "stack overflow";
        case 0x80000003u: return "breakpoint";
        case kCppExceptionCode: return "C++ exception";
        default: return "exception";
    }
}

// The longest call instruction a return address can follow: FF /2 with a SIB byte and a disp32.
const uint32_t kLongestCall = 7;
const unsigned kMostWalkedFrames = 32;

// The module offset of the call instruction that ends at returnAddress, or nothing: a return
// address that follows no call is no return address.
bool CallBefore(uintptr_t returnAddress, ModuleRange module, uint32_t* offset) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(module.base);
    if (module.base == nullptr || returnAddress < base + kLongestCall || returnAddress >= base + module.size) {
        return false;
    }
    const uint8_t* end = reinterpret_cast<const uint8_t*>(returnAddress);
    // The ModRM byte of FF /2 by the call's length: mod 3 (register), mod 1 (disp8), mod 0 with
    // rm 5 or mod 2 (disp32); a SIB byte (rm 4) adds one.
    auto isCall = [end](uint32_t length, uint8_t mod, bool sib) {
        const uint8_t modrm = end[-int(length) + 1];
        return end[-int(length)] == 0xFF && ((modrm >> 3) & 7) == 2 && (modrm >> 6) == mod && ((modrm & 7) == 4) == sib;
    };
    uint32_t length = 0;
    if (end[-5] == 0xE8) length = 5;
    else if (isCall(2, 3, false)) length = 2;
    else if (isCall(3, 1, false) || isCall(3, 0, true)) length = 3;
    else if (isCall(4, 1, true)) length = 4;
    else if (isCall(6, 2, false) || (isCall(6, 0, false) && (end[-5] & 7) == 5)) length = 6;
    else if (isCall(7, 2, true) || isCall(7, 0, true)) length = 7;
    if (length == 0) return false;
    *offset = static_cast<uint32_t>(returnAddress - length - base);
    return true;
}

}  // namespace

// "access violation (0xC0000005) at module+0x1234": what a fault was and where, with addresses in
// the module (base, size) given relative to it.
std::string DescribeFault(const EXCEPTION_RECORD* record, ModuleRange module, const GuardedMemory* memory,
                          const GuardedMemory* heap) {
    const uint8_t* base = module.base;
    const uint32_t size = module.size;
    uint32_t code = record->ExceptionCode;
    std::string text = std::string(ExceptionName(code)) + " (" + Hex(code, 8) + ") at ";
    const uint8_t* address = static_cast<const uint8_t*>(record->ExceptionAddress);
    if (base != nullptr && address >= base && address < base + size) {
        text += "module+" + Hex(static_cast<uint32_t>(address - base), 4);
    } else {
        text += Pointer(address);
    }
    if (code == kAccessViolation && record->NumberParameters >= 2) {
        uintptr_t accessed = record->ExceptionInformation[1];
        uintptr_t kind = record->ExceptionInformation[0];
        text += kind == 0 ? ", reading " : kind == 8 ? ", executing " : ", writing ";
        text += Pointer(reinterpret_cast<const void*>(accessed));
        if (accessed < kNullPageBytes) {
            text += " (a null pointer)";
        } else {
            text += DescribeFaultAddress(memory, heap, reinterpret_cast<const void*>(accessed));
        }
    }
    return text;
}

// The module's calls that led to a fault, as its frame pointers give them: "; called from
// module+0x1014, from module+0x1026 (by its frame pointers, ...; the walk stopped ...)". A
// function that keeps no frame pointer is missing from them, and the walk ends at the first frame
// that is not one: off the thread's stack, out of order, or returning to no call. Empty when
// the fault's frame pointer leads to no call of the module's, and the message stays as it was.
std::string WalkedModuleCalls(const CONTEXT* context, ModuleRange module) {
    // The thread's block, whose first fields give its stack's range.
    const NT_TIB* tib = ThreadBlock();
    const uintptr_t low = reinterpret_cast<uintptr_t>(tib->StackLimit);
    const uintptr_t high = reinterpret_cast<uintptr_t>(tib->StackBase);
    const uintptr_t base = reinterpret_cast<uintptr_t>(module.base);
    uintptr_t frame = context->Ebp;
    std::string calls;
    const char* stopped = "";
    for (unsigned depth = 0;; ++depth) {
        if (depth == kMostWalkedFrames) {
            stopped = "after so many frames";
            break;
        }
        if (frame < low || frame > high - 8 || frame % 4 != 0) {
            stopped = "at a frame pointer off the stack (a function without one)";
            break;
        }
        const uint32_t* slot = reinterpret_cast<const uint32_t*>(frame);
        uint32_t call = 0;
        if (slot[1] < base || slot[1] >= base + module.size) {
            stopped = "at a return outside the module (the host's call, or a function without a frame pointer)";
            break;
        }
        if (!CallBefore(slot[1], module, &call)) {
            stopped = "at a frame whose return address follows no call (a function without a frame pointer)";
            break;
        }
        calls += (calls.empty() ? "; called from module+" : ", from module+") + Hex(call, 4);
        if (slot[0] <= frame) {
            stopped = "at a frame out of order";
            break;
        }
        frame = slot[0];
    }
    if (calls.empty()) return "";
    return calls + " (by its frame pointers, which a function without one does not show; the walk stopped " + stopped +
           ")";
}

// Which of the module's loader-called functions holds address, by the nearest start at or below it
// (a function of its own that one of them called counts as that one), with the image's range.
std::string NameLoaderCode(const void* address, const uint8_t** imageBase, uint32_t* imageSize) {
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(address, &info, sizeof(info)) == 0 || info.Type != MEM_IMAGE) {
        return "its entry function or a TLS callback";
    }
    const uint8_t* base = static_cast<const uint8_t*>(info.AllocationBase);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    uint32_t size = nt->OptionalHeader.SizeOfImage;
    *imageBase = base;
    *imageSize = size;
    uint32_t rva = static_cast<uint32_t>(static_cast<const uint8_t*>(address) - base);
    std::string name = "its entry function";
    uint32_t nearest = nt->OptionalHeader.AddressOfEntryPoint;
    if (nearest == 0 || nearest > rva) {
        name = "its entry function or a TLS callback";
        nearest = 0;
    }
    const IMAGE_DATA_DIRECTORY& tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (tls.VirtualAddress == 0 || tls.VirtualAddress + sizeof(IMAGE_TLS_DIRECTORY32) > size) {
        return name;
    }
    const IMAGE_TLS_DIRECTORY32* directory = reinterpret_cast<const IMAGE_TLS_DIRECTORY32*>(base + tls.VirtualAddress);
    const uintptr_t first = directory->AddressOfCallBacks;
    const uintptr_t imageStart = reinterpret_cast<uintptr_t>(base);
    const uint32_t kMaxCallbacks = 64;
    for (uint32_t i = 0; i < kMaxCallbacks; ++i) {
        uintptr_t slot = first + i * sizeof(uint32_t);
        if (slot < imageStart || slot + sizeof(uint32_t) > imageStart + size) {
            break;
        }
        uint32_t callback = *reinterpret_cast<const uint32_t*>(slot);
        if (callback == 0) {
            break;
        }
        uint32_t start = callback - static_cast<uint32_t>(imageStart);
        if (start <= rva && start >= nearest) {
            nearest = start;
            name = "its TLS callback at module+" + Hex(start, 4);
        }
    }
    return name;
}

}  // namespace varnel::windows

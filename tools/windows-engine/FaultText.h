// The words in which the Windows engine names a fault: what it was, where in the module, what the
// access touched (a null pointer, a block of the host's or of the module's heap), the module's
// calls that led to it by their frame pointers, and which of the module's loader-called functions
// it happened in.
#ifndef VARNEL_WINDOWS_ENGINE_FAULT_TEXT_H
#define VARNEL_WINDOWS_ENGINE_FAULT_TEXT_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include "GuardedMemory.h"

namespace varnel::windows {

// The module's image as loaded: where it starts and how long it is (a null base for none).
struct ModuleRange {
    const uint8_t* base;
    uint32_t size;
};

// "access violation (0xC0000005) at module+0x1234, writing 0x00000000 (a null pointer)": what the
// fault was and where, addresses in the module given relative to it, and for an access violation
// what it touched, named by the host's memory and the module's heap (either may be null).
std::string DescribeFault(const EXCEPTION_RECORD* record, ModuleRange module, const host::GuardedMemory* memory,
                          const host::GuardedMemory* heap);

// The module's calls that led to a fault, as its frame pointers give them: "; called from
// module+0x1014, from module+0x1026 (by its frame pointers, ...)", or empty when the fault's frame
// pointer leads to no call of the module's. Reads the faulting thread's own stack only.
std::string WalkedModuleCalls(const CONTEXT* context, ModuleRange module);

// Which of the module's loader-called functions (its entry function, a TLS callback) holds address,
// with the image's range in *imageBase and *imageSize.
std::string NameLoaderCode(const void* address, const uint8_t** imageBase, uint32_t* imageSize);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_FAULT_TEXT_H

// Plug-in objects come from the process heap, which every Windows process has, so the module
// imports two functions of kernel32 and nothing else.
#include <windows.h>

#include "ModuleMemory.h"

void* AllocateModuleMemory(size_t bytes) noexcept {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

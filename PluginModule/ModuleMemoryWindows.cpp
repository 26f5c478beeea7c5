// Plug-in objects come from the process heap, which every Windows process has, so the module
// imports two functions of kernel32 and nothing else. Declared here, as the module is built
// without the platform's SDK.
#include "ModuleMemory.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t bytes);
}

void* AllocateModuleMemory(size_t bytes) noexcept { return HeapAlloc(GetProcessHeap(), 0, bytes); }

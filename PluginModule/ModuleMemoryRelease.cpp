// Gives the module's storage back to the process heap: what `delete` and the list of functions run
// at unload need. A file of its own, so that a module that never frees imports no HeapFree.
#include "ModuleMemory.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
}

void FreeModuleMemory(void* storage) noexcept {
    if (storage != nullptr) {
        HeapFree(GetProcessHeap(), 0, storage);
    }
}

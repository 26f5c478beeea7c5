// Where the module gets its storage: its plug-in objects, what `new` gives, the list of functions
// to run at unload.
//
// Each platform has its own source for it, so that the Windows module needs no C or C++ runtime:
// the process heap there (kernel32's HeapAlloc and HeapFree), the C++ allocator natively.
#ifndef VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H
#define VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H

#include <stddef.h>

// Returns storage for bytes suitably aligned for any object, or null when memory is exhausted.
// Never throws.
void* AllocateModuleMemory(size_t bytes) noexcept;

// Gives back storage that AllocateModuleMemory returned; null is ignored.
void FreeModuleMemory(void* storage) noexcept;

#endif  // VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H

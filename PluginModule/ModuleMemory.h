// Where the module gets the storage for its plug-in objects.
//
// The storage is never given back: plug-in objects live until the module is unloaded. Each
// platform has its own source for it, so that the Windows module needs no C or C++ runtime.
#ifndef VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H
#define VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H

#include <stddef.h>

// Returns storage for bytes suitably aligned for any object, or null when memory is exhausted.
// Never throws.
void* AllocateModuleMemory(size_t bytes) noexcept;

#endif  // VARNEL_PLUGIN_MODULE_MODULE_MEMORY_H

// Plug-in objects come from the C++ allocator. Going through the replaceable nothrow operator new
// lets a test program provide its own and exhaust it.
#include <new>

#include "ModuleMemory.h"

void* AllocateModuleMemory(size_t bytes) noexcept { return ::operator new(bytes, std::nothrow); }

void FreeModuleMemory(void* storage) noexcept { ::operator delete(storage, std::nothrow); }

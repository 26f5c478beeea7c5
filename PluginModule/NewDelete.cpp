// The C++ heap of a plug-in module: every form of operator new and delete that the compiler calls
// (`new`, `new[]`, their nothrow forms, the plain, sized and array deletes, and what a virtual
// destructor's deleting destructor calls), over the module's memory (ModuleMemory.h).
//
// No exception ever leaves a plug-in, so an exhausted heap gives null, never std::bad_alloc. Only
// `new (std::nothrow) T` may be tested for null: for the plain form the compiler assumes a result
// (clang; g++ checks it under -fcheck-new, which the SDK gives).
#include "ModuleMemory.h"
#include "PlacementNew.h"

// The tag of the nothrow forms, which a C++ library would define.
namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(size_t bytes) { return AllocateModuleMemory(bytes != 0 ? bytes : 1); }

void* operator new[](size_t bytes) { return AllocateModuleMemory(bytes != 0 ? bytes : 1); }

void* operator new(size_t bytes, const std::nothrow_t& /*tag*/) noexcept {
    return AllocateModuleMemory(bytes != 0 ? bytes : 1);
}

void* operator new[](size_t bytes, const std::nothrow_t& /*tag*/) noexcept {
    return AllocateModuleMemory(bytes != 0 ? bytes : 1);
}

void operator delete(void* storage) noexcept { FreeModuleMemory(storage); }

void operator delete[](void* storage) noexcept { FreeModuleMemory(storage); }

void operator delete(void* storage, size_t /*bytes*/) noexcept { FreeModuleMemory(storage); }

void operator delete[](void* storage, size_t /*bytes*/) noexcept { FreeModuleMemory(storage); }

void operator delete(void* storage, const std::nothrow_t& /*tag*/) noexcept { FreeModuleMemory(storage); }

void operator delete[](void* storage, const std::nothrow_t& /*tag*/) noexcept { FreeModuleMemory(storage); }

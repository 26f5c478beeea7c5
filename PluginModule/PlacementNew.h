// Placement new, for building a plug-in object in storage that the module already has.
//
// Where the toolchain has a C++ library its <new> declares it. A module in the MSVC C++ ABI is
// built without any C++ library, so it defines the one form it uses itself.
#ifndef VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H
#define VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H

#if __has_include(<new>)
#include <new>
#else
#include <stddef.h>

inline void* operator new(size_t /*bytes*/, void* storage) noexcept {
    return storage;
}
#endif

#endif  // VARNEL_PLUGIN_MODULE_PLACEMENT_NEW_H

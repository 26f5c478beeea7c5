// What every test plug-in shares: the interfaces, the kernel32 functions they call themselves,
// the faults they make, and the factory that hands out their objects. Each test plug-in is one
// block of a source of its family (<Family>TestPlugins.cpp), chosen by TEST_PLUGIN_<NAME>, which
// the build defines for the plug-in named <name> in tests/front-end/CMakeLists.txt (faulting-init:
// TEST_PLUGIN_FAULTING_INIT).
#ifndef VARNEL_SIMULATOR_TEST_PLUGIN_H
#define VARNEL_SIMULATOR_TEST_PLUGIN_H

#include <stddef.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"
#include "TestPluginKernel32.h"

// These DLLs have no runtime to construct globals, so the factory constructs its object in place.
inline void* operator new(size_t, void* storage) noexcept { return storage; }

namespace {

const HRESULT kFailed = static_cast<HRESULT>(0x80004005u);  // E_FAIL

[[maybe_unused]] void Fault() { *static_cast<volatile int*>(nullptr) = 1; }

// The host's OS services, for a plug-in that looks before it trusts: E_POINTER without a host,
// E_NOINTERFACE when the host gives none.
[[maybe_unused]] HRESULT FindHostOs(IVarnelKernelHost* host, IVarnelHostOs*& os) {
    if (host == nullptr) {
        return E_POINTER;
    }
    os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
    return os == nullptr ? E_NOINTERFACE : S_OK;
}

// A new object on every call, as a host expects, from a few slots of static storage.
template <typename Plugin>
IVarnelLoaderPlugin* NewPlugin() {
    const unsigned kSlots = 8;
    alignas(Plugin) static unsigned char storage[kSlots][sizeof(Plugin)];
    static unsigned used = 0;
    return new (storage[used++ % kSlots]) Plugin();
}

}  // namespace

#endif  // VARNEL_SIMULATOR_TEST_PLUGIN_H

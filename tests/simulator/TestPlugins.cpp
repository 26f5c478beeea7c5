// Plug-ins that misbehave in one way each, built with an MSVC-compatible compiler, for testing how
// the host simulator answers them. TEST_PLUGIN_KIND chooses the misbehaviour.
#include <stddef.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"

// These DLLs have no runtime to construct globals, so the factory constructs its object in place.
inline void* operator new(size_t, void* storage) noexcept {
    return storage;
}

#define KIND_NO_FACTORY 1
#define KIND_NULL_FACTORY 2
#define KIND_FAILING_INIT 3
#define KIND_FAULTING_INIT 4
#define KIND_FAULTING_RENDER 5
#define KIND_CHATTY 6

namespace {

[[maybe_unused]] void Fault() {
    *static_cast<volatile int*>(nullptr) = 1;
}

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
#if TEST_PLUGIN_KIND == KIND_FAILING_INIT
        (void)host;
        return static_cast<HRESULT>(0x80004005u);  // E_FAIL
#elif TEST_PLUGIN_KIND == KIND_FAULTING_INIT
        (void)host;
        Fault();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_CHATTY
        // Uses every kind of host call, with text that must not reach a terminal unescaped.
        host->GetInterface("IVarnelNoSuchService");
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print("line one\n\x1b[31mtwo\"");
        os->Sleep(5);
        os->GetTickCount();
        os->FreeMemory(os->AllocateMemory(64));
        uint32_t value = 0;
        os->ReadSMBusValue(0x20, 0x08, false, &value);
        os->WriteSMBusValue(0x20, 0x08, false, 0x50);  // Red in phases 0 and 2: flashing.
        os->WriteSMBusValue(0x20, 0x07, false, 1);
        os->WriteSMBusValue(0x15, 0x01, true, 0x1234);
        return S_OK;
#else
        (void)host;
        return S_OK;
#endif
    }

#if TEST_PLUGIN_KIND == KIND_FAULTING_RENDER
    HRESULT OnRender() override {
        Fault();
        return S_OK;
    }
#endif
};


}  // namespace

#if TEST_PLUGIN_KIND == KIND_NO_FACTORY
extern "C" int NotTheFactory() {
    return 0;
}
#else
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
#if TEST_PLUGIN_KIND == KIND_NULL_FACTORY
    return nullptr;
#else
    alignas(TestPlugin) static unsigned char storage[sizeof(TestPlugin)];
    return new (storage) TestPlugin();
#endif
}
#endif

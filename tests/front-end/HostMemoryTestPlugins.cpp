// The test plug-ins that misuse a block of the host's memory (AllocateMemory): one writes one
// byte past its end, one frees it twice, one keeps it, one reads it after freeing it, and one
// keeps one of 20 bytes and writes into the 4 bytes between its end and its guard page, which only
// the check of held blocks at the unload finds.
#include "TestPlugin.h"

namespace {

#if defined(TEST_PLUGIN_PAST_HELD_BLOCK)
const uint32_t kBlockBytes = 20;
#else
const uint32_t kBlockBytes = 24;
#endif

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = nullptr;
        if (const HRESULT found = FindHostOs(host, os); found != S_OK) {
            return found;
        }
        uint8_t* block = static_cast<uint8_t*>(os->AllocateMemory(kBlockBytes));
        if (block == nullptr) {
            return static_cast<HRESULT>(0x8007000Eu);  // E_OUTOFMEMORY
        }
#if defined(TEST_PLUGIN_PAST_BLOCK)
        static_cast<volatile uint8_t*>(block)[24] = 1;
        os->FreeMemory(block);
#elif defined(TEST_PLUGIN_DOUBLE_FREE)
        os->FreeMemory(block);
        os->FreeMemory(block);
#elif defined(TEST_PLUGIN_USE_AFTER_FREE)
        os->FreeMemory(block);
        if (static_cast<volatile uint8_t*>(block)[0] == 0) {
            return kFailed;
        }
#elif defined(TEST_PLUGIN_PAST_HELD_BLOCK)
        static_cast<volatile uint8_t*>(block)[20] = 1;
#endif
        return S_OK;  // held-block: the block is kept
    }
};

}  // namespace

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

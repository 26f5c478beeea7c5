// The test plug-ins whose frames cost the host's time: in the host's time, one and a half
// refreshes of the console's display per frame, which misses every one, or a third of one; or 100
// host calls a frame, which take the host's time, not the plug-in's; or a Sleep that never returns.
#include "TestPlugin.h"

namespace {

#if defined(TEST_PLUGIN_SLOW_FRAMES) || defined(TEST_PLUGIN_BUSY_FRAMES) || defined(TEST_PLUGIN_HOST_CALL_FRAMES)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        if (host == nullptr) {
            return E_POINTER;
        }
        os_ = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        return S_OK;
    }

    HRESULT OnFrameMove() override {
        if (os_ == nullptr) {
            return S_OK;
        }
#if defined(TEST_PLUGIN_SLOW_FRAMES)
        os_->Sleep(25);
#elif defined(TEST_PLUGIN_BUSY_FRAMES)
        os_->Sleep(6);
#else
        for (int call = 0; call < 50; ++call) {
            os_->GetTickCount();
            os_->GetKernelVersion();
        }
#endif
        return S_OK;
    }

private:
    IVarnelHostOs* os_ = nullptr;
};
#endif

#if defined(TEST_PLUGIN_SLEEP_FOREVER)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os != nullptr) {
            os->Sleep(0xFFFFFFFFu);  // INFINITE: never returns on a console
        }
        return S_OK;
    }
};
#endif

}  // namespace

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

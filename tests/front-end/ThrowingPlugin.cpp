// A plug-in built with MinGW's g++ and its C++ runtime whose OnInitialize lets a C++ exception
// escape: the runtime finds no handler, calls std::terminate and aborts the process.
#include <stdexcept>

#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"

namespace {

class ThrowingPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        throw std::runtime_error("thrown out of OnInitialize");
    }
};

}  // namespace

IVarnelLoaderPlugin::IVarnelLoaderPlugin() = default;
HRESULT IVarnelLoaderPlugin::OnFrameMove() { return E_NOTIMPL; }
HRESULT IVarnelLoaderPlugin::OnRender() { return E_NOTIMPL; }
HRESULT IVarnelLoaderPlugin::OnNotify(PluginEvent, void*) { return E_NOTIMPL; }

extern "C" __declspec(dllexport) IVarnelLoaderPlugin* LoaderPluginFactory() {
    static ThrowingPlugin plugin;
    return &plugin;
}

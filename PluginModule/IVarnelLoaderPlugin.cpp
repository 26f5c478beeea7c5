// The interface's own code: its special members and the bodies that every plug-in inherits
// unless it overrides them. The module exports all of it together with the class's table.
#include "IVarnelLoaderPlugin.h"

IVarnelLoaderPlugin::IVarnelLoaderPlugin() = default;

IVarnelLoaderPlugin::IVarnelLoaderPlugin(const IVarnelLoaderPlugin& /*other*/) = default;

IVarnelLoaderPlugin& IVarnelLoaderPlugin::operator=(const IVarnelLoaderPlugin& /*other*/) = default;

HRESULT IVarnelLoaderPlugin::OnFrameMove() { return E_NOTIMPL; }

HRESULT IVarnelLoaderPlugin::OnRender() { return E_NOTIMPL; }

HRESULT IVarnelLoaderPlugin::OnNotify(PluginEvent /*event*/, void* /*data*/) { return E_NOTIMPL; }

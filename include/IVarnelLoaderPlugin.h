// IVarnelLoaderPlugin: the interface through which a host drives every loader plug-in.
//
// Implemented by: each plug-in, which derives from this class and overrides what it needs.
// Called by: the host, one call at a time, always on the host's own thread.
//
// Lifecycle: the host obtains the object from the module's factory (LoaderPluginFactory.h), calls
// OnInitialize once with its own interface, and may then call the frame and notification
// operations for as long as the module stays loaded. The object belongs to the module: nothing in
// this interface destroys or releases it, and it ends when the host unloads the module.
//
// ABI: the operations occupy the table of virtual operations in declaration order, called with
// the platform's default member calling convention: OnInitialize, OnFrameMove, OnRender,
// OnNotify. Hosts and plug-ins built against this header with different compilers agree on that
// table because the operations are neither overloaded nor variadic and there is no virtual
// destructor. Operations report through HRESULT and never let an exception escape.
//
// The constructors, the copy assignment and the three default bodies are not inline: each plug-in
// module defines them (the plug-in runtime brings them, PluginModule/IVarnelLoaderPlugin.cpp) and
// may export them with the class's table, under the names its C++ ABI gives them.
#ifndef VARNEL_LOADER_PLUGIN_H
#define VARNEL_LOADER_PLUGIN_H

#include "IVarnelKernelHost.h"
#include "PluginDllArgs.h"
#include "PluginEvent.h"
#include "VarnelResult.h"

class IVarnelLoaderPlugin {
public:
    // Make the object an IVarnelLoaderPlugin and nothing more: the class has no data, so a copy
    // copies nothing.
    IVarnelLoaderPlugin();
    IVarnelLoaderPlugin(const IVarnelLoaderPlugin& other);
    IVarnelLoaderPlugin& operator=(const IVarnelLoaderPlugin& other);

    // Hands the plug-in its host.
    // Called by: the host, after the factory and before any other operation; a host may call it
    // again, and the plug-in then repeats its work.
    // host: the host's interface, borrowed for as long as the module stays loaded.
    // args: how the module was loaded, valid during this call only; may be null.
    // Returns: S_OK when the plug-in is ready, a failure code otherwise.
    virtual HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs* args) = 0;

    // Called by: the host once per frame, before drawing.
    // Default: does nothing and returns E_NOTIMPL, on every call.
    virtual HRESULT OnFrameMove();

    // Called by: the host once per frame, when the plug-in may draw.
    // Default: does nothing and returns E_NOTIMPL, on every call.
    virtual HRESULT OnRender();

    // Tells the plug-in of a host event.
    // Called by: the host whenever an event happens.
    // event: what happened; any 32-bit value, named or not (PluginEvent.h).
    // data: the event's data, owned by the host and valid during this call only; may be null.
    // Default: reads neither argument and returns E_NOTIMPL.
    virtual HRESULT OnNotify(PluginEvent event, void* data);

protected:
    // Plug-in objects are never deleted through this interface: the module owns them.
    ~IVarnelLoaderPlugin() = default;
};

#endif  // VARNEL_LOADER_PLUGIN_H

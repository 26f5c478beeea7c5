// PluginDllArgs: what the host tells a plug-in module about how it was loaded.
//
// Implemented by: the host, which fills one record per module it loads.
// Read by: plug-ins that want it; a plug-in may ignore it.
// Ownership: the host owns the record. It is valid only during the OnInitialize call that it is
// passed to; a plug-in that needs a field later copies it. The pointer may be null.
#ifndef VARNEL_PLUGIN_DLL_ARGS_H
#define VARNEL_PLUGIN_DLL_ARGS_H

#include <stdint.h>

struct PluginDllArgs {
    uint32_t size;  // sizeof(PluginDllArgs) as the host was built; lets the record grow.
    uint32_t hostVersion;  // The host's own version number; its meaning belongs to the host.
    const char* modulePath;  // NUL-terminated path of the module as the host loaded it, or null.
};

#endif  // VARNEL_PLUGIN_DLL_ARGS_H

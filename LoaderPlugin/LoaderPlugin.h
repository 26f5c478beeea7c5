// LoaderPlugin: the plug-in that lights the console's LED in this build's colour.
//
// On OnInitialize it looks up the host's OS services and console, announces the colour on the
// console and writes the SMC's LED registers through the OS services. Every other operation keeps
// the interface's default and reports E_NOTIMPL. It calls no operating-system function itself.
// Of the host's services it uses GetInterface, IVarnelHostConsole::Print and, of IVarnelHostOs,
// WriteSMBusValue alone (twice per start); it ignores the results of Print and WriteSMBusValue and
// never reads PluginDllArgs.
//
// Names the export table fixes: the module exports, beside LoaderPluginFactory at ordinal 1,
// every member of this class and of IVarnelLoaderPlugin under the names its C++ ABI gives them
// (VarnelLoaderPlugin-msvc.def, VarnelLoaderPlugin-gnu.def, VarnelLoaderPlugin-native.map):
// the class name LoaderPlugin, its default and copy constructors, copy assignment, dispatch
// table, OnInitialize and WriteSMCLEDStates (exported although private), each with its parameter
// types, constness, access and calling convention, all of which enter the decorated names.
// Changing any of them changes an export: update the export lists and the member lists in
// tests/windows/ together, or hosts built against the old names can no longer bind.
#ifndef VARNEL_LOADER_PLUGIN_IMPL_H
#define VARNEL_LOADER_PLUGIN_IMPL_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"

// How a host that binds the class at link time declares it: defined as __declspec(dllimport)
// before this header, the class's members are the module's exports. Empty for the module itself.
#ifndef VARNEL_LOADER_PLUGIN_API
#define VARNEL_LOADER_PLUGIN_API
#endif

class VARNEL_LOADER_PLUGIN_API LoaderPlugin : public IVarnelLoaderPlugin {
public:
    // Clears every field: no host interface is known until OnInitialize.
    LoaderPlugin();
    // Member-wise copies: a copy shares the borrowed host interfaces of its source.
    LoaderPlugin(const LoaderPlugin& other);
    LoaderPlugin& operator=(const LoaderPlugin& other);

    // Looks up "IVarnelHostOs" and "IVarnelHostConsole", prints this build's line and lights the
    // LED. Every call repeats the whole sequence. args is never read.
    // Returns: S_OK once the LED was written, whether or not a console was there to print on;
    // E_POINTER, calling nothing, when host is null; E_NOINTERFACE, printing and writing nothing,
    // when the host has no OS services, since the LED cannot be lit without them.
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs* args) override;

private:
    friend class LoaderPluginProbe;  // Lets tests observe the borrowed pointers.

    // Writes the LED states byte to the SMC, then switches the SMC to showing it.
    // Requires the OS services to be known. The results of both writes are not examined.
    void WriteSMCLEDStates(uint32_t ledStates);

    uint32_t reserved_;  // Kept for the host's use; no operation reads it.
    IVarnelHostOs* hostOs_;  // Borrowed from the host; never released.
    IVarnelHostConsole* hostConsole_;  // Borrowed from the host; never released.
    uint8_t reservedBuffer_[256];  // Kept for the host's use; no operation reads it.
    uint8_t reservedSmallBuffer_[64];  // Kept for the host's use; no operation reads it.
};

#endif  // VARNEL_LOADER_PLUGIN_IMPL_H

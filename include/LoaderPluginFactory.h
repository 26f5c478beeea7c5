// LoaderPluginFactory: the one entry point by which a host obtains plug-in objects from a module.
//
// Implemented by: each plug-in module, as a plain C function.
// Called by: the host, after loading the module, once for each plug-in object it wants.
//
// Binding: the module exports the factory under the unmangled name "LoaderPluginFactory" and, in
// the Windows module format, also as ordinal 1; both lead to the same function. It takes no
// arguments and uses the platform's default C calling convention.
//
// Result: a new plug-in object that has not been initialised (the host calls OnInitialize), or null
// when memory is exhausted. Every call gives a new, independent object. The object belongs to the
// module and lasts until the module is unloaded; the host never destroys it.
#ifndef VARNEL_LOADER_PLUGIN_FACTORY_H
#define VARNEL_LOADER_PLUGIN_FACTORY_H

#include "IVarnelLoaderPlugin.h"

// The name and, in the Windows module format, the ordinal under which the factory is exported.
const char kLoaderPluginFactoryName[] = "LoaderPluginFactory";
const unsigned kLoaderPluginFactoryOrdinal = 1;

// The factory's type, for a host that binds it at run time.
extern "C" typedef IVarnelLoaderPlugin* (*LoaderPluginFactoryFunction)();

// The factory itself, for a plug-in module that defines it or a host that links to it.
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory();

#endif  // VARNEL_LOADER_PLUGIN_FACTORY_H

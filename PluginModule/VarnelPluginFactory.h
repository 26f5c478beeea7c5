// The factory of a plug-in module in one line: VARNEL_DEFINE_PLUGIN_FACTORY(MyPlugin) in one
// source file of the module defines LoaderPluginFactory (LoaderPluginFactory.h), which builds a
// new MyPlugin in memory of the module's own on every call and returns null when there is none.
//
// MyPlugin derives from IVarnelLoaderPlugin and has a default constructor. The objects are never
// destroyed: they live until the host unloads the module.
#ifndef VARNEL_PLUGIN_MODULE_VARNEL_PLUGIN_FACTORY_H
#define VARNEL_PLUGIN_MODULE_VARNEL_PLUGIN_FACTORY_H

#include "LoaderPluginFactory.h"
#include "ModuleMemory.h"
#include "PlacementNew.h"

#define VARNEL_DEFINE_PLUGIN_FACTORY(PluginClass)                  \
    extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {        \
        void* storage = AllocateModuleMemory(sizeof(PluginClass)); \
        if (storage == nullptr) {                                  \
            return nullptr;                                        \
        }                                                          \
        return new (storage) PluginClass();                        \
    }

#endif  // VARNEL_PLUGIN_MODULE_VARNEL_PLUGIN_FACTORY_H

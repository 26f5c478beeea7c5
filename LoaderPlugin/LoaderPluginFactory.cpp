#include "LoaderPluginFactory.h"

#include <new>

#include "LoaderPlugin.h"
#include "ModuleMemory.h"

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    void* storage = AllocateModuleMemory(sizeof(LoaderPlugin));
    if (storage == nullptr) {
        return nullptr;
    }
    return new (storage) LoaderPlugin();
}

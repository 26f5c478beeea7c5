#include "LoaderPluginFactory.h"

#include "LoaderPlugin.h"
#include "ModuleMemory.h"
#include "PlacementNew.h"

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    void* storage = AllocateModuleMemory(sizeof(LoaderPlugin));
    if (storage == nullptr) {
        return nullptr;
    }
    return new (storage) LoaderPlugin();
}

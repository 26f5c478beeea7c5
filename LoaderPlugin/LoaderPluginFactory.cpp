#include "LoaderPlugin.h"
#include "VarnelPluginFactory.h"

VARNEL_DEFINE_PLUGIN_FACTORY(LoaderPlugin)

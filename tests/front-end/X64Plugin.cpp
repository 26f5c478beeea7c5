// A DLL for the wrong processor: the simulator must refuse it before the loader does.
extern "C" void* LoaderPluginFactory() { return nullptr; }

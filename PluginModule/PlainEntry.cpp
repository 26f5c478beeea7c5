// An entry function that answers success to every notification and runs nothing: for a module
// that has no static initialisers and registers nothing to run at unload (ENTRY DllMain with this
// file among its sources), so that it carries no code to run them.
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) { return 1; }

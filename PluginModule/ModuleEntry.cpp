// The entry function of a loader-plug-in module, for plug-ins that bring no entry of their own.
//
// A plug-in module keeps no global state that needs setting up and starts nothing, so every
// notification (process and thread attach and detach) is answered with success. It is declared
// here without <windows.h>: the module is built without the platform's SDK.
extern "C" int __stdcall DllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) {
    return 1;
}

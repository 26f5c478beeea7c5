// The entry function of a loader-plug-in module, for plug-ins that bring no entry of their own.
//
// When the module is loaded it runs the module's static initialisers (its global objects'
// constructors, StaticInitialisers.h); when it is unloaded, the functions registered to run then
// (the global objects' destructors, atexit's), the last first. Every notification is answered with
// success: a constructor that faults stops the module in the entry function, where the host sees
// it. Declared here without <windows.h>: the module is built without the platform's SDK.
#include "StaticInitialisers.h"

namespace {

const unsigned long kProcessDetach = 0;  // DLL_PROCESS_DETACH
const unsigned long kProcessAttach = 1;  // DLL_PROCESS_ATTACH

}  // namespace

extern "C" int __stdcall DllMain(void* /*module*/, unsigned long reason, void* /*reserved*/) {
    if (reason == kProcessAttach) {
        RunStaticInitialisers();
    } else if (reason == kProcessDetach) {
        RunExitFunctions();
    }
    return 1;
}

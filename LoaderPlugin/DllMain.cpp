// The module's entry function. The module keeps no global state and starts nothing, so there is
// nothing to set up or tear down: every notification is answered with success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}

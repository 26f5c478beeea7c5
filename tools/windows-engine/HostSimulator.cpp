// varnel-host: plays the console host's part for any loader plug-in, emulates the SMC's LED and
// shows what the plug-in did. The program is both the supervisor that the user starts and, with
// --worker, the worker process in which the supervisor runs the plug-in.
//
// Usage: varnel-host [--frames N] [--timeout SECONDS] PLUGIN.dll
#include <wchar.h>
#include <windows.h>

#include "Supervisor.h"
#include "Worker.h"
#include "WorkerProtocol.h"

int wmain(int argc, wchar_t** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc > 1 && wcscmp(argv[1], L"--worker") == 0) {
        varnel::windows::RunWorker(argc, argv);
    }
    varnel::windows::RunSupervisor(argc, argv);
}

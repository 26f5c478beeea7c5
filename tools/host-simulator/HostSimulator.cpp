// varnel-host: plays the console host's part for any loader plug-in, emulates the SMC's LED and
// shows what the plug-in did. The program is both the supervisor that the user starts and, with
// --worker, the worker process in which the supervisor runs the plug-in.
//
// Usage: varnel-host [--frames N] [--timeout SECONDS] PLUGIN.dll
#include "CommandLine.h"
#include "Supervisor.h"
#include "Text.h"
#include "Win32Api.h"
#include "Worker.h"
#include "WorkerProtocol.h"

extern "C" __declspec(noreturn) void __stdcall ProgramEntry() {
    SetErrorMode(kSemFailCriticalErrors | kSemNoGpFaultErrorBox | kSemNoOpenFileErrorBox);
    static CommandLine arguments(GetCommandLineW());
    if (arguments.Count() > 1 && TextEqual(arguments.At(1), kWorkerOption)) {
        RunWorker(arguments);
    }
    RunSupervisor(arguments);
}

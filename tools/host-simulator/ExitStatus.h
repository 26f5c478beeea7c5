// The host simulator's exit statuses, one for each way a run can end. The supervisor alone decides
// which one a run gets (Supervisor.cpp); the worker only reports what happened.
#ifndef VARNEL_HOST_SIMULATOR_EXIT_STATUS_H
#define VARNEL_HOST_SIMULATOR_EXIT_STATUS_H

enum ExitStatus : unsigned {
    kExitSuccess = 0,           // The plug-in was loaded, initialised and driven, to the end.
    kExitUsage = 2,             // The command line was wrong.
    kExitCannotOpen = 3,        // The file does not exist or cannot be read.
    kExitNotA32BitDll = 4,      // The file is no 32-bit x86 Windows DLL.
    kExitLoadFailed = 5,        // Windows would refuse the module: damaged, a DLL or function it
                                // imports is missing, or its entry function failed.
    kExitNoFactory = 6,         // No LoaderPluginFactory by name and as ordinal 1, or they differ.
    kExitFactoryNull = 7,       // The factory returned no plug-in object.
    kExitInitializeFailed = 8,  // OnInitialize reported a failure.
    kExitPluginFault = 9,       // The plug-in faulted inside one of its operations, or handed the
                                // host a pointer it could not read.
    kExitCppException = 10,     // A C++ exception escaped one of its operations.
    kExitEndedEarly = 11,       // The plug-in ended the process itself (ExitProcess, abort, a
                                // runtime's terminate) before the run was over.
    kExitStackUnbalanced = 12,  // An operation left the stack unbalanced: the wrong calling convention.
    kExitTimedOut = 13,         // An operation did not return within the time limit (--timeout).
    kExitInterrupted = 14,      // The run was interrupted (Ctrl+C, Ctrl+Break or the console closed).
    kExitSimulatorFailed = 15,  // The simulator itself could not run the plug-in (no worker process).
};

// Whether a status is one that a worker may report for the supervisor to pass on.
inline bool IsWorkerStatus(unsigned status) {
    return status >= kExitUsage && status <= kExitTimedOut;
}

#endif  // VARNEL_HOST_SIMULATOR_EXIT_STATUS_H

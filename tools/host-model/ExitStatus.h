// The exit statuses of varnel-host, one for each way a run can end, and the words for each: the
// one table that `varnel-host --help` prints and that the varnel-host front end and the docs refer
// to. The supervisor alone decides which status a run gets (Supervisor.cpp); the worker only
// reports what happened.
#ifndef VARNEL_HOST_MODEL_EXIT_STATUS_H
#define VARNEL_HOST_MODEL_EXIT_STATUS_H

namespace varnel::host {

enum ExitStatus : unsigned {
    kExitSuccess = 0,
    kExitUsage = 2,
    kExitCannotOpen = 3,
    kExitNotA32BitDll = 4,
    kExitLoadFailed = 5,
    kExitNoFactory = 6,
    kExitFactoryNull = 7,
    kExitInitializeFailed = 8,
    kExitPluginFault = 9,
    kExitCppException = 10,
    kExitEndedEarly = 11,
    kExitStackUnbalanced = 12,
    kExitTimedOut = 13,
    kExitInterrupted = 14,
    kExitSimulatorFailed = 15,
    kExitConsoleCpu = 16,  // The console engine's own (--console): an instruction its CPU refuses.
    // The varnel-host front end's own, before or around the engine (kScriptStatuses).
    kExitNotBuilt = 20,
    kExitWineMissing = 21,
    kExitWinePrefix = 22,
    kExitTranscriptDiffers = 23,
    // Putting a module on a console (--deploy, --deployed, --rollback: varnel-deploy and the front end).
    kExitDeployCheckFailed = 30,
    kExitDeployUnreachable = 31,
    kExitDeployLoginRefused = 32,
    kExitDeployFolder = 33,
    kExitDeployDiskFull = 34,
    kExitDeployRenameRefused = 35,
    kExitDeployCut = 36,
    kExitDeployMismatch = 37,
    kExitDeployNoPrevious = 38,
    kExitDeployServerError = 39,
};

struct ExitStatusMeaning {
    const char* status;  // The number as shown ("128 + N" for the signals).
    const char* meaning;
};

inline constexpr ExitStatusMeaning kSimulatorStatuses[] = {
    {"0", "the plug-in was loaded, initialised and driven to the end"},
    {"2", "wrong command line"},
    {"3", "the file does not exist or cannot be read"},
    {"4", "the file is not a 32-bit x86 Windows DLL (a text file, a program, a 64-bit DLL)"},
    {"5",
     "Windows would refuse the module: damaged, a DLL or function it imports is missing, or its entry "
     "function failed"},
    {"6", "no LoaderPluginFactory both by name and as ordinal 1, or the two differ"},
    {"7", "the factory returned null"},
    {"8", "OnInitialize returned a failure code"},
    {"9",
     "the plug-in faulted in one of its operations, its entry function or a TLS callback, or handed "
     "the host a bad pointer"},
    {"10", "a C++ exception escaped one of its operations"},
    {"11", "the plug-in ended the process itself (ExitProcess, abort, a runtime's terminate)"},
    {"12", "an operation broke the calling convention: the stack unbalanced, or a register it preserves changed"},
    {"13", "an operation or the unloading did not finish within --timeout seconds"},
    {"14", "interrupted on Windows (Ctrl+C, Ctrl+Break, the console closed)"},
    {"15", "the simulator could not start its worker process"},
    {"16", "(--console) the plug-in ran an instruction that the console's Pentium III lacks, or a privileged one"},
};

// The varnel-host front end's own, before or around the simulator.
inline constexpr ExitStatusMeaning kScriptStatuses[] = {
    {"20", "the simulator is not built yet (run make)"},
    {"21", "Wine is missing"},
    {"22", "the Wine prefix belongs to another user or cannot be created"},
    {"23", "--expect: the run's event lines differ from the transcript (a short diff is shown)"},
    {"128 + N", "stopped by signal N (SIGHUP 129, SIGINT 130, SIGTERM 143)"},
};

// Putting a module on a console over FTP (--deploy, --deployed, --rollback). Each failure says on its
// line what the console's folder holds afterwards.
inline constexpr ExitStatusMeaning kDeployStatuses[] = {
    {"30",
     "--deploy: the module failed the conformance check (or it could not run), so it was not sent; "
     "--force sends it anyway"},
    {"31",
     "the console's FTP server cannot be reached (no such host, connection refused, no answer within "
     "--ftp-timeout)"},
    {"32", "the server refused the login (user or password)"},
    {"33", "the folder is missing on the console or the server refused to write into it"},
    {"34", "the console's disk is full (the server answered 452 or 552)"},
    {"35", "the server refused a rename or a removal the deployment needs"},
    {"36", "the connection was cut or stalled for --ftp-timeout seconds in the middle of a transfer"},
    {"37", "the upload does not match the module (its size, or its SHA-256 read back)"},
    {"38", "--rollback: there is no NAME.previous in the folder"},
    {"39", "the server answered something else that the step cannot go on from (its reply is shown)"},
};

// Whether a status is one that a worker may report for the supervisor to pass on.
inline bool IsWorkerStatus(unsigned status) { return status >= kExitUsage && status <= kExitTimedOut; }

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_EXIT_STATUS_H

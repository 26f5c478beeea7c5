// The host simulator's exit statuses, one for each way a run can end.
#ifndef VARNEL_HOST_SIMULATOR_EXIT_STATUS_H
#define VARNEL_HOST_SIMULATOR_EXIT_STATUS_H

enum ExitStatus : unsigned {
    kExitSuccess = 0,           // The plug-in was loaded, initialised and driven.
    kExitUsage = 2,             // The command line was wrong.
    kExitCannotOpen = 3,        // The file does not exist or cannot be read.
    kExitNotA32BitDll = 4,      // The file is no 32-bit x86 Windows DLL.
    kExitLoadFailed = 5,        // The Windows loader refused the module.
    kExitNoFactory = 6,         // No LoaderPluginFactory by name and as ordinal 1, or they differ.
    kExitFactoryNull = 7,       // The factory returned no plug-in object.
    kExitInitializeFailed = 8,  // OnInitialize reported a failure.
    kExitPluginFault = 9,       // The plug-in faulted inside one of its operations.
};

#endif  // VARNEL_HOST_SIMULATOR_EXIT_STATUS_H

// The check of a module file as the Windows loader would make it, before anything loads it: that
// it can be read, that it is a 32-bit x86 DLL, that its headers and every section's data lie
// within the file, and that every function it imports exists in its DLL among the system DLLs.
// Wine's loader lets some of these pass (it fills a missing import with a stub and maps a cut
// section with zeros), so the simulator's runs and the run checks are preceded by this one.
#ifndef VARNEL_CHECKER_LOADER_CHECK_H
#define VARNEL_CHECKER_LOADER_CHECK_H

#include "ExitStatus.h"
#include "SystemDlls.h"

#include <string>

namespace varnel::check {

// The simulator's exit statuses for a module that Windows would not load.
using host::kExitCannotOpen;
using host::kExitLoadFailed;
using host::kExitNotA32BitDll;

struct LoaderVerdict {
    int status = 0;  // 0 when Windows would load the module, else one of the statuses above
    std::string reason;  // what is wrong, e.g. "not a 32-bit x86 module"
};

LoaderVerdict CheckAsWindowsLoader(const std::string& path, SystemDlls& systemDlls);

// The simulator's message for a refused module: the path in quotes, then the reason.
std::string RefusalMessage(const std::string& path, const LoaderVerdict& verdict);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_LOADER_CHECK_H

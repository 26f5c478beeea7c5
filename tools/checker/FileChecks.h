// The checks of varnel-check that look at the plug-in file without running it: one function per
// file check of the check table (tools/check-table/CheckTable.h), run in the table's order.
//
// Each takes the parsed module and returns its result; none of them runs or loads the plug-in.
// Reasons name what was seen.
#ifndef VARNEL_CHECKER_FILE_CHECKS_H
#define VARNEL_CHECKER_FILE_CHECKS_H

#include "CheckResult.h"
#include "PeModule.h"
#include "SystemDlls.h"

#include <string>
#include <vector>

namespace varnel::check {

// The name and ordinal under which a host binds a plug-in's factory.
constexpr const char* kFactoryName = "LoaderPluginFactory";
constexpr uint32_t kFactoryOrdinal = 1;

// Instructions named in the reason of a failed `cpu` check.
constexpr size_t kCpuFindingsShown = 5;
// How a failed `cpu` check says to build for the console's CPU.
constexpr const char* kCpuFix = "build for the console's CPU: -march=pentium3 (clang and gcc)";

struct FileCheckResults {
    std::vector<CheckResult> results;  // one per file check of the table, in its order
    // Why the run checks cannot run, or empty when they can: the module is no PE32 i386 DLL or
    // lacks the factory a host binds.
    std::string cannotRun;
    // Whether the module can still be loaded and unloaded (a run check without needsFactory).
    bool loadable = false;
};

// Whether every file check of the table has its code here, and nothing else has.
bool HasCodeForEveryFileCheck();

// Runs every file check on an opened module (any PeKind but Unreadable); symbolsPath, when not
// empty, names the module's PDB or debug file kept elsewhere (--symbols).
FileCheckResults RunFileChecks(const pe::PeModule& module, SystemDlls& systemDlls, const std::string& symbolsPath = "");

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_FILE_CHECKS_H

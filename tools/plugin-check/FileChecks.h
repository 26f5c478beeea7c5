// The checks of varnel-check that look at the plug-in file without running it.
//
// Called by varnel-check in the order of kFileCheckIds. Each takes the parsed module and returns
// its result; none of them runs or loads the plug-in. Reasons name what was seen.
#pragma once

#include "CheckResult.h"
#include "PeModule.h"
#include "SystemDlls.h"

#include <array>
#include <string_view>
#include <vector>

namespace varnel::check {

constexpr std::array<std::string_view, 8> kFileCheckIds = {
    "module-format", "relocatable", "nx-compatible", "imports",
    "sections",      "cpu",         "factory-export", "tls",
};

// The name and ordinal under which a host binds a plug-in's factory.
constexpr const char* kFactoryName = "LoaderPluginFactory";
constexpr uint32_t kFactoryOrdinal = 1;

// Instructions named in the reason of a failed `cpu` check.
constexpr size_t kCpuFindingsShown = 5;

struct FileCheckResults {
    std::vector<CheckResult> results;  // one per id of kFileCheckIds, in that order
    // Why the run checks cannot run, or empty when they can: the module is no PE32 i386 DLL or
    // lacks the factory a host binds.
    std::string cannotRun;
    // Whether the module can still be loaded and unloaded (load-unload needs no factory).
    bool loadable = false;
};

// Runs every file check on an opened module (any PeKind but Unreadable).
FileCheckResults runFileChecks(const PeModule& module, SystemDlls& systemDlls);

}  // namespace varnel::check

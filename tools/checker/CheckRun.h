// One plug-in's check in a varnel-check run: its file checks, the check as the Windows loader
// would make it, and its run checks on each engine the options choose (CaseRunner.h), their
// results in the table's order and, with both engines, each run check's two side by side.
#ifndef VARNEL_CHECKER_CHECK_RUN_H
#define VARNEL_CHECKER_CHECK_RUN_H

#include "CheckOptions.h"
#include "Report.h"

#include <string>

namespace varnel::check {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;

// One plug-in's check: its report, its exit status (0, 1, or 3 for a file that cannot be read,
// with the error) and its text report.
struct PluginOutcome {
    PluginReport report;
    int status = kExitPassed;
    std::string error;
};

// Checks the plug-in of `unfinished` (its report before its checks) as the options say, its
// transcripts in the folder `transcripts` (none when empty).
PluginOutcome CheckPlugin(const Options& options, const PluginReport& unfinished, const std::string& transcripts);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_RUN_H

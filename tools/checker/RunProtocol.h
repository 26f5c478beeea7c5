// The protocol between varnel-check and the Windows simulator's run checks, and the reading of
// their output.
//
// varnel-check starts one process for every run check that can run:
//     RUNNER SIMULATOR --check-cases ID[,ID...] --timeout SECONDS PLUGIN
// The simulator runs each case in a worker of its own, side by side, and writes whole lines:
// for each case zero or more `<id> FIGURE <name> <number>`, zero or more `<id> INFO <text>`, then
// exactly one verdict, `<id> PASS`, `<id> WARN: <reason>` or `<id> FAIL: <reason>`. Lines of
// different cases may interleave. After every verdict it writes `END` and exits with status 0.
// Nothing else is trusted: pure, so the rules are tested on their own.
#ifndef VARNEL_PLUGIN_CHECK_RUN_PROTOCOL_H
#define VARNEL_PLUGIN_CHECK_RUN_PROTOCOL_H

#include "CheckResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace varnel::check {

// How the simulator's process ended.
struct CasesEnd {
    enum class Kind { Exited, Signalled, DeadlinePassed, OutputTooLong } kind = Kind::Exited;
    int code = 0;  // exit status or signal number
    double deadlineSeconds = 0;
};

// The result of each requested case, in the order of `ids`, from what the process printed and
// how it ended. Unless it printed END last and exited with status 0, every case did not finish;
// so does a case without a verdict, with two, or with a line after it or not in the protocol,
// and every case when a line names no requested case. Never PASS otherwise.
std::vector<CheckResult> ReadCasesOutput(const std::vector<std::string>& ids, std::string_view output,
                                         const CasesEnd& end);

// The id of the case whose verdict the line is, or empty when it is no verdict line.
std::string_view VerdictCaseId(std::string_view line);

// Every case failed with "the check did not finish (<what>)".
// Whether a result is one of those.
bool DidNotFinish(const CheckResult& result);

std::vector<CheckResult> CasesNotFinished(const std::vector<std::string>& ids, const std::string& what);

// Whether a result is one of those.
bool DidNotFinish(const CheckResult& result);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_RUN_PROTOCOL_H

// The protocol between varnel-check and the Windows simulator's run checks, and the reading of
// their output.
//
// varnel-check starts one process for every run check that can run:
//     RUNNER SIMULATOR --check-cases ID[,ID...] --timeout SECONDS PLUGIN
// The simulator runs each case in a worker of its own, side by side, and writes one record per
// case (tools/wire, WireCodec.h: its verdict, reason, figures and info lines), in any order, and
// after every case's record the end of the cases (END, with their number), then exits with status
// 0. Nothing else is trusted: a garbled, cut-off or oversized record means that no case finished.
// Pure, so the rules are tested on their own.
#ifndef VARNEL_CHECKER_RUN_PROTOCOL_H
#define VARNEL_CHECKER_RUN_PROTOCOL_H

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
// so does a case without a record or with two, and every case when a record names no requested
// case or the stream is broken. Never PASS otherwise.
std::vector<CheckResult> ReadCasesOutput(const std::vector<std::string>& ids, std::string_view output,
                                         const CasesEnd& end);

// The id of the case whose record the line is, or empty when it is no case's record.
std::string VerdictCaseId(std::string_view line);

// Every case failed with "the check did not finish (<what>)".
// Whether a result is one of those.
bool DidNotFinish(const CheckResult& result);

std::vector<CheckResult> CasesNotFinished(const std::vector<std::string>& ids, const std::string& what);

// Whether a result is one of those.
bool DidNotFinish(const CheckResult& result);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_RUN_PROTOCOL_H

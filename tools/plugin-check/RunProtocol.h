// The protocol between varnel-check and the Windows simulator's run checks, and the reading of
// one case's output.
//
// For each run check id, varnel-check starts
//     RUNNER SIMULATOR --check-case ID --timeout SECONDS PLUGIN
// whose standard output is zero or more `FIGURE <name> <number>` lines, zero or more
// `INFO <text>` lines, then exactly one verdict line, `PASS`, `WARN: <reason>` or
// `FAIL: <reason>`, and whose exit status is 0 once it printed its verdict. Anything else means
// the check did not finish. Called by RunCheck.cpp; pure, so the rules are tested on their own.
#pragma once

#include "CheckResult.h"

#include <array>
#include <string>
#include <string_view>

namespace varnel::check {

constexpr std::array<std::string_view, 10> kRunCheckIds = {
    "load-unload", "factory",       "initialize", "initialize-again", "host-calls",
    "no-host",     "no-os-services", "no-console", "no-services",      "frames",
};

// How a case's process ended.
struct CaseEnd {
    enum class Kind { Exited, Signalled, DeadlinePassed, OutputTooLong } kind = Kind::Exited;
    int code = 0;            // exit status or signal number
    double deadlineSeconds = 0;
};

// The bytes as printable ASCII: anything else as \xNN, a backslash as \\.
std::string escaped(std::string_view bytes);

// The result of check `id` from what its process printed and how it ended. Never PASS unless the
// output follows the protocol exactly and the process exited with status 0.
CheckResult readCaseOutput(const std::string& id, std::string_view output, const CaseEnd& end);

}  // namespace varnel::check

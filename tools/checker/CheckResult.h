// The result of one check of varnel-check, whether it looked at the file or ran the plug-in.
//
// Made by the file checks and the run checks, read by the text, JSON and JUnit reports.
#ifndef VARNEL_CHECKER_CHECK_RESULT_H
#define VARNEL_CHECKER_CHECK_RESULT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnel::check {

// Skip: not run, for one of two reasons its reason names: not selected by --only, --skip or
// --level, or a run check the chosen engine does not run (--engine console and a Windows-only
// check). Counted on its own, never a failure.
enum class Status { Pass, Warn, Fail, Skip };

// A frame of a finding's call stack, from the module's symbols: function and file empty, line 0,
// where they are unknown.
struct StackFrame {
    uint32_t rva = 0;
    std::string function;  // "NullWriteThreeDeep", or "LoaderPluginFactory+0x4F" for the nearest export
    std::string file;
    uint32_t line = 0;
};

struct CheckResult {
    std::string id;  // a stable check id, e.g. "imports"
    Status status = Status::Pass;
    std::string reason;  // empty for PASS; printable ASCII only
    std::vector<std::pair<std::string, double>> figures;  // e.g. {"OnFrameMove.median_us", 3}
    std::vector<std::string> info;  // e.g. the LED that the plug-in left lit
    double durationMs = 0;  // how long the check took, wall clock
    std::string engine;  // a run check's engine, "windows" or "console"; empty for a file check
    std::vector<Status> rounds;  // a run check's verdict in each --repeat round, in order
    // A finding's (FAIL, WARN) call stack, innermost first: the code address its reason names
    // first, then each call that led there; empty when it names none.
    std::vector<StackFrame> stack;

    static CheckResult Pass(std::string id) { return {std::move(id), Status::Pass, {}, {}, {}, 0, {}, {}, {}}; }
    static CheckResult Warn(std::string id, std::string reason) {
        return {std::move(id), Status::Warn, std::move(reason), {}, {}, 0, {}, {}, {}};
    }
    static CheckResult Fail(std::string id, std::string reason) {
        return {std::move(id), Status::Fail, std::move(reason), {}, {}, 0, {}, {}, {}};
    }
    static CheckResult Skip(std::string id, std::string reason) {
        return {std::move(id), Status::Skip, std::move(reason), {}, {}, 0, {}, {}, {}};
    }
};

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_RESULT_H

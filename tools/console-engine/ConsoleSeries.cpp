#include "ConsoleSeries.h"

#include <cstdlib>

#include "ChildProcesses.h"
#include "ExitStatus.h"
#include "SeriesCase.h"

namespace varnel::console {
namespace {

// A run of a series in its own process, its outcome as one line: "STATUS FAILABLE_CALLS MESSAGE".
std::string SeriesRunText(const std::string& plan, const ConsoleRunOptions& options) {
    const ConsoleRunResult result = RunPlanOnConsole(plan, options);
    std::string message = result.message;
    for (char& c : message) c = c == '\n' ? ' ' : c;
    return std::to_string(result.status) + " " + std::to_string(result.failableCalls) + " " + message;
}

// The outcome of a run from its process: a run whose process did not end well, or whose line is
// not whole, failed (it is never taken for a run that succeeded).
host::SeriesOutcome ParseOutcome(bool whole, const std::string& text) {
    host::SeriesOutcome outcome;
    const char* start = text.c_str();
    char* end = nullptr;
    const unsigned long status = std::strtoul(start, &end, 10);
    char* afterStatus = end;
    const unsigned long failable = *afterStatus == ' ' ? std::strtoul(afterStatus + 1, &end, 10) : 0;
    if (!whole || afterStatus == start || *afterStatus != ' ' || end == afterStatus + 1 || *end != ' ' ||
        status > 255) {
        outcome.status = host::kExitSimulatorFailed;
        outcome.message = "the console engine's process for this run " +
                          (whole ? "gave no outcome (\"" + text.substr(0, 40) + "\")" : text);
        return outcome;
    }
    outcome.status = static_cast<unsigned>(status);
    outcome.failableCalls = static_cast<uint32_t>(failable);
    outcome.message = std::string(end + 1);
    return outcome;
}

}  // namespace

std::vector<std::string> RunSeriesOnConsole(const checktable::CheckDefinition& check,
                                            const ConsoleRunOptions& options) {
    host::SeriesCase series = host::SeriesCase::ForCheck(check, options.fuzzSeed, options.fuzzRuns, options.planPrefix);
    ChildProcesses children;
    std::vector<host::SeriesRun> runs;
    auto start = [&](const std::vector<host::SeriesRun>& wanted) {
        for (const host::SeriesRun& run : wanted) {
            children.Start([&options, plan = run.plan] { return SeriesRunText(plan, options); });
            runs.push_back(run);
        }
    };
    start(series.Next(nullptr, nullptr));
    size_t number = 0;
    bool whole = false;
    std::string text;
    while (!series.Done() && children.Wait(&number, &whole, &text)) {
        const host::SeriesOutcome outcome = ParseOutcome(whole, text);
        start(series.Next(&runs[number], &outcome));
    }
    if (!series.Done()) return {"FAIL: the console engine's series of runs ended before its verdict"};
    return series.Verdict();
}

}  // namespace varnel::console

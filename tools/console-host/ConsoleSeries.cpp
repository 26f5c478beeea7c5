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

host::SeriesOutcome ParseOutcome(bool whole, const std::string& text) {
    host::SeriesOutcome outcome;
    if (!whole) {
        outcome.status = host::kExitSimulatorFailed;
        outcome.message = "the console engine's process for this run " + text;
        return outcome;
    }
    char* end = nullptr;
    outcome.status = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
    outcome.failableCalls = static_cast<uint32_t>(std::strtoul(end, &end, 10));
    outcome.message = *end == ' ' ? std::string(end + 1) : std::string(end);
    return outcome;
}

}  // namespace

std::vector<std::string> RunSeriesOnConsole(const checks::CheckDefinition& check, const ConsoleRunOptions& options) {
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

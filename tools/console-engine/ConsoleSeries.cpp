#include "ConsoleSeries.h"

#include "ChildProcesses.h"
#include "ExitStatus.h"
#include "SeriesCase.h"
#include "WireCodec.h"

namespace varnel::console {
namespace {

// A run of a series in its own process, its outcome as the run's record.
std::string SeriesRunRecord(const std::string& plan, const ConsoleRunOptions& options) {
    const ConsoleRunResult result = RunPlanOnConsole(plan, options);
    wire::RunRecord record;
    record.ended = true;
    record.end = {result.status, result.message, result.failableCalls};
    return wire::Encode(record);
}

// The outcome of a run from its process: a run whose process did not end well, or whose record
// is not whole, did not finish (it is never taken for a run that succeeded).
host::SeriesOutcome ReadOutcome(bool whole, const std::string& text) {
    host::SeriesOutcome outcome;
    wire::RunRecord run;
    std::string why;
    if (!whole || !wire::ReadWholeRun(text, &run, &why)) {
        outcome.status = host::kExitEndedEarly;
        outcome.message =
            "the console engine's process for this run " + (whole ? "did not finish (" + why + ")" : text);
        return outcome;
    }
    outcome.status = run.end.status;
    outcome.failableCalls = run.end.failableCalls;
    outcome.message = run.end.message;
    return outcome;
}

}  // namespace

wire::CaseRecord RunSeriesOnConsole(const checktable::CheckDefinition& check, const ConsoleRunOptions& options) {
    host::SeriesCase series = host::SeriesCase::ForCheck(check, options.fuzzSeed, options.fuzzRuns, options.planPrefix);
    ChildProcesses children;
    std::vector<host::SeriesRun> runs;
    auto start = [&](const std::vector<host::SeriesRun>& wanted) {
        for (const host::SeriesRun& run : wanted) {
            children.Start([&options, plan = run.plan] { return SeriesRunRecord(plan, options); });
            runs.push_back(run);
        }
    };
    start(series.Next(nullptr, nullptr));
    size_t number = 0;
    bool whole = false;
    std::string text;
    while (!series.Done() && children.Wait(&number, &whole, &text)) {
        const host::SeriesOutcome outcome = ReadOutcome(whole, text);
        start(series.Next(&runs[number], &outcome));
    }
    if (!series.Done()) {
        wire::CaseRecord ended;
        ended.verdict = wire::Verdict::Fail;
        ended.reason = "the console engine's series of runs ended before its verdict";
        return ended;
    }
    return series.Verdict();
}

}  // namespace varnel::console

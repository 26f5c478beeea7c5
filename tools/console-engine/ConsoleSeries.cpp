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

// Each run of the series in a fork of this process, side by side.
class ConsoleSeriesRuns : public host::SeriesRunStarter {
public:
    explicit ConsoleSeriesRuns(const ConsoleRunOptions& options) : options_(options) {}

    void StartRun(size_t ticket, const std::string& plan) override {
        const size_t child = children_.Start([this, &plan] { return SeriesRunRecord(plan, options_); });
        if (tickets_.size() <= child) tickets_.resize(child + 1);
        tickets_[child] = ticket;
    }

    bool WaitForRun(size_t* ticket, host::SeriesOutcome* outcome) {
        size_t child = 0;
        bool whole = false;
        std::string text;
        if (!children_.Wait(&child, &whole, &text)) return false;
        *ticket = tickets_[child];
        *outcome = ReadOutcome(whole, text);
        return true;
    }

private:
    const ConsoleRunOptions& options_;
    ChildProcesses children_;
    std::vector<size_t> tickets_;  // by child
};

}  // namespace

wire::CaseRecord RunSeriesOnConsole(const checktable::CheckDefinition& check, const ConsoleRunOptions& options) {
    ConsoleSeriesRuns runs(options);
    host::SeriesDriver driver(host::SeriesCase::ForCheck(check, options.fuzzSeed, options.fuzzRuns, options.planPrefix),
                              runs);
    if (!driver.RunToEnd(
            [&runs](size_t* ticket, host::SeriesOutcome* outcome) { return runs.WaitForRun(ticket, outcome); })) {
        wire::CaseRecord ended;
        ended.verdict = wire::Verdict::Fail;
        ended.reason = "the console engine's series of runs ended before its verdict";
        return ended;
    }
    return driver.Verdict();
}

}  // namespace varnel::console

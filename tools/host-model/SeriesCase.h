// A run check made of a series of runs, each in a fresh worker, whose verdict comes from them all:
// the fuzzer (runs drawn from a seed, the first failing one shrunk to the shortest sequence of
// steps that fails the same way) and os-error-each (a run that counts the host calls that can
// fail, then one run per call that fails only that one).
//
// The engine starts the runs it asks for, a few side by side, through the one driver
// (SeriesDriver), and hands each back with its outcome; the case says which runs come next and,
// once done, its record. Pure code; tested natively.
#ifndef VARNEL_HOST_MODEL_SERIES_CASE_H
#define VARNEL_HOST_MODEL_SERIES_CASE_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckTable.h"
#include "FuzzPlan.h"
#include "WireRecord.h"

namespace varnel::host {

// One run the case wants: its plan, and which of the case's runs it is.
struct SeriesRun {
    std::string plan;
    int drawn = -1;  // the fuzzer: its drawn run, or -1 for a shrinking candidate
    uint32_t failedCall = 0;  // os-error-each: the call it fails, 0 for the counting run
};

// How a run ended, as the supervisor judged it.
struct SeriesOutcome {
    unsigned status = 0;  // an exit status of ExitStatus.h; 0 when the run succeeded
    std::string message;  // why it failed
    std::string transcript;  // its event lines, for --transcripts
    uint32_t failableCalls = 0;  // the calls that can fail that its host answered
};

class SeriesCase {
public:
    static constexpr uint32_t kSideBySide = checktable::kSeriesRunsSideBySide;
    static constexpr uint32_t kMostFailedCalls = checktable::kMostEachFailureRuns;  // the first ones of a clean run

    // planPrefix goes before every plan (the --memory-limit step).
    static SeriesCase Fuzz(uint32_t seed, uint32_t runs, const std::string& planPrefix);
    static SeriesCase EachFailure(const std::string& plan, const std::string& planPrefix);
    // Whether a check of the table is made of a series (its plan is kFuzzPlan or starts with
    // kEachFailurePrefix), and the series it is, drawn from seed and runs when it is the fuzzer.
    static bool IsSeries(const checktable::CheckDefinition& check);
    static SeriesCase ForCheck(const checktable::CheckDefinition& check, uint32_t seed, uint32_t runs,
                               const std::string& planPrefix);

    // The runs to start now: at the start (ended null), and each time one of them has ended.
    std::vector<SeriesRun> Next(const SeriesRun* ended, const SeriesOutcome* outcome);
    bool Done() const { return done_; }
    // The case's record, its id left to the caller: info lines, and a pass or a failure.
    wire::CaseRecord Verdict() const;
    // The event lines of the run the verdict names (the shrunk or first failing one).
    const std::string& Transcript() const { return transcript_; }

private:
    std::vector<SeriesRun> NextFuzz(const SeriesRun* ended, const SeriesOutcome* outcome);
    std::vector<SeriesRun> NextEachFailure(const SeriesRun* ended, const SeriesOutcome* outcome);
    wire::CaseRecord FuzzVerdict() const;
    wire::CaseRecord EachFailureVerdict() const;

    bool eachFailure_ = false;
    std::string planPrefix_;
    uint32_t started_ = 0;
    uint32_t finished_ = 0;
    std::string failureMessage_;  // of the run the verdict names
    std::string transcript_;
    bool done_ = false;
    // The fuzzer
    uint32_t seed_ = 0;
    uint32_t runs_ = 0;
    std::vector<std::vector<std::string>> drawn_;
    std::vector<SeriesOutcome> outcomes_;
    int failing_ = -1;
    std::shared_ptr<FuzzShrinker> shrinker_;
    // os-error-each
    std::string plan_;
    SeriesOutcome counting_;
    uint32_t lastCall_ = 0;  // the last call that a run fails
    uint32_t failingCall_ = 0;  // the first whose run failed, 0 for none
};

// How an engine starts one run of a series: in a process of its own, with the plan given. The
// engine hands each run's outcome back to the driver (SeriesDriver::Ended) by its ticket.
class SeriesRunStarter {
public:
    virtual void StartRun(size_t ticket, const std::string& plan) = 0;

protected:
    ~SeriesRunStarter() = default;
};

// The one driver of a series on both engines: starts the runs the case asks for through the
// engine's starter, takes each run's outcome, and starts what comes next, until the case is done.
class SeriesDriver {
public:
    SeriesDriver(SeriesCase series, SeriesRunStarter& starter) : series_(std::move(series)), starter_(starter) {}

    // Starts the first runs.
    void Start() { StartAll(series_.Next(nullptr, nullptr)); }
    // The run of ticket has ended with outcome: the runs it leads to are started.
    void Ended(size_t ticket, const SeriesOutcome& outcome);
    // For an engine that waits for its runs itself: starts the first runs, then takes each
    // outcome waitForRun gives until the case is done. False when waitForRun ran out first.
    bool RunToEnd(const std::function<bool(size_t* ticket, SeriesOutcome* outcome)>& waitForRun);

    bool Done() const { return series_.Done(); }
    wire::CaseRecord Verdict() const { return series_.Verdict(); }
    const std::string& Transcript() const { return series_.Transcript(); }

private:
    void StartAll(const std::vector<SeriesRun>& wanted);

    SeriesCase series_;
    SeriesRunStarter& starter_;
    std::vector<SeriesRun> runs_;  // by ticket
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_SERIES_CASE_H

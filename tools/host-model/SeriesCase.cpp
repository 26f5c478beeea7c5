/*
 * Decides, from the outcomes of earlier runs, which runs a series still needs and what verdict
 * they add up to. SeriesDriver starts the runs that Next returns, gives each a ticket, and passes
 * its outcome back into Next until the case is done. started_ and finished_ limit how many runs
 * are under way at once. Runs may end in any order, so both kinds of series settle on the
 * lowest-numbered failure rather than the first to arrive.
 */
#include "SeriesCase.h"

#include <algorithm>

#include "RunPlan.h"

namespace varnel::host {

SeriesCase SeriesCase::Fuzz(uint32_t seed, uint32_t runs, const std::string& planPrefix) {
    SeriesCase fuzz;
    fuzz.planPrefix_ = planPrefix;
    fuzz.seed_ = seed;
    fuzz.runs_ = runs;
    for (uint32_t run = 0; run < runs; ++run) {
        fuzz.drawn_.push_back(DrawFuzzSteps(seed, run));
    }
    // Sized up front, so that each outcome can be stored by its run number whatever order the runs
    // end in.
    fuzz.outcomes_.resize(runs);
    return fuzz;
}

bool SeriesCase::IsSeries(const checktable::CheckDefinition& check) {
    return check.plan == checktable::kFuzzPlan ||
           check.plan.substr(0, checktable::kEachFailurePrefix.size()) == checktable::kEachFailurePrefix;
}

// Ask IsSeries first: any plan other than kFuzzPlan is taken to start with kEachFailurePrefix and
// loses that many characters.
SeriesCase SeriesCase::ForCheck(const checktable::CheckDefinition& check, uint32_t seed, uint32_t runs,
                                const std::string& planPrefix) {
    if (check.plan == checktable::kFuzzPlan) {
        return Fuzz(seed, runs, planPrefix);
    }
    return EachFailure(std::string(check.plan.substr(checktable::kEachFailurePrefix.size())), planPrefix);
}

SeriesCase SeriesCase::EachFailure(const std::string& plan, const std::string& planPrefix) {
    SeriesCase each;
    each.eachFailure_ = true;
    each.plan_ = plan;
    each.planPrefix_ = planPrefix;
    return each;
}

std::vector<SeriesRun> SeriesCase::Next(const SeriesRun* ended, const SeriesOutcome* outcome) {
    return eachFailure_ ? NextEachFailure(ended, outcome) : NextFuzz(ended, outcome);
}

wire::CaseRecord SeriesCase::Verdict() const { return eachFailure_ ? EachFailureVerdict() : FuzzVerdict(); }

std::vector<SeriesRun> SeriesCase::NextFuzz(const SeriesRun* ended, const SeriesOutcome* outcome) {
    std::vector<SeriesRun> next;
    if (ended != nullptr && ended->drawn >= 0) {
        outcomes_[ended->drawn] = *outcome;
        ++finished_;
    } else if (ended != nullptr) {
        // A candidate counts as the same failure when its status matches that of the drawn run;
        // its message may differ, and then replaces the one kept.
        const bool stillFails = outcome->status == outcomes_[failing_].status;
        if (stillFails) {
            failureMessage_ = outcome->message;
            transcript_ = outcome->transcript;
        }
        shrinker_->Tried(stillFails);
    }
    if (failing_ < 0) {
        while (started_ < runs_ && started_ - finished_ < kSideBySide) {
            next.push_back(
                SeriesRun{PrefixedPlan(planPrefix_, FuzzPlan(drawn_[started_])), static_cast<int>(started_), 0});
            ++started_;
        }
        // Shrinking waits for all drawn runs, so the same outcomes lead to the same failing run
        // whichever ended first. With no runs at all, the case is done on the first call.
        if (finished_ < runs_) {
            return next;
        }
        for (uint32_t run = 0; run < runs_ && failing_ < 0; ++run) {
            if (outcomes_[run].status != 0) {
                failing_ = static_cast<int>(run);
                failureMessage_ = outcomes_[run].message;
                transcript_ = outcomes_[run].transcript;
                shrinker_ = std::make_shared<FuzzShrinker>(drawn_[run]);
            }
        }
        if (failing_ < 0) {
            done_ = true;
            return next;
        }
    }
    if (shrinker_->Done()) {
        done_ = true;
    } else {
        // One candidate at a time, since the shrinker must hear through Tried how this one ended
        // before it offers another.
        next.push_back(SeriesRun{PrefixedPlan(planPrefix_, FuzzPlan(shrinker_->Candidate())), -1, 0});
    }
    return next;
}

std::vector<SeriesRun> SeriesCase::NextEachFailure(const SeriesRun* ended, const SeriesOutcome* outcome) {
    std::vector<SeriesRun> next;
    if (ended == nullptr) {
        next.push_back(SeriesRun{PrefixedPlan(planPrefix_, plan_), -1, 0});
        return next;
    }
    if (ended->failedCall == 0) {
        counting_ = *outcome;
        transcript_ = outcome->transcript;
        // A failed counting run sets this to 0, so no further run starts and the case is done at
        // once.
        lastCall_ = outcome->status == 0 ? std::min(outcome->failableCalls, kMostFailedCalls) : 0;
    } else {
        ++finished_;
        if (outcome->status != 0 && (failingCall_ == 0 || ended->failedCall < failingCall_)) {
            failingCall_ = ended->failedCall;
            failureMessage_ = outcome->message;
            transcript_ = outcome->transcript;
        }
    }
    while (started_ < lastCall_ && started_ - finished_ < kSideBySide) {
        ++started_;
        // For call 3 of "factory;init" without a prefix this is "fail:3;factory;init".
        next.push_back(SeriesRun{planPrefix_ + "fail:" + std::to_string(started_) + ";" + plan_, -1, started_});
    }
    // The counting run is not in finished_, so the two are equal only when every run that fails a
    // call has ended. A failure does not cut the series short.
    done_ = finished_ == lastCall_;
    return next;
}

// Meant for a case that is done: until then failing_ may still be -1, which reads as no failure.
wire::CaseRecord SeriesCase::FuzzVerdict() const {
    const std::string seed = std::to_string(seed_);
    wire::CaseRecord record;
    record.info = {"seed " + seed + ", " + std::to_string(runs_) + " runs (replay them with --seed " + seed + ")"};
    if (failing_ < 0) {
        return record;
    }
    const std::vector<std::string>& shortest = shrinker_->Shortest();
    record.info.push_back("steps to reproduce: " + FuzzPlan(shortest));
    record.verdict = wire::Verdict::Fail;
    record.reason = "run " + std::to_string(failing_ + 1) + " of seed " + seed + " failed: " + failureMessage_ +
                    "; shrunk from " + std::to_string(drawn_[failing_].size() + 1) + " to " +
                    std::to_string(shortest.size() + 1) + " steps (" + FuzzPlan(shortest) + ")";
    return record;
}

wire::CaseRecord SeriesCase::EachFailureVerdict() const {
    wire::CaseRecord record;
    if (counting_.status != 0) {
        record.verdict = wire::Verdict::Fail;
        record.reason = "the run in which no host call fails did not succeed: " + counting_.message;
        return record;
    }
    // The full number, before the cap in lastCall_, so that the info line can tell when only the
    // first calls were tried.
    const uint32_t calls = counting_.failableCalls;
    if (calls == 0) {
        record.info = {"no host call that can fail in a run where none does: nothing to fail"};
        return record;
    }
    record.info = {std::to_string(lastCall_) + " runs, each failing one of the " + std::to_string(calls) +
                   " host calls that can fail in a run where none does" +
                   (calls > lastCall_ ? " (the first " + std::to_string(lastCall_) + ")" : "")};
    if (failingCall_ != 0) {
        record.verdict = wire::Verdict::Fail;
        record.reason = "with host call " + std::to_string(failingCall_) + " of " + std::to_string(calls) +
                        " failed: " + failureMessage_;
    }
    return record;
}

void SeriesDriver::StartAll(const std::vector<SeriesRun>& wanted) {
    for (const SeriesRun& run : wanted) {
        // Stored before the start, so that the ticket, its index in runs_, is already valid when
        // the starter gets it.
        runs_.push_back(run);
        starter_.StartRun(runs_.size() - 1, run.plan);
    }
}

void SeriesDriver::Ended(size_t ticket, const SeriesOutcome& outcome) {
    // Outcomes with an unknown ticket, or that come after the case is done, are ignored. Each
    // ticket must be handed in once, as a second time would raise finished_ again.
    if (ticket < runs_.size() && !series_.Done()) {
        const SeriesRun ended = runs_[ticket];
        StartAll(series_.Next(&ended, &outcome));
    }
}

bool SeriesDriver::RunToEnd(const std::function<bool(size_t* ticket, SeriesOutcome* outcome)>& waitForRun) {
    Start();
    size_t ticket = 0;
    SeriesOutcome outcome;
    // outcome is reused from run to run, so waitForRun must set all its fields. A case already
    // done after Start never waits.
    while (!series_.Done() && waitForRun(&ticket, &outcome)) {
        Ended(ticket, outcome);
    }
    return series_.Done();
}

}  // namespace varnel::host

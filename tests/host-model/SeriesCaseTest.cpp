// The checks made of a series of runs, driven as the supervisor drives them, with a stand-in for
// the worker that judges each plan.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "SeriesCase.h"
#include "VerdictLines.h"

namespace {

using namespace varnel::host;

// Runs the case to its end, at most kSideBySide runs at a time; the verdict lines, and how many
// runs were made.
std::vector<std::string> Drive(SeriesCase& series, const std::function<SeriesOutcome(const std::string&)>& run,
                               uint32_t* runs) {
    std::deque<SeriesRun> running;
    for (const SeriesRun& wanted : series.Next(nullptr, nullptr)) running.push_back(wanted);
    *runs = 0;
    while (!running.empty()) {
        EXPECT_LE(running.size(), SeriesCase::kSideBySide);
        const SeriesRun ended = running.front();
        running.pop_front();
        ++*runs;
        const SeriesOutcome outcome = run(ended.plan);
        for (const SeriesRun& wanted : series.Next(&ended, &outcome)) running.push_back(wanted);
    }
    EXPECT_TRUE(series.Done());
    return VerdictLines(series.Verdict());
}

TEST(SeriesCase, EachFailureRunsOncePerCallAndNamesTheFirstThatFails) {
    SeriesCase each = SeriesCase::EachFailure("factory;init:any", "memory:64;");
    uint32_t runs = 0;
    const std::vector<std::string> verdict = Drive(
        each,
        [](const std::string& plan) {
            EXPECT_EQ(plan.rfind("memory:64;", 0), 0u) << plan;
            SeriesOutcome outcome;
            outcome.failableCalls = 3;
            if (plan.find("fail:2;") != std::string::npos || plan.find("fail:3;") != std::string::npos) {
                outcome.status = 9;
                outcome.message = "faulted after " + plan;
            }
            return outcome;
        },
        &runs);
    EXPECT_EQ(runs, 4u) << "the counting run and one per call";
    ASSERT_EQ(verdict.size(), 2u);
    EXPECT_EQ(verdict[0], "INFO 3 runs, each failing one of the 3 host calls that can fail in a run where none does");
    EXPECT_EQ(verdict[1], "FAIL: with host call 2 of 3 failed: faulted after memory:64;fail:2;factory;init:any");

    SeriesCase none = SeriesCase::EachFailure("factory;init:any", "");
    Drive(
        none, [](const std::string&) { return SeriesOutcome{}; }, &runs);
    EXPECT_EQ(VerdictLines(none.Verdict()).back(), "PASS");
    EXPECT_EQ(runs, 1u) << "no call that can fail: only the counting run";
}

TEST(SeriesCase, TheFuzzerShrinksTheFirstFailingRunAndAnotherSeedGivesOtherRuns) {
    // Fails once OnInitialize came twice, as the late-fault test plug-in does on its notifications.
    auto run = [](const std::string& plan) {
        SeriesOutcome outcome;
        size_t first = plan.find("init:any");
        if (first != std::string::npos && plan.find("init:any", first + 1) != std::string::npos) {
            outcome.status = 9;
            outcome.message = "faulted";
            outcome.transcript = plan;
        }
        return outcome;
    };
    SeriesCase fuzz = SeriesCase::Fuzz(1, 20, "");
    uint32_t runs = 0;
    const std::vector<std::string> verdict = Drive(fuzz, run, &runs);
    ASSERT_EQ(verdict.size(), 3u);
    EXPECT_EQ(verdict[0], "INFO seed 1, 20 runs (replay them with --seed 1)");
    EXPECT_EQ(verdict[1], "INFO steps to reproduce: factory;init:any;init:any");
    EXPECT_EQ(verdict[2].rfind("FAIL: run ", 0), 0u) << verdict[2];
    EXPECT_NE(verdict[2].find("failed: faulted; shrunk from "), std::string::npos) << verdict[2];
    EXPECT_EQ(fuzz.Transcript(), "factory;init:any;init:any") << "the shrunk run's";
    EXPECT_GT(runs, 20u);

    // The same seed replays the same runs; a plug-in that never fails passes them all.
    SeriesCase again = SeriesCase::Fuzz(1, 20, "");
    EXPECT_EQ(Drive(again, run, &runs), verdict);
    SeriesCase clean = SeriesCase::Fuzz(1, 20, "");
    EXPECT_EQ(Drive(
                  clean, [](const std::string&) { return SeriesOutcome{}; }, &runs)
                  .back(),
              "PASS");
    EXPECT_EQ(runs, 20u);
}

}  // namespace

namespace {

// An engine's starter that runs nothing itself: the test ends the runs, in the order it chooses.
class TestStarter : public SeriesRunStarter {
public:
    void StartRun(size_t ticket, const std::string& plan) override { started.push_back({ticket, plan}); }
    std::deque<std::pair<size_t, std::string>> started;
};

SeriesOutcome FailsTheSecondCall(const std::string& plan) {
    SeriesOutcome outcome;
    outcome.failableCalls = 3;
    if (plan.find("fail:2;") != std::string::npos) {
        outcome.status = 9;
        outcome.message = "faulted";
    }
    return outcome;
}

// The driver hands each outcome to the run it belongs to, however the runs end: the last started
// first here, as a machine's load may order them.
TEST(SeriesDriver, GivesEachOutcomeToItsRunInWhateverOrderTheyEnd) {
    TestStarter starter;
    SeriesDriver driver(SeriesCase::EachFailure("factory;init:any", ""), starter);
    driver.Start();
    ASSERT_EQ(starter.started.size(), 1u) << "the counting run alone";
    const auto counting = starter.started.front();
    starter.started.pop_front();
    driver.Ended(counting.first, FailsTheSecondCall(counting.second));
    ASSERT_EQ(starter.started.size(), 3u) << "one run per call, side by side";
    while (!starter.started.empty()) {
        const auto last = starter.started.back();
        starter.started.pop_back();
        EXPECT_FALSE(driver.Done());
        driver.Ended(last.first, FailsTheSecondCall(last.second));
    }
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(VerdictLines(driver.Verdict()).back(), "FAIL: with host call 2 of 3 failed: faulted");
}

TEST(SeriesDriver, RunToEndSaysSoWhenTheRunsGiveOutBeforeTheVerdict) {
    TestStarter starter;
    SeriesDriver driver(SeriesCase::EachFailure("factory;init:any", ""), starter);
    int waits = 0;
    const bool done = driver.RunToEnd([&](size_t* ticket, SeriesOutcome* outcome) {
        if (++waits > 2 || starter.started.empty()) return false;  // the engine's runs ended early
        *ticket = starter.started.front().first;
        *outcome = FailsTheSecondCall(starter.started.front().second);
        starter.started.pop_front();
        return true;
    });
    EXPECT_FALSE(done);
    EXPECT_FALSE(driver.Done());
}

}  // namespace

// The fuzzer's drawn plans and the shrinking of a failing one.
#include <gtest/gtest.h>

#include <algorithm>

#include "FuzzPlan.h"
#include "RunPlan.h"

namespace {

using namespace varnel::host;

// Checks that fuzz plans can be repeated and that a failing one can be cut down. DrawFuzzSteps
// makes the step list from a seed and a run number, FuzzPlan joins it into the text that
// ParseRunPlan reads, and FuzzShrinker proposes shorter lists while the caller reports whether
// each still fails.
TEST(FuzzPlan, TheSameSeedAndRunGiveTheSamePlanWhichTheWorkerCanCarryOut) {
    EXPECT_EQ(DrawFuzzSteps(42, 3), DrawFuzzSteps(42, 3));
    EXPECT_NE(DrawFuzzSteps(42, 3), DrawFuzzSteps(42, 4));
    EXPECT_NE(DrawFuzzSteps(42, 3), DrawFuzzSteps(43, 3));
    bool reinitialised = false, unusualEvent = false, failingHost = false, edgeData = false;
    for (uint32_t run = 0; run < 50; ++run) {
        const std::vector<std::string> steps = DrawFuzzSteps(7, run);
        RunPlan plan;
        ASSERT_TRUE(ParseRunPlan(FuzzPlan(steps).c_str(), &plan)) << FuzzPlan(steps);
        reinitialised |= std::count(steps.begin(), steps.end(), "init:any") > 1;
        for (const std::string& step : steps) {
            unusualEvent |= step.rfind("notify:-1", 0) == 0;
            edgeData |= step.size() > 5 && step.compare(step.size() - 5, 5, ":edge") == 0;
        }
        failingHost |= steps.size() > 1 && (steps[0].rfind("fail:", 0) == 0 || steps[1].rfind("fail:", 0) == 0);
    }
    // The flags gather over all 50 runs, so no single plan needs every feature. The seed is fixed,
    // which keeps the result the same from one test run to the next.
    EXPECT_TRUE(reinitialised && unusualEvent && failingHost && edgeData);
}

// A stand-in for a plug-in that fails once a re-initialise is followed by three notifications.
bool FailsLikeTheFixture(const std::vector<std::string>& steps) {
    int inits = 0, notifications = 0;
    for (const std::string& step : steps) {
        if (step == "init:any") {
            ++inits;
        } else if (inits >= 2 && step.rfind("notify:", 0) == 0 && ++notifications == 3) {
            // Notifications are counted only once two init:any steps have gone by, because the
            // conditions before the increment stop it from running earlier.
            return true;
        }
    }
    return false;
}

TEST(FuzzPlan, ShrinksAFailingSequenceToTheShortestThatStillFails) {
    // This list fails at notify:2, the third notification after the second init:any. The early
    // notify:3 does not count, and one of the four later notifications is spare.
    const std::vector<std::string> failing = {"init:any", "frames:1",  "notify:3", "init:any", "frames:1",
                                              "notify:1", "notify:-1", "frames:1", "notify:2", "notify:0"};
    ASSERT_TRUE(FailsLikeTheFixture(failing));
    FuzzShrinker shrinker(failing);
    // Each candidate must be answered through Tried before the next is asked for; the verdict
    // decides whether the shrinker keeps the shorter list.
    while (!shrinker.Done()) {
        shrinker.Tried(FailsLikeTheFixture(shrinker.Candidate()));
    }
    // The two initialisations and three notifications, nothing else: without any one step it passes.
    const std::vector<std::string>& shortest = shrinker.Shortest();
    EXPECT_TRUE(FailsLikeTheFixture(shortest));
    EXPECT_EQ(shortest.size(), 5u);
    // Removing each step in turn proves that none is left over, which the size alone would not
    // show.
    for (size_t i = 0; i < shortest.size(); ++i) {
        std::vector<std::string> without = shortest;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_FALSE(FailsLikeTheFixture(without)) << i;
    }
    EXPECT_LE(shrinker.Tries(), FuzzShrinker::kMostCandidates);
}

}  // namespace

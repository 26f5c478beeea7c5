// The frame budget: frames that fit, one stall, slow frames, and frames slow as a rule.
#include <gtest/gtest.h>

#include "FrameBudget.h"

namespace {

using namespace varnel::host;

// Feeds a FrameBudget one frame at a time, with the microseconds spent in OnFrameMove and in
// OnRender, and reads its two answers. Add returns a failure text, empty while the run may go on;
// Warning is asked after the last frame and judges the median.
TEST(FrameBudget, PassesFastFramesAndOneStall) {
    FrameBudget budget;
    for (uint32_t frame = 1; frame <= 600; ++frame) {
        EXPECT_EQ(budget.Add(frame, frame == 300 ? 40000 : 100, 50), "") << frame;
    }
    EXPECT_EQ(budget.Warning(), "");
}

TEST(FrameBudget, FailsTheSecondFrameOverOneFrameOfTheDisplay) {
    FrameBudget budget;
    EXPECT_EQ(budget.Add(1, 10000, 6667), "");  // Exactly 16.667 ms fits.
    EXPECT_EQ(budget.Add(2, 50118, 20), "");
    EXPECT_EQ(budget.Add(3, 100, 100), "");
    // Frame 4 is too long only as a sum, 16000 + 1000 = 17000 microseconds. The fast frame 3 in
    // between does not make the budget forget frame 2.
    EXPECT_EQ(budget.Add(4, 16000, 1000),
              "frame 2 took 50.1 ms (OnFrameMove 50.1 ms, OnRender 0.0 ms) and frame 4 17.0 ms, longer than one "
              "frame of the console's 60 Hz display (16.7 ms), on a CPU faster than the console's");
    EXPECT_EQ(budget.Warning(), "") << "a failure is not repeated as a warning";
}

TEST(FrameBudget, WarnsWhenTheMedianFrameTakesMoreThanAQuarter) {
    FrameBudget slow;
    FrameBudget fine;
    // Of nine frames the median is the fifth smallest. Four of 300 and five of 4200 microseconds
    // give 4200, just over 16667 / 4, about 4167; one more fast frame brings it down to 300.
    for (uint32_t frame = 1; frame <= 9; ++frame) {
        slow.Add(frame, frame <= 4 ? 100 : 4000, 200);  // Median 4.2 ms.
        fine.Add(frame, frame <= 5 ? 100 : 4000, 200);  // Median 0.3 ms.
    }
    EXPECT_EQ(slow.Warning(),
              "the median frame took 4.2 ms (OnFrameMove and OnRender), more than a quarter (4.2 ms) "
              "of one frame of the console's 60 Hz display, on a CPU faster than the console's");
    EXPECT_EQ(fine.Warning(), "");
    EXPECT_EQ(FrameBudget().Warning(), "") << "no frames";
}

}  // namespace

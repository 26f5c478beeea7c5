// The console's frame budget: a frame fails above one refresh of the console's clock, warns above
// a quarter of it, and says which frame and how many instructions.
#include <gtest/gtest.h>

#include <string>

#include "FrameCycleBudget.h"

namespace varnel::console {
namespace {

struct BudgetCase {
    uint64_t instructions;
    const char* level;  // "F", "W" or "" (within the budget)
};

class FrameBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(FrameBudget, JudgesAFrameByTheRefreshAtTheConsolesClock) {
    const std::string finding = FrameBudgetFinding(7, GetParam().instructions, 0);
    const std::string level = GetParam().level;
    if (level.empty()) {
        EXPECT_EQ(finding, "");
        return;
    }
    EXPECT_EQ(finding.rfind(level + " frame 7: OnFrameMove and OnRender executed " +
                                std::to_string(GetParam().instructions) + " instructions",
                            0),
              0u)
        << finding;
    EXPECT_NE(finding.find("60 Hz"), std::string::npos) << finding;
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameBudget,
                         testing::Values(BudgetCase{0, ""}, BudgetCase{kFrameBudgetInstructions / 4, ""},
                                         BudgetCase{kFrameBudgetInstructions / 4 + 1, "W"},
                                         BudgetCase{kFrameBudgetInstructions, "W"},
                                         BudgetCase{kFrameBudgetInstructions + 1, "F"}));

// The host's Sleep is the console's time: 25 ms a frame misses every refresh, whatever the
// instructions, and 6 ms (a third of one) warns.
TEST(FrameBudget, CountsTheHostsSleepAtTheConsolesClock) {
    EXPECT_EQ(FrameBudgetFinding(2, ConsoleCycles(6, 25), 25),
              "F frame 2: OnFrameMove and OnRender executed 6 instructions and slept 25 ms in the host's Sleep, at "
              "least 25.00 ms on the console's 733 MHz CPU; more than one refresh at 60 Hz (12216666 instructions) "
              "even at one instruction per cycle");
    EXPECT_EQ(FrameBudgetFinding(2, ConsoleCycles(6, 6), 6)
                  .rfind("W frame 2: OnFrameMove and OnRender executed 6 "
                         "instructions and slept 6 ms",
                         0),
              0u);
    EXPECT_EQ(FrameBudgetFinding(2, ConsoleCycles(6, 4), 4), "");
}

TEST(FrameBudget, IsOneRefreshOfTheConsolesClock) { EXPECT_EQ(kFrameBudgetInstructions, 733000000u / 60); }

}  // namespace
}  // namespace varnel::console

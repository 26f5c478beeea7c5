// The console's frame budget: a frame fails above one refresh of the console's clock, warns above
// a quarter of it, and says which frame and how many instructions.
#include <gtest/gtest.h>

#include <string>

#include "FrameBudget.h"

namespace varnel::console {
namespace {

struct BudgetCase {
    uint64_t instructions;
    const char* level;  // "F", "W" or "" (within the budget)
};

class FrameBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(FrameBudget, JudgesAFrameByTheRefreshAtTheConsolesClock) {
    const std::string finding = FrameBudgetFinding(7, GetParam().instructions);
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

TEST(FrameBudget, IsOneRefreshOfTheConsolesClock) {
    EXPECT_EQ(kFrameBudgetInstructions, 733000000u / 60);
}

}  // namespace
}  // namespace varnel::console

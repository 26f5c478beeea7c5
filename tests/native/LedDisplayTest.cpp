// The simulator's reading of the SMC's LED registers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "LedDisplay.h"

namespace {

struct LedCase {
    uint32_t states;
    uint32_t mode;
    const char* phases;  // The four phases in words, or "" when the SMC shows its own colour.
    const char* verdict;
};

void PrintTo(const LedCase& c, std::ostream* out) {
    *out << "states " << c.states << " mode " << c.mode;
}

class LedDisplay : public testing::TestWithParam<LedCase> {};

TEST_P(LedDisplay, DescribesThePhasesAndTheVerdict) {
    const LedCase& c = GetParam();
    LedView view = DescribeLed(c.states, c.mode);
    std::string phases;
    if (view.custom) {
        for (LedColour colour : view.phases) {
            phases += phases.empty() ? "" : " ";
            phases += LedColourName(colour);
        }
    }
    EXPECT_EQ(phases, c.phases);
    EXPECT_STREQ(view.verdict, c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, LedDisplay,
    testing::Values(LedCase{0x0F, 1, "green green green green", "steady green"},
                    LedCase{0xF0, 1, "red red red red", "steady red"},
                    LedCase{0xFF, 1, "orange orange orange orange", "steady orange"},
                    LedCase{0x00, 1, "off off off off", "off"},
                    LedCase{0x50, 1, "red off red off", "flashing red/off"},
                    LedCase{0xA0, 1, "off red off red", "flashing red/off"},
                    LedCase{0x05, 1, "green off green off", "flashing green/off"},
                    LedCase{0x5A, 1, "red green red green", "flashing red/green"},
                    LedCase{0x13, 1, "orange green off off", "cycling orange/green/off"},
                    LedCase{0x42, 1, "off green red off", "cycling green/red/off"},
                    LedCase{0x0F, 0, "", "automatic"},
                    LedCase{0xF0, 2, "", "automatic (unknown mode 0x02)"}));

}  // namespace

// The simulator's reading of the SMC's LED registers: red of phase i is bit 7 - i, green bit 3 - i.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "LedDisplay.h"

namespace {

using namespace varnel::host;

const std::string kPace = "185 ms per phase, 740 ms per cycle";

struct LedCase {
    uint32_t states;
    uint32_t mode;
    const char* phases;  // The four phases in words, or "" when the SMC shows its own colour.
    const char* pattern;  // The verdict without the pace.
    bool changes;  // Whether the LED changes between phases, so the pace is given.
};

void PrintTo(const LedCase& c, std::ostream* out) {
    *out << "states 0x" << std::hex << c.states << " mode 0x" << c.mode;
}

class LedDisplay : public testing::TestWithParam<LedCase> {};

TEST_P(LedDisplay, DescribesThePhasesTheVerdictAndThePace) {
    const LedCase& c = GetParam();
    LedView view = DescribeLed(c.states, c.mode);
    std::string phases;
    if (view.custom) {
        for (LedColour colour : view.phases) {
            phases += phases.empty() ? "" : " ";
            phases += LedColourName(colour);
        }
    }
    EXPECT_EQ(view.custom, c.mode == 1);
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(view.verdict, c.changes ? c.pattern + (" (" + kPace + ")") : c.pattern);
    EXPECT_EQ(view.pace, c.changes ? kPace : "");
}

INSTANTIATE_TEST_SUITE_P(Registers, LedDisplay,
                         testing::Values(
                             // The colours the plug-in builds light, and all off.
                             LedCase{0x0F, 1, "green green green green", "steady green", false},
                             LedCase{0xF0, 1, "red red red red", "steady red", false},
                             LedCase{0xFF, 1, "orange orange orange orange", "steady orange", false},
                             LedCase{0x00, 1, "off off off off", "off", false},
                             // The two documented examples, and the same patterns starting in other phases.
                             LedCase{0xC0, 1, "red red off off", "slow flashing red", true},
                             LedCase{0xA0, 1, "red off red off", "fast flashing red", true},
                             LedCase{0x50, 1, "off red off red", "fast flashing red", true},
                             LedCase{0x90, 1, "red off off red", "slow flashing red", true},
                             LedCase{0x60, 1, "off red red off", "slow flashing red", true},
                             LedCase{0x03, 1, "off off green green", "slow flashing green", true},
                             LedCase{0x05, 1, "off green off green", "fast flashing green", true},
                             LedCase{0xCC, 1, "orange orange off off", "slow flashing orange", true},
                             // Two lit colours, and uneven two-colour patterns.
                             LedCase{0x5A, 1, "green red green red", "fast alternating green/red", true},
                             LedCase{0xC3, 1, "red red green green", "slow alternating red/green", true},
                             LedCase{0x80, 1, "red off off off", "flashing red/off", true},
                             LedCase{0xE0, 1, "red red red off", "flashing red/off", true},
                             LedCase{0x8F, 1, "orange green green green", "flashing orange/green", true},
                             // Three or four different phases.
                             LedCase{0x13, 1, "off off green orange", "cycling green/orange/off", true},
                             LedCase{0x42, 1, "off red green off", "cycling red/green/off", true},
                             LedCase{0x84, 1, "red green off off", "cycling red/green/off", true},
                             LedCase{0x9C, 1, "orange green off red", "cycling orange/green/red/off", true},
                             // Only the low byte is the register.
                             LedCase{0x1C0, 1, "red red off off", "slow flashing red", true},
                             // The SMC's own colour, whatever the states say.
                             LedCase{0x0F, 0, "", "automatic", false}, LedCase{0xA0, 0, "", "automatic", false},
                             LedCase{0xF0, 2, "", "automatic (unknown mode 0x02)", false},
                             LedCase{0xF0, 0xFF, "", "automatic (unknown mode 0xFF)", false},
                             LedCase{0xF0, 0x101, "", "automatic (unknown mode)", false}));

TEST(LedPhaseColour, ReadsEachPhaseFromItsOwnTwoBits) {
    // For each phase, the one bit of each element that belongs to it, and nothing else.
    const uint32_t kRed[kSmcLedPhaseCount] = {0x80, 0x40, 0x20, 0x10};
    const uint32_t kGreen[kSmcLedPhaseCount] = {0x08, 0x04, 0x02, 0x01};
    for (unsigned phase = 0; phase < kSmcLedPhaseCount; ++phase) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(LedPhaseColour(kRed[phase], phase), LedColour::Red);
        EXPECT_EQ(LedPhaseColour(kGreen[phase], phase), LedColour::Green);
        EXPECT_EQ(LedPhaseColour(kRed[phase] | kGreen[phase], phase), LedColour::Orange);
        EXPECT_EQ(LedPhaseColour(0xFF & ~(kRed[phase] | kGreen[phase]), phase), LedColour::Off);
    }
    EXPECT_EQ(LedPhaseColour(0xFF, kSmcLedPhaseCount), LedColour::Off);
}

}  // namespace

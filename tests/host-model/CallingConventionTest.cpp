// What a plug-in operation may leave changed of the caller's state: a table of returns.
#include <gtest/gtest.h>

#include <string>

#include "CallingConvention.h"

namespace {

using namespace varnel::host;

// The state a MinGW program runs with: every exception masked, 64-bit precision, nearest.
const PreservedState kCaller = {0x11111111u, 0x22222222u, 0x33333333u, 0x0022FF00u, 0x037Fu, 0x1F80u, 0x0202u};

PreservedState With(void (*change)(PreservedState&)) {
    PreservedState state = kCaller;
    change(state);
    return state;
}

struct ConventionCase {
    const char* what;
    PreservedState after;
    ConventionLevel level;
    const char* reason;  // A part of the reason; empty: no finding.
};

void PrintTo(const ConventionCase& c, std::ostream* out) { *out << c.what; }

class Convention : public testing::TestWithParam<ConventionCase> {};

TEST_P(Convention, JudgesTheReturn) {
    ConventionFinding finding = JudgePreservedState("OnInitialize", kCaller, GetParam().after);
    EXPECT_EQ(finding.level, GetParam().level);
    if (*GetParam().reason == '\0') {
        EXPECT_EQ(finding.reason, "");
    } else {
        EXPECT_NE(finding.reason.find(GetParam().reason), std::string::npos) << finding.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Returns, Convention,
    testing::Values(ConventionCase{"all kept", kCaller, ConventionLevel::None, ""},
                    ConventionCase{"status flags and MXCSR's exception flags changed", With([](PreservedState& s) {
                                       s.eflags = 0x08D7u;
                                       s.mxcsr |= 0x3Fu;
                                   }),
                                   ConventionLevel::None, ""},
                    ConventionCase{"EBX, ESI and EDI zeroed (the first named)",
                                   With([](PreservedState& s) { s.ebx = s.esi = s.edi = 0; }), ConventionLevel::Failure,
                                   "OnInitialize changed EBX (0x11111111 before, 0x00000000 after)"},
                    ConventionCase{"EDI alone", With([](PreservedState& s) { s.edi = 1; }), ConventionLevel::Failure,
                                   "changed EDI (0x33333333 before, 0x00000001 after)"},
                    ConventionCase{"EBP zeroed", With([](PreservedState& s) { s.ebp = 0; }), ConventionLevel::Failure,
                                   "changed EBP (0x0022FF00 before, 0x00000000 after)"},
                    ConventionCase{"the direction flag left set", With([](PreservedState& s) { s.eflags |= 0x400u; }),
                                   ConventionLevel::Failure, "returned with the direction flag set"},
                    ConventionCase{"every x87 exception unmasked",
                                   With([](PreservedState& s) { s.fpuControl = 0x0340u; }), ConventionLevel::Failure,
                                   "x87 control word (0x037F before, 0x0340 after)"},
                    ConventionCase{"an SSE exception unmasked", With([](PreservedState& s) { s.mxcsr = 0x1D80u; }),
                                   ConventionLevel::Failure, "unmasked SSE exceptions"},
                    ConventionCase{"x87 precision set to 24 bits",
                                   With([](PreservedState& s) { s.fpuControl = 0x007Fu; }), ConventionLevel::Warning,
                                   "x87 control word (0x037F before, 0x007F after)"},
                    ConventionCase{"SSE flush-to-zero set", With([](PreservedState& s) { s.mxcsr |= 0x8000u; }),
                                   ConventionLevel::Warning, "MXCSR (0x00001F80 before, 0x00009F80 after)"},
                    ConventionCase{"a register and the precision: the register counts", With([](PreservedState& s) {
                                       s.esi = 0;
                                       s.fpuControl = 0x007Fu;
                                   }),
                                   ConventionLevel::Failure, "changed ESI"}));

}  // namespace

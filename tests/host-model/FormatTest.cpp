// The host model's formatting (tools/host-model/Format.h) and the run plan, built natively.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Format.h"
#include "RunPlan.h"

namespace {

using namespace varnel::host;

// Checks the host model's text helpers against tables of input and expected output. Hex and Quoted
// turn values and bytes into printable text, while ParseWholeNumber and ParseRunPlan read text
// back, refusing it with false. The parameterised tables make each row a test of its own; the
// whole numbers are looped over inside one test, so each check there adds its text to the message.
struct HexCase {
    uint32_t value;
    unsigned digits;
    const char* text;
};

class HexFormat : public testing::TestWithParam<HexCase> {};

TEST_P(HexFormat, PadsToTheWidthAndNeverCuts) { EXPECT_EQ(Hex(GetParam().value, GetParam().digits), GetParam().text); }

// The digits are a minimum width: 0x5 at 4 digits becomes 0x0005, but 0x1234 at 2 keeps all four
// of its own. A width of zero is accepted too, and 0xAB still prints whole.
INSTANTIATE_TEST_SUITE_P(Runtime, HexFormat,
                         testing::Values(HexCase{0, 1, "0x0"}, HexCase{0, 2, "0x00"}, HexCase{0x0F, 2, "0x0F"},
                                         HexCase{0x1234, 2, "0x1234"}, HexCase{0x5, 4, "0x0005"},
                                         HexCase{0xC0000005u, 8, "0xC0000005"}, HexCase{0xFFFFFFFFu, 1, "0xFFFFFFFF"},
                                         HexCase{0xAB, 0, "0xAB"}));

struct QuoteCase {
    const char* text;
    const char* quoted;
};

class QuotedText : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedText, EscapesControlsAndBadBytesAndKeepsUtf8) { EXPECT_EQ(Quoted(GetParam().text), GetParam().quoted); }

// In the expected texts a doubled backslash stands for a printed escape, a single \x for one raw
// byte. Bytes are judged as whole UTF-8 sequences, so C2 85 is escaped byte by byte although it is
// well formed, and the t between two bad bytes stays as it is.
INSTANTIATE_TEST_SUITE_P(Runtime, QuotedText,
                         testing::Values(QuoteCase{"", "\"\""}, QuoteCase{"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
                                         QuoteCase{"\n\r\t\x1b\x7f", "\"\\n\\r\\t\\x1B\\x7F\""},
                                         QuoteCase{"gr\xC3\xBCn \xE2\x80\x94", "\"gr\xC3\xBCn \xE2\x80\x94\""},
                                         QuoteCase{"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                                         QuoteCase{"\xC2\x85", "\"\\xC2\\x85\""},  // A C1 control.
                                         QuoteCase{"\xC3", "\"\\xC3\""},  // A sequence cut off.
                                         QuoteCase{"\xC0\xAF", "\"\\xC0\\xAF\""},  // An overlong form.
                                         QuoteCase{"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // A lone surrogate.
                                         QuoteCase{"\xE9t\xE9", "\"\\xE9t\\xE9\""}));  // Latin-1, not UTF-8.

TEST(QuotedText, StopsAtItsEndAndShowsAnInnerNul) {
    // The explicit length is needed because a view made from the bare literal would end at the
    // NUL. Four bytes cover a, b, the NUL and c, so d must not appear.
    EXPECT_EQ(Quoted(std::string_view("ab\0cd", 4)), "\"ab\\x00c\"");
    // Three bytes cover g, r and C3. The BC that would complete the character lies outside the
    // view and must not be used.
    EXPECT_EQ(Quoted(std::string_view("gr\xC3\xBCn", 3)), "\"gr\\xC3\"") << "a character cut by the end";
}

struct NumberCase {
    const char* text;
    bool valid;
    uint32_t value;
};

TEST(WholeNumbers, AreReadWhollyWithinTheirRange) {
    // The upper bound belongs to the range: 86400 is read and 86401 refused. Signs, a leading
    // blank, a fraction and trailing letters are refused instead of being skipped or cut off.
    const NumberCase cases[] = {{"0", true, 0},      {"10", true, 10},         {"86400", true, 86400},
                                {"86401", false, 0}, {"", false, 0},           {"-1", false, 0},
                                {"+1", false, 0},    {"1.5", false, 0},        {"12a", false, 0},
                                {" 1", false, 0},    {"4294967295", false, 0}, {"99999999999", false, 0}};
    for (const NumberCase& c : cases) {
        // No valid row expects 7, so a refused text that still wrote to value would show up in the
        // second check.
        uint32_t value = 7;
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 86400, &value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 7u) << c.text;
    }
    uint32_t value = 0;
    EXPECT_TRUE(ParseWholeNumber("4294967295", 0, 0xFFFFFFFFu, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // This is 2 to the power of 32. Wrapped to 32 bits it would become 0, which lies within the
    // range, so the overflow itself has to be noticed.
    EXPECT_FALSE(ParseWholeNumber("4294967296", 0, 0xFFFFFFFFu, &value));
    EXPECT_FALSE(ParseWholeNumber(nullptr, 0, 1, &value));
    // Zero is a well-formed number but below the minimum of 1, which shows that the lower bound is
    // checked as well.
    EXPECT_FALSE(ParseWholeNumber("0", 1, 5, &value));
}

struct PlanCase {
    const char* text;
    bool valid;
    uint32_t steps;
};

class RunPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(RunPlans, ParsesOrRefuses) {
    RunPlan plan;
    EXPECT_EQ(ParseRunPlan(GetParam().text, &plan), GetParam().valid) << GetParam().text;
    // A refused row carries 0 steps only to fill the field; the count is compared for valid plans
    // alone.
    if (GetParam().valid) {
        EXPECT_EQ(plan.count, GetParam().steps);
    }
}

// Steps are split at semicolons, and an empty step is refused, so a trailing semicolon spoils the
// whole plan. Order can matter too: relocate is accepted before factory but not after it. Numbers
// have limits, 100000 for frames and 2147483647 for notify, and a step that takes no argument,
// such as audit, refuses one.
INSTANTIATE_TEST_SUITE_P(
    Runtime, RunPlans,
    testing::Values(
        PlanCase{"factory;init;frames:3;led", true, 4},
        PlanCase{"host:null;factory;init;init;notify:all;unload", true, 6}, PlanCase{"audit;factory;init", true, 3},
        PlanCase{"audit:all", false, 0}, PlanCase{"budget;frames:2", true, 2}, PlanCase{"budget:1", false, 0},
        PlanCase{"threads;factory", true, 2}, PlanCase{"relocate;factory;init", true, 3},
        PlanCase{"factory;relocate", false, 0}, PlanCase{"host:os;host:console;host:none;host:os+console", true, 4},
        PlanCase{"notify:-1;notify:2147483647;led:colour", true, 3}, PlanCase{"frames:100000", true, 1},
        PlanCase{"frames:100001", false, 0}, PlanCase{"frames:", false, 0}, PlanCase{"frames", false, 0},
        PlanCase{"notify:2147483648", false, 0}, PlanCase{"host:gpu", false, 0}, PlanCase{"factory;", false, 0},
        PlanCase{"", false, 0}, PlanCase{"initx", false, 0}, PlanCase{"led:blue", false, 0},
        PlanCase{"fail:all;fail:3;fail:each", true, 3}, PlanCase{"notify:-1:bytes;notify:3:edge", true, 2},
        PlanCase{"notify:3:far", false, 0}, PlanCase{"notify::edge", false, 0}, PlanCase{"fail:0", false, 0},
        PlanCase{"fail", false, 0}, PlanCase{"fail:-1", false, 0}));

TEST(RunPlans, CarriesTheStepsDetails) {
    RunPlan plan;
    ASSERT_TRUE(ParseRunPlan("host:console;frames:7;notify:-5;led:colour", &plan));
    EXPECT_EQ(plan.steps[0].kind, PlanStepKind::Host);
    // Both flags are checked because host:console must offer the console alone, without the OS
    // service.
    EXPECT_FALSE(plan.steps[0].offerOs);
    EXPECT_TRUE(plan.steps[0].offerConsole);
    EXPECT_EQ(plan.steps[1].count, 7u);
    EXPECT_EQ(plan.steps[2].event, -5);
    EXPECT_TRUE(plan.steps[3].colour);
}

}  // namespace

// The parser every program reads its command line with, over the one table of options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HelpText.h"
#include "OptionParser.h"

namespace {

using varnel::options::kCheck;
using varnel::options::kChecker;
using varnel::options::kConsole;
using varnel::options::kFrontEndModes;
using varnel::options::kRun;
using varnel::options::kSupervisor;
using varnel::options::ParsedOptions;
using varnel::options::ParseOptions;

// The reason ParseOptions gives for a command line of `taker`, "" for none.
std::string Problem(const std::vector<std::string>& arguments, unsigned taker, unsigned known = 0) {
    ParsedOptions parsed;
    return ParseOptions(arguments, taker, parsed, known).value_or("");
}

TEST(OptionParser, ValuesWithinTheTablesBoundsAreTaken) {
    ParsedOptions parsed;
    ASSERT_FALSE(ParseOptions(
        {"--frames", "100000", "--timeout", "1", "--memory-limit", "4294967295", "--quiet", "x.dll"}, kRun, parsed));
    EXPECT_EQ(parsed.Whole("--frames", 7), 100000u);
    EXPECT_EQ(parsed.Whole("--timeout", 7), 1u);
    EXPECT_EQ(parsed.Whole("--memory-limit", 7), 4294967295u);
    EXPECT_EQ(parsed.Whole("--budget", 7), 7u);  // not given: the default the caller names
    EXPECT_EQ(parsed.Whole("--fuzz-runs"), 20u);  // ... or the table's
    EXPECT_EQ(ParsedOptions{}.Whole("--timeout"), 10u);
    EXPECT_EQ(ParsedOptions{}.Seconds("--grace"), 30.0);
    EXPECT_TRUE(parsed.Has("--quiet"));
    EXPECT_EQ(parsed.operands, std::vector<std::string>{"x.dll"});
}

// Each row: arguments, then the start of the reason.
TEST(OptionParser, AWrongValueIsRefusedWithTheBoundsAndTheValue) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--frames", "100001"}, "--frames takes a whole number from 0 to 100000, not '100001'"},
        {{"--frames", "-1"}, "--frames takes a whole number from 0 to 100000, not '-1'"},
        {{"--timeout", "0"}, "--timeout takes a whole number of seconds from 1 to 86400, not '0'"},
        {{"--memory-limit", "4294967296"}, "--memory-limit takes a whole number of bytes from 0 to 4294967295"},
        {{"--frames", "1x"}, "--frames takes a whole number"},
        {{"--frames", ""}, "--frames takes a whole number"},
        {{"--frames"}, "--frames needs a value (--frames N)"},
        {{"--record", ""}, "--record needs FILE, not an empty word"},
        {{"--colour"}, "unknown option \"--colour\""},
        {{"--frames=3"}, "unknown option \"--frames=3\""},
    };
    for (const auto& [arguments, reason] : rows) EXPECT_EQ(Problem(arguments, kRun).rfind(reason, 0), 0u) << reason;
    EXPECT_EQ(Problem({"--engine", "other"}, kCheck), "--engine takes windows, console or both, not 'other'");
    EXPECT_EQ(Problem({"--grace", "0.5"}, kChecker), "");
    EXPECT_EQ(Problem({"--grace", "0"}, kChecker).rfind("--grace takes a number of seconds above 0", 0), 0u);
}

// One rule everywhere: a single-valued option given twice is a wrong command line, whatever the
// values; only a repeatable one (--skip) counts each time.
TEST(OptionParser, ASingleValuedOptionGivenTwiceIsRefused) {
    EXPECT_EQ(Problem({"--level", "quick", "--level", "full"}, kCheck), "--level is given twice: give it once");
    EXPECT_EQ(Problem({"--frames", "1", "--frames", "1"}, kSupervisor), "--frames is given twice: give it once");
    EXPECT_EQ(Problem({"--quiet", "--quiet"}, kConsole), "--quiet is given twice: give it once");
    EXPECT_EQ(Problem({"-j", "2", "--jobs", "3"}, kChecker), "--jobs is given twice: give it once");
    ParsedOptions parsed;
    ASSERT_FALSE(ParseOptions({"--skip", "cpu", "--skip", "frames=slow"}, kCheck, parsed));
    EXPECT_EQ(parsed.Values("--skip"), (std::vector<std::string>{"cpu", "frames=slow"}));
}

// The whole line is read whatever is wrong with it, so that a check's reports can still be named.
TEST(OptionParser, TheFirstProblemIsGivenAndTheRestStillRead) {
    ParsedOptions parsed;
    EXPECT_EQ(ParseOptions({"--bogus", "--json", "r.json", "--timeout", "0"}, kCheck, parsed),
              "unknown option \"--bogus\"");
    ASSERT_NE(parsed.Value("--json"), nullptr);
    EXPECT_EQ(*parsed.Value("--json"), "r.json");
}

TEST(OptionParser, AnOptionOfAnotherModeNamesTheModeThatTakesIt) {
    EXPECT_EQ(Problem({"--json", "r.json"}, kRun, kFrontEndModes),
              "--json goes with --check: a run of the Windows engine does not take it");
    EXPECT_EQ(Problem({"--profile-svg", "g.svg"}, kRun, kFrontEndModes),
              "--profile-svg is the console engine's (--console): a run of the Windows engine does not take it");
    // Without `known` a program sees an option that is not its own as unknown.
    EXPECT_EQ(Problem({"--profile"}, kSupervisor), "unknown option \"--profile\"");
}

TEST(OptionParser, AfterADoubleDashEverythingIsAnOperand) {
    ParsedOptions parsed;
    ASSERT_FALSE(ParseOptions({"--quiet", "--", "--frames", "-"}, kRun, parsed));
    EXPECT_EQ(parsed.operands, (std::vector<std::string>{"--frames", "-"}));
}

// A configuration file under variables under the command line: the last place counts.
TEST(OptionParser, ALaterPlaceReplacesAnEarlierOnesValue) {
    ParsedOptions file, line;
    ASSERT_FALSE(ParseOptions({"--timeout", "20", "--skip", "cpu"}, kChecker, file));
    ASSERT_FALSE(ParseOptions({"--timeout", "5", "--skip", "tls", "x.dll"}, kChecker, line));
    varnel::options::Overlay(file, line);
    EXPECT_EQ(file.Whole("--timeout", 0), 5u);
    EXPECT_EQ(file.Values("--timeout").size(), 1u);
    EXPECT_EQ(file.Values("--skip"), (std::vector<std::string>{"cpu", "tls"}));
    EXPECT_EQ(file.operands, std::vector<std::string>{"x.dll"});
}

// The help names every option the front end's modes take, with bounds and defaults.
TEST(HelpText, NamesEveryOptionWithItsBounds) {
    std::string help;
    for (const std::string& line : varnel::options::HelpLines()) help += line + "\n";
    for (size_t i = 0; i < varnel::options::kOptionCount; ++i) {
        const varnel::options::Option& option = varnel::options::kOptions[i];
        if ((option.takers & kFrontEndModes) != 0) {
            EXPECT_NE(help.find(option.name), std::string::npos) << option.name;
        }
    }
    EXPECT_NE(help.find("--frames N            after OnInitialize"), std::string::npos);
    EXPECT_NE(help.find("(0 to\n                        100000; default 0)"), std::string::npos);
    EXPECT_EQ(varnel::options::UsageOf(kRun).rfind("usage: varnel-host [--frames N] [--timeout SECONDS]", 0), 0u);
}

}  // namespace

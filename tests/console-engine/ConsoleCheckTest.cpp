// The run checks of the conformance check on the console engine: the verdicts of the Windows
// supervisor's rules (the same check record), the instruction counts as figures, and the frame
// budget in the frames check.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "CheckTable.h"
#include "ConsoleRun.h"
#include "VerdictLines.h"

namespace varnel::console {
namespace {

std::string Fixture(const std::string& name) { return std::string(VARNEL_TEST_FIXTURES) + "/" + name + ".dll"; }

std::string Delivered(const std::string& colour) {
    return std::string(VARNEL_TEST_MSVC_MODULES) + "/" + colour + "/VarnelLoaderPlugin.dll";
}

std::vector<std::string> Check(const std::string& id, const std::string& path) {
    const checktable::CheckDefinition* check = checktable::FindCheck(id);
    EXPECT_NE(check, nullptr) << id;
    ConsoleRunOptions options;
    options.path = path;
    options.timeoutSeconds = 10;
    return VerdictLines(RunCheckOnConsole(*check, options));
}

std::string Verdict(const std::string& id, const std::string& path) {
    const std::vector<std::string> lines = Check(id, path);
    return lines.empty() ? "" : lines.back();
}

TEST(ConsoleChecks, TheDeliveredModulePassesEveryRunCheckTheConsoleEngineRuns) {
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        if (check.kind != checktable::CheckKind::Run) continue;
        const std::string verdict = Verdict(std::string(check.id), Delivered("green"));
        if (check.windowsOnly.empty()) {
            EXPECT_EQ(verdict, "PASS") << check.id;
        } else {
            EXPECT_EQ(verdict, "FAIL: the console engine does not run this check: " + std::string(check.windowsOnly));
        }
    }
}

// A plug-in that asks CPUID what the CPU has, and uses SSE2 only when it says so, gets a Pentium
// III's answers and takes its SSE path in every check (it fails OnInitialize on any other answer).
TEST(ConsoleChecks, APluginDispatchingOnCpuidPassesEveryRunCheckTheConsoleEngineRuns) {
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        if (check.kind != checktable::CheckKind::Run || !check.windowsOnly.empty()) continue;
        EXPECT_EQ(Verdict(std::string(check.id), Fixture("cpuid-dispatch")), "PASS") << check.id;
    }
}

TEST(ConsoleChecks, FramesGiveTheInstructionCountsOfANormalRun) {
    ConsoleRunOptions options;
    options.path = Delivered("green");
    options.frames = 1;
    std::ostringstream out;
    const ConsoleRunResult run = RunOnConsole(options, out);
    ASSERT_EQ(run.status, 0u);
    const std::vector<std::string> lines = Check("frames", Delivered("green"));
    for (const OperationCost& cost : run.costs) {
        if (cost.name != "OnInitialize" && cost.name != "OnRender") continue;
        const std::string figure = "FIGURE " + cost.name + ".median_instructions " + std::to_string(cost.instructions);
        EXPECT_NE(std::find(lines.begin(), lines.end(), figure), lines.end()) << figure;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "INFO LED: steady green"), lines.end());
}

TEST(ConsoleChecks, AFrameThatCannotFitARefreshFailsFramesWithTheFrameAndTheCount) {
    const std::string verdict = Verdict("frames", Fixture("slow-frame"));
    // Each of its two operations alone would fit; the frame does not.
    EXPECT_EQ(verdict.rfind("FAIL: frame 2: OnFrameMove and OnRender executed 14000", 0), 0u) << verdict;
    EXPECT_NE(verdict.find("instructions, at least 19.1"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find("frame 1:"), std::string::npos) << verdict;
}

TEST(ConsoleChecks, AFrameAboveAQuarterOfARefreshWarns) {
    const std::string verdict = Verdict("frames", Fixture("busy-frame"));
    EXPECT_EQ(verdict.rfind("WARN: frame 2: OnFrameMove and OnRender executed 4000", 0), 0u) << verdict;
    // Only the frames check judges the cost; host-calls runs the same frames.
    EXPECT_EQ(Verdict("host-calls", Fixture("busy-frame")), "PASS");
}

struct FixtureVerdict {
    const char* check;
    const char* fixture;
    const char* verdictStart;
};

void PrintTo(const FixtureVerdict& c, std::ostream* out) { *out << c.check << " on " << c.fixture; }

class FixtureVerdicts : public testing::TestWithParam<FixtureVerdict> {};

TEST_P(FixtureVerdicts, FollowTheWindowsSupervisorsRules) {
    const std::string verdict = Verdict(GetParam().check, Fixture(GetParam().fixture));
    EXPECT_EQ(verdict.rfind(GetParam().verdictStart, 0), 0u) << verdict;
}

INSTANTIATE_TEST_SUITE_P(
    Console, FixtureVerdicts,
    testing::Values(
        // The fixture's factory hands out its one static object.
        FixtureVerdict{"factory", "good", "FAIL: LoaderPluginFactory returned the same object twice"},
        FixtureVerdict{"initialize", "good", "PASS"},
        FixtureVerdict{"no-host", "good", "FAIL: the plug-in faulted in OnInitialize: reading 0x00000000"},
        FixtureVerdict{"initialize", "wild-write", "FAIL: the plug-in faulted in OnInitialize: writing 0x12345678"},
        FixtureVerdict{"initialize", "hidden-sse2", "FAIL: the console's CPU would raise an invalid-opcode fault"},
        FixtureVerdict{"frames", "user32-import", "FAIL: \""},
        FixtureVerdict{"initialize", "no-ordinal", "FAIL: the module exports"},
        // A host call from the entry function is audited under it, not under the last operation.
        FixtureVerdict{"host-calls", "print-at-detach",
                       "FAIL: Print was handed a null text (in unloading the module (its entry function))"}));

}  // namespace
}  // namespace varnel::console

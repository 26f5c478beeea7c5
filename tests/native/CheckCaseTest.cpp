// The run checks' cases and how a check's verdict is made from what the worker reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckCase.h"
#include "RunPlan.h"
#include "CheckTable.h"

namespace {

class Lines : public LineSink {
public:
    void Line(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

const CheckCase& Case(const char* id) {
    const CheckCase* check = FindCheckCase(id);
    EXPECT_NE(check, nullptr) << id;
    return *check;
}

TEST(CheckCases, AreTheCheckersRunChecksInItsOrderEachWithAPlanTheWorkerCarriesOut) {
    std::vector<std::string> runIds;
    for (const varnel::checks::CheckDefinition& check : varnel::checks::kChecks)
        if (check.kind == varnel::checks::CheckKind::Run) runIds.emplace_back(check.id);
    uint32_t count = 0;
    const CheckCase* cases = CheckCases(&count);
    ASSERT_EQ(count, runIds.size());
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(cases[i].id, runIds[i]);
        RunPlan plan;
        EXPECT_TRUE(ParseRunPlan(cases[i].plan, &plan)) << cases[i].id;
    }
    EXPECT_EQ(FindCheckCase("no-such-check"), nullptr);
}

struct VerdictCase {
    const char* what;
    unsigned status;
    const char* message;
    std::vector<const char*> findings;
    const char* verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
    *out << c.what;
}

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, ComeFromTheRunAndTheFindings) {
    CheckRecord record;
    for (const char* finding : GetParam().findings) {
        record.AddFinding(finding);
    }
    Lines sink;
    record.Verdict(sink, Case("host-calls"), GetParam().status, GetParam().message);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Verdicts,
    testing::Values(
        VerdictCase{"a clean run", kExitSuccess, nullptr, {}, "PASS"},
        VerdictCase{"a fault", kExitPluginFault, "the plug-in faulted in OnInitialize", {"W x (in OnInitialize)"},
                    "FAIL: the plug-in faulted in OnInitialize"},
        VerdictCase{"a failure code where none is accepted", kExitInitializeFailed, "OnInitialize failed: E_FAIL", {},
                    "FAIL: OnInitialize failed: E_FAIL"},
        VerdictCase{"a warning", kExitSuccess, nullptr, {"W power off (in OnInitialize)"},
                    "WARN: power off (in OnInitialize)"},
        VerdictCase{"a failure beats a warning", kExitSuccess, nullptr,
                    {"W power off (in OnInitialize)", "F null name (in OnRender (frame 2))"},
                    "FAIL: null name (in OnRender (frame 2))"},
        VerdictCase{"the same finding in every frame is counted, not repeated", kExitSuccess, nullptr,
                    {"F null name (in OnRender (frame 1))", "F null name (in OnRender (frame 2))",
                     "F null name (in OnRender (frame 3))"},
                    "FAIL: null name (in OnRender (frame 1)); 3 findings in all"},
        VerdictCase{"two reasons shown, the rest counted", kExitSuccess, nullptr,
                    {"F a (in OnInitialize)", "F b (in OnInitialize)", "F c (in OnInitialize)"},
                    "FAIL: a (in OnInitialize); b (in OnInitialize); 3 findings in all"}));

TEST(Verdicts, ALongReasonStillLeavesTheCountOnTheLine) {
    CheckRecord record;
    std::string longReason = "F " + std::string(400, 'x') + " (in OnInitialize)";
    record.AddFinding(longReason.c_str());
    record.AddFinding("F another (in OnRender (frame 1))");
    record.AddFinding("F a third (in OnRender (frame 1))");
    Lines sink;
    record.Verdict(sink, Case("host-calls"), kExitSuccess, nullptr);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].rfind("FAIL: xxx", 0), 0u);
    EXPECT_NE(sink.lines[0].find("; 3 findings in all"), std::string::npos) << sink.lines[0];
}

TEST(Verdicts, TheFramesCheckGivesEachOperationsMedianAndLongestTimeAndTheInformationFirst) {
    CheckRecord record;
    const uint32_t renders[] = {5, 1, 9, 3, 2};
    for (uint32_t i = 0; i < 5; ++i) {
        record.AddTiming("OnRender (frame 1)", renders[i]);
    }
    record.AddTiming("OnInitialize", 40);
    record.AddTiming("LoaderPluginFactory", 7);  // Not an operation the check times.
    record.AddInfo("LED: steady green");
    Lines sink;
    record.Verdict(sink, Case("frames"), kExitSuccess, nullptr);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"FIGURE OnInitialize.median_us 40",
                                                    "FIGURE OnInitialize.longest_us 40",
                                                    "FIGURE OnRender.median_us 3", "FIGURE OnRender.longest_us 9",
                                                    "INFO LED: steady green", "PASS"}));
}

}  // namespace

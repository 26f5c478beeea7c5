// The run checks of the check table and how a check's verdict is made from what the worker reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckRecord.h"
#include "CheckTable.h"
#include "ExitStatus.h"
#include "RunPlan.h"
#include "VerdictLines.h"
#include "WireCodec.h"

namespace {

using namespace varnel::host;

const varnel::checktable::CheckDefinition& Case(const char* id) {
    const varnel::checktable::CheckDefinition* check = varnel::checktable::FindCheck(id);
    EXPECT_NE(check, nullptr) << id;
    return *check;
}

TEST(RunChecks, EachHasAPlanTheWorkerCarriesOutAndTheOthersNone) {
    for (const varnel::checktable::CheckDefinition& check : varnel::checktable::kChecks) {
        RunPlan plan;
        std::string text(check.plan);
        if (check.plan == varnel::checktable::kFuzzPlan) {
            EXPECT_TRUE(check.needsFactory) << "every drawn plan calls the factory";
        } else if (check.kind == varnel::checktable::CheckKind::Run) {
            EXPECT_TRUE(ParseRunPlan(text.c_str(), &plan)) << check.id;
            // --memory-limit puts its step before every plan, a relocate step still first.
            EXPECT_TRUE(ParseRunPlan(PrefixedPlan("memory:4096;", text).c_str(), &plan)) << check.id;
            EXPECT_EQ(text.find("factory") != std::string::npos, check.needsFactory) << check.id;
        } else {
            EXPECT_EQ(text, "") << check.id;
        }
    }
}

bool SameStep(const PlanStep& a, const PlanStep& b) {
    return a.kind == b.kind && a.count == b.count && a.event == b.event && a.offerOs == b.offerOs &&
           a.offerConsole == b.offerConsole && a.nullHost == b.nullHost && a.colour == b.colour &&
           a.anyResult == b.anyResult && a.eachCall == b.eachCall && a.data == b.data;
}

// The worker takes its plan as the supervisor's record of it: every plan comes back step for step.
TEST(RunPlans, EveryPlanCrossesToTheWorkerWhole) {
    std::vector<std::string> plans = {NormalRunPlan("memory:64;", 3, true), "relocate;host:null;notify:-5:edge",
                                      "host:os;init:any;fail:each;fail:7;notify:all;led"};
    for (const varnel::checktable::CheckDefinition& check : varnel::checktable::kChecks) {
        if (check.kind == varnel::checktable::CheckKind::Run && check.plan != varnel::checktable::kFuzzPlan)
            plans.emplace_back(check.plan);
    }
    for (const std::string& text : plans) {
        RunPlan sent = {};
        ASSERT_TRUE(ParseRunPlan(text.c_str(), &sent)) << text;
        const std::string line = varnel::wire::Encode(PlanRecordOf(sent));
        varnel::wire::Record record;
        ASSERT_TRUE(varnel::wire::Decode(std::string_view(line).substr(0, line.size() - 1), &record)) << line;
        ASSERT_EQ(record.kind, varnel::wire::RecordKind::Plan);
        RunPlan got = {};
        ASSERT_TRUE(PlanFromRecord(record.plan, &got)) << line;
        ASSERT_EQ(got.count, sent.count) << text;
        for (uint32_t i = 0; i < sent.count; ++i)
            EXPECT_TRUE(SameStep(got.steps[i], sent.steps[i])) << text << " " << i;
    }
}

// A record no plan text could have made is refused, as ParseRunPlan refuses such a text.
TEST(RunPlans, ARecordOutsideThePlansRulesIsRefused) {
    using varnel::wire::PlanStepRecord;
    const uint32_t kRelocate = static_cast<uint32_t>(PlanStepKind::Relocate);
    const uint32_t kFrames = static_cast<uint32_t>(PlanStepKind::Frames);
    const std::vector<std::vector<PlanStepRecord>> kBad = {
        {},
        {{static_cast<uint32_t>(PlanStepKind::Led) + 1, 0, 0, 0, 0}},
        {{kFrames, RunPlan::kMaxFrames + 1, 0, 0, 0}},
        {{kFrames, 1, 0, 64, 0}},
        {{kFrames, 1, 0, 0, 3}},
        {{kFrames, 1, 0, 0, 0}, {kRelocate, 0, 0, 0, 0}},
        std::vector<PlanStepRecord>(RunPlan::kMaxSteps + 1, PlanStepRecord{kFrames, 1, 0, 0, 0}),
    };
    for (const std::vector<PlanStepRecord>& steps : kBad) {
        RunPlan plan = {};
        EXPECT_FALSE(PlanFromRecord(varnel::wire::PlanRecord{steps}, &plan)) << steps.size();
    }
}

struct VerdictCase {
    const char* what;
    unsigned status;
    const char* message;
    std::vector<const char*> findings;
    const char* verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.what; }

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, ComeFromTheRunAndTheFindings) {
    CheckRecord record;
    for (const char* finding : GetParam().findings) {
        record.AddFinding(finding);
    }
    std::vector<std::string> lines =
        VerdictLines(record.Verdict(Case("host-calls"), GetParam().status, GetParam().message));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Verdicts,
    testing::Values(
        VerdictCase{"a clean run", kExitSuccess, "", {}, "PASS"},
        VerdictCase{"a fault",
                    kExitPluginFault,
                    "the plug-in faulted in OnInitialize",
                    {"W x (in OnInitialize)"},
                    "FAIL: the plug-in faulted in OnInitialize"},
        VerdictCase{"a failure code where none is accepted",
                    kExitInitializeFailed,
                    "OnInitialize failed: E_FAIL",
                    {},
                    "FAIL: OnInitialize failed: E_FAIL"},
        VerdictCase{
            "a warning", kExitSuccess, "", {"W power off (in OnInitialize)"}, "WARN: power off (in OnInitialize)"},
        VerdictCase{"a failure beats a warning",
                    kExitSuccess,
                    "",
                    {"W power off (in OnInitialize)", "F null name (in OnRender (frame 2))"},
                    "FAIL: null name (in OnRender (frame 2))"},
        VerdictCase{"the same finding in every frame is counted, not repeated",
                    kExitSuccess,
                    "",
                    {"F null name (in OnRender (frame 1))", "F null name (in OnRender (frame 2))",
                     "F null name (in OnRender (frame 3))"},
                    "FAIL: null name (in OnRender (frame 1)); 3 findings in all"},
        VerdictCase{"two reasons shown, the rest counted",
                    kExitSuccess,
                    "",
                    {"F a (in OnInitialize)", "F b (in OnInitialize)", "F c (in OnInitialize)"},
                    "FAIL: a (in OnInitialize); b (in OnInitialize); 3 findings in all"}));

TEST(Verdicts, ALongReasonStillLeavesTheCountOnTheLine) {
    CheckRecord record;
    std::string longReason = "F " + std::string(400, 'x') + " (in OnInitialize)";
    record.AddFinding(longReason);
    record.AddFinding("F another (in OnRender (frame 1))");
    record.AddFinding("F a third (in OnRender (frame 1))");
    std::vector<std::string> lines = VerdictLines(record.Verdict(Case("host-calls"), kExitSuccess, ""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("FAIL: xxx", 0), 0u);
    EXPECT_NE(lines[0].find("; 3 findings in all"), std::string::npos) << lines[0];
    EXPECT_LT(lines[0].size(), 512u) << "two cut reasons and the count fit one line";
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
    EXPECT_EQ(VerdictLines(record.Verdict(Case("frames"), kExitSuccess, "")),
              (std::vector<std::string>{"FIGURE OnInitialize.median_us 40", "FIGURE OnInitialize.longest_us 40",
                                        "FIGURE OnRender.median_us 3", "FIGURE OnRender.longest_us 9",
                                        "INFO LED: steady green", "PASS"}));
}

TEST(Verdicts, TheConsoleEnginesFramesCheckGivesInstructionCountsUnderTheirOwnNames) {
    CheckRecord record;
    const uint64_t renders[] = {6000000000ull, 2, 4};  // A count past 32 bits stays whole.
    for (uint64_t instructions : renders) {
        record.AddInstructions("OnRender (frame 1)", instructions);
    }
    record.AddFinding("W frame 1: slow");
    EXPECT_EQ(VerdictLines(record.Verdict(Case("frames"), kExitSuccess, "")),
              (std::vector<std::string>{"FIGURE OnRender.median_instructions 4",
                                        "FIGURE OnRender.longest_instructions 6000000000", "WARN: frame 1: slow"}));
    EXPECT_EQ(VerdictLines(record.Verdict(Case("initialize"), kExitSuccess, "")),
              (std::vector<std::string>{"WARN: frame 1: slow"}))
        << "a check without figures gives none";
}

TEST(CheckIds, AreRunChecksOfTheTableEachOnce) {
    std::vector<const varnel::checktable::CheckDefinition*> cases;
    EXPECT_TRUE(ParseCheckIds("frames,no-host", &cases));
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[1]->id, "no-host");
    for (const char* wrong : {"frames,frames", "cpu", "frames,", "", "frames,nothing"}) {
        std::vector<const varnel::checktable::CheckDefinition*> none;
        EXPECT_FALSE(ParseCheckIds(wrong, &none)) << wrong;
    }
}

}  // namespace

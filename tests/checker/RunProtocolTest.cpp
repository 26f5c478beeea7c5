// Reading the run checks' output: only records by the protocol that end with END and exit status 0
// give the simulator's verdicts; a case without its one record did not finish, and so did every
// case when the stream broke or the process as a whole did not finish.

#include "RunProtocol.h"
#include "WireCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::check;
using namespace varnel::wire;

CasesEnd Exited(int code) { return {CasesEnd::Kind::Exited, code, 0}; }

const std::vector<std::string> kIds = {"factory", "initialize"};

struct OutputCase {
    const char* what;
    std::string output;
    CasesEnd end;
    // The result of each of kIds: status and the start of its reason.
    Status factory;
    const char* factoryReason;
    Status initialize;
    const char* initializeReason;
};

const char* const kNotFinished = "the check did not finish (";

// A case's record as the engines write it.
std::string Case(const char* id, Verdict verdict = Verdict::Pass, const char* reason = "",
                 std::vector<std::string> info = {}) {
    CaseRecord record;
    record.id = id;
    record.verdict = verdict;
    record.reason = reason;
    record.info = std::move(info);
    return Encode(record);
}

const std::string kEnd = EncodeCasesEnd(2);
const std::string kBoth = Case("factory") + Case("initialize");

std::string Crlf(std::string records) {
    for (size_t at = 0; (at = records.find('\n', at)) != std::string::npos; at += 2) records.insert(at, "\r");
    return records;
}

const OutputCase kOutputs[] = {
    {"both pass", kBoth + kEnd, Exited(0), Status::Pass, "", Status::Pass, ""},
    {"in any order", Case("initialize", Verdict::Pass, "", {"x"}) + Case("factory") + kEnd, Exited(0), Status::Pass, "",
     Status::Pass, ""},
    {"END without its line end", kBoth + kEnd.substr(0, kEnd.size() - 1), Exited(0), Status::Fail,
     "the check did not finish (a cut-off record: '{\"cases_end\":2}')", Status::Fail, kNotFinished},
    {"Windows line ends", Crlf(kBoth + kEnd), Exited(0), Status::Pass, "", Status::Pass, ""},
    {"warn and fail",
     Case("factory", Verdict::Warn, "writes the power register") + Case("initialize", Verdict::Fail, "faulted") + kEnd,
     Exited(0), Status::Warn, "writes the power register", Status::Fail, "faulted"},
    {"reason escaped", Case("factory") + Case("initialize", Verdict::Fail, "a\x01\\b") + kEnd, Exited(0), Status::Pass,
     "", Status::Fail, "a\\x01\\\\b"},
    {"a missing case", Case("factory") + kEnd, Exited(0), Status::Pass, "", Status::Fail,
     "the check did not finish (no verdict line)"},
    {"two verdicts", Case("factory") + Case("factory", Verdict::Fail, "x") + Case("initialize") + kEnd, Exited(0),
     Status::Fail, "the check did not finish (two verdict lines)", Status::Pass, ""},
    {"a record outside the rules", Case("factory") + "{\"case\":{\"id\":\"initialize\",\"verdict\":\"FAIL\"}}\n" + kEnd,
     Exited(0), Status::Fail, "the check did not finish (a garbled record: '{\"case\":", Status::Fail, kNotFinished},
    {"garbage", Case("factory") + "\x01garbage\n" + Case("initialize") + kEnd, Exited(0), Status::Fail,
     "the check did not finish (a garbled record: '\\x01garbage'", Status::Fail, kNotFinished},
    {"an empty line", Case("factory") + "\n" + Case("initialize") + kEnd, Exited(0), Status::Fail,
     "the check did not finish (a garbled record: ''", Status::Fail, kNotFinished},
    {"cut off", kBoth + kEnd.substr(0, 5), Exited(0), Status::Fail, "the check did not finish (a cut-off record: '{",
     Status::Fail, kNotFinished},
    {"oversized",
     Case("factory", Verdict::Fail, std::string(kMostRecordBytes, 'x').c_str()) + Case("initialize") + kEnd, Exited(0),
     Status::Fail, "the check did not finish (a record of more than 65536 bytes", Status::Fail, kNotFinished},
    {"a case not asked for", Case("factory") + Case("frames") + Case("initialize") + kEnd, Exited(0), Status::Fail,
     "the check did not finish (a record of no case it was asked for: 'frames'", Status::Fail, kNotFinished},
    {"a run's record", Case("factory") + Encode(RunRecord{}) + Case("initialize") + kEnd, Exited(0), Status::Fail,
     "the check did not finish (a record not in the protocol", Status::Fail, kNotFinished},
    {"END of another number", kBoth + EncodeCasesEnd(3), Exited(0), Status::Fail,
     "the check did not finish (an END of 3 cases, not 2", Status::Fail, kNotFinished},
    {"no END", kBoth, Exited(0), Status::Fail, "the check did not finish (no END line)", Status::Fail,
     "the check did not finish (no END line)"},
    {"a record after END", kBoth + kEnd + Case("factory"), Exited(0), Status::Fail,
     "the check did not finish (a record after END", Status::Fail, kNotFinished},
    {"an early exit", Case("factory"), Exited(3), Status::Fail,
     "the check did not finish (no END line, and it exited with status 3)", Status::Fail, kNotFinished},
    {"exit after END", kBoth + kEnd, Exited(1), Status::Fail,
     "the check did not finish (it exited with status 1 after END)", Status::Fail, kNotFinished},
    {"signal",
     kBoth + kEnd,
     {CasesEnd::Kind::Signalled, 9, 0},
     Status::Fail,
     "the check did not finish (it was killed by signal 9)",
     Status::Fail,
     kNotFinished},
    {"deadline",
     Case("factory"),
     {CasesEnd::Kind::DeadlinePassed, 0, 70},
     Status::Fail,
     "the check did not finish (no end within the checker's deadline of 70 s; its process group was killed)",
     Status::Fail,
     kNotFinished},
    {"flood",
     kBoth + kEnd,
     {CasesEnd::Kind::OutputTooLong, 0, 0},
     Status::Fail,
     "the check did not finish (it printed more than the checker reads",
     Status::Fail,
     kNotFinished},
};

TEST(RunProtocol, OnlyAConformingOutputGivesTheVerdicts) {
    for (const OutputCase& c : kOutputs) {
        SCOPED_TRACE(c.what);
        const std::vector<CheckResult> results = ReadCasesOutput(kIds, c.output, c.end);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].id, "factory");
        EXPECT_EQ(results[0].status, c.factory);
        EXPECT_EQ(results[0].reason.find(c.factoryReason), 0u) << results[0].reason;
        EXPECT_EQ(results[1].id, "initialize");
        EXPECT_EQ(results[1].status, c.initialize);
        EXPECT_EQ(results[1].reason.find(c.initializeReason), 0u) << results[1].reason;
    }
}

TEST(RunProtocol, KeepsEachCasesFiguresAndInfo) {
    CaseRecord frames;
    frames.id = "frames";
    frames.figures = {{"OnFrameMove.median_us", 3}, {"OnRender.max_us", 12.5}};
    const std::vector<CheckResult> results = ReadCasesOutput(
        {"frames", "initialize"},
        Case("initialize", Verdict::Pass, "", {"LED: steady green"}) + Encode(frames) + EncodeCasesEnd(2), Exited(0));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::Pass) << results[0].reason;
    ASSERT_EQ(results[0].figures.size(), 2u);
    EXPECT_EQ(results[0].figures[0], (std::pair<std::string, double>("OnFrameMove.median_us", 3)));
    EXPECT_EQ(results[0].figures[1], (std::pair<std::string, double>("OnRender.max_us", 12.5)));
    EXPECT_TRUE(results[0].info.empty());
    EXPECT_EQ(results[1].info, std::vector<std::string>{"LED: steady green"});
    EXPECT_TRUE(results[1].figures.empty());
}

}  // namespace

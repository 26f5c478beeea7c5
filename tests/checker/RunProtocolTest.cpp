// Reading the run checks' output: only a protocol-conforming output that ends with END and exit
// status 0 gives the simulator's verdicts; a case that breaks the protocol did not finish, and so
// did every case when the process as a whole did not.

#include "RunProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::check;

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

const OutputCase kOutputs[] = {
    {"both pass", "factory PASS\ninitialize PASS\nEND\n", Exited(0), Status::Pass, "", Status::Pass, ""},
    {"interleaved, END without a newline", "initialize INFO x\nfactory PASS\ninitialize PASS\nEND", Exited(0),
     Status::Pass, "", Status::Pass, ""},
    {"Windows line ends", "factory PASS\r\ninitialize INFO x\r\ninitialize PASS\r\nEND\r\n", Exited(0), Status::Pass,
     "", Status::Pass, ""},
    {"warn and fail", "factory WARN: writes the power register\ninitialize FAIL: faulted\nEND\n", Exited(0),
     Status::Warn, "writes the power register", Status::Fail, "faulted"},
    {"reason escaped", std::string("factory PASS\ninitialize FAIL: a\x01\xff\\b\nEND\n"), Exited(0), Status::Pass, "",
     Status::Fail, "a\\x01\\xFF\\\\b"},
    {"a case without a verdict", "factory PASS\ninitialize INFO LED: off\nEND\n", Exited(0), Status::Pass, "",
     Status::Fail, "the check did not finish (no verdict line)"},
    {"a missing case", "factory PASS\nEND\n", Exited(0), Status::Pass, "", Status::Fail,
     "the check did not finish (no verdict line)"},
    {"two verdicts", "factory PASS\nfactory FAIL: x\ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (two verdict lines)", Status::Pass, ""},
    {"a line after the verdict", "factory PASS\nfactory INFO late\ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (a line after its verdict: 'factory INFO late'", Status::Pass, ""},
    {"a case's line not in the protocol", "factory pass\ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (a line not in the protocol: 'factory pass'", Status::Pass, ""},
    {"a verdict without a reason", "factory FAIL: \ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (a line not in the protocol: 'factory FAIL: '", Status::Pass, ""},
    {"a figure without a number", "factory PASS\ninitialize FIGURE a.median_us fast\ninitialize PASS\nEND\n", Exited(0),
     Status::Pass, "", Status::Fail, "the check did not finish (a FIGURE line without a name and a number"},
    {"garbage", std::string("factory PASS\n\x01garbage\ninitialize PASS\nEND\n"), Exited(0), Status::Fail,
     "the check did not finish (a line of no case it was asked for: '\\x01garbage'", Status::Fail, kNotFinished},
    {"an empty line", "factory PASS\n\ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (a line of no case it was asked for: ''", Status::Fail, kNotFinished},
    {"a case not asked for", "factory PASS\nframes PASS\ninitialize PASS\nEND\n", Exited(0), Status::Fail,
     "the check did not finish (a line of no case it was asked for: 'frames PASS'", Status::Fail, kNotFinished},
    {"no END", "factory PASS\ninitialize PASS\n", Exited(0), Status::Fail, "the check did not finish (no END line)",
     Status::Fail, "the check did not finish (no END line)"},
    {"a line after END", "factory PASS\ninitialize PASS\nEND\nfactory INFO x\n", Exited(0), Status::Fail,
     "the check did not finish (a line after END: 'factory INFO x'", Status::Fail, kNotFinished},
    {"an early exit", "factory PASS\n", Exited(3), Status::Fail,
     "the check did not finish (no END line, and it exited with status 3)", Status::Fail, kNotFinished},
    {"exit after END", "factory PASS\ninitialize PASS\nEND\n", Exited(1), Status::Fail,
     "the check did not finish (it exited with status 1 after END)", Status::Fail, kNotFinished},
    {"signal",
     "factory PASS\ninitialize PASS\nEND\n",
     {CasesEnd::Kind::Signalled, 9, 0},
     Status::Fail,
     "the check did not finish (it was killed by signal 9)",
     Status::Fail,
     kNotFinished},
    {"deadline",
     "factory PASS\n",
     {CasesEnd::Kind::DeadlinePassed, 0, 70},
     Status::Fail,
     "the check did not finish (no end within the checker's deadline of 70 s; its process group was killed)",
     Status::Fail,
     kNotFinished},
    {"flood",
     "factory PASS\ninitialize PASS\nEND\n",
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
    const std::vector<CheckResult> results = ReadCasesOutput(
        {"frames", "initialize"},
        "frames FIGURE OnFrameMove.median_us 3\ninitialize INFO LED: steady green\nframes FIGURE OnRender.max_us 12.5\n"
        "initialize PASS\nframes PASS\nEND\n",
        Exited(0));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::Pass);
    ASSERT_EQ(results[0].figures.size(), 2u);
    EXPECT_EQ(results[0].figures[0], (std::pair<std::string, double>("OnFrameMove.median_us", 3)));
    EXPECT_EQ(results[0].figures[1], (std::pair<std::string, double>("OnRender.max_us", 12.5)));
    EXPECT_TRUE(results[0].info.empty());
    EXPECT_EQ(results[1].info, std::vector<std::string>{"LED: steady green"});
    EXPECT_TRUE(results[1].figures.empty());
}

}  // namespace

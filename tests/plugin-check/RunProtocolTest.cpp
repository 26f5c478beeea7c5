// Reading one run check's output: only a protocol-conforming output with exit status 0 gives
// the simulator's verdict; everything else is "the check did not finish (...)".

#include "RunProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::check;

CaseEnd exited(int code) { return {CaseEnd::Kind::Exited, code, 0}; }

struct OutputCase {
    const char* what;
    std::string output;
    CaseEnd end;
    Status status;
    const char* reason;
};

const OutputCase kOutputs[] = {
    {"pass", "PASS\n", exited(0), Status::Pass, ""},
    {"pass without a final newline", "PASS", exited(0), Status::Pass, ""},
    {"Windows line ends", "INFO x\r\nPASS\r\n", exited(0), Status::Pass, ""},
    {"warn", "WARN: writes the power register\n", exited(0), Status::Warn, "writes the power register"},
    {"fail", "FAIL: faulted\n", exited(0), Status::Fail, "faulted"},
    {"reason escaped", std::string("FAIL: a\x01\xff\\b\n"), exited(0), Status::Fail, "a\\x01\\xFF\\\\b"},
    {"no verdict", "INFO LED: off\n", exited(0), Status::Fail, "the check did not finish (no verdict line)"},
    {"empty", "", exited(0), Status::Fail, "the check did not finish (no verdict line)"},
    {"two verdicts", "PASS\nFAIL: x\n", exited(0), Status::Fail, "the check did not finish (two verdict lines)"},
    {"line after verdict", "PASS\nINFO late\n", exited(0), Status::Fail, "the check did not finish (a line after its verdict: 'INFO late'"},
    {"garbage", std::string("\x01garbage\nPASS\n"), exited(0), Status::Fail,
     "the check did not finish (a line not in the protocol: '\\x01garbage'"},
    {"empty line", "\nPASS\n", exited(0), Status::Fail, "the check did not finish (a line not in the protocol: ''"},
    {"verdict without reason", "FAIL: \n", exited(0), Status::Fail, "the check did not finish (a line not in the protocol: 'FAIL: '"},
    {"lower-case verdict", "pass\n", exited(0), Status::Fail, "the check did not finish (a line not in the protocol: 'pass'"},
    {"figure without number", "FIGURE a.median_us fast\nPASS\n", exited(0), Status::Fail,
     "the check did not finish (a FIGURE line without a name and a number"},
    {"exit after pass", "PASS\n", exited(1), Status::Fail,
     "the check did not finish (it exited with status 1 after its verdict)"},
    {"early exit", "FIGURE a 1\n", exited(3), Status::Fail,
     "the check did not finish (no verdict line, and it exited with status 3)"},
    {"signal", "PASS\n", {CaseEnd::Kind::Signalled, 9, 0}, Status::Fail,
     "the check did not finish (it was killed by signal 9)"},
    {"deadline", "PASS\n", {CaseEnd::Kind::DeadlinePassed, 0, 70}, Status::Fail,
     "the check did not finish (no end within the checker's deadline of 70 s; its process group was killed)"},
    {"flood", "PASS\n", {CaseEnd::Kind::OutputTooLong, 0, 0}, Status::Fail,
     "the check did not finish (it printed more than the checker reads"},
};

TEST(RunProtocol, OnlyAConformingOutputGivesTheVerdict) {
    for (const OutputCase& c : kOutputs) {
        SCOPED_TRACE(c.what);
        const CheckResult result = readCaseOutput("initialize", c.output, c.end);
        EXPECT_EQ(result.id, "initialize");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.reason.find(c.reason), 0u) << result.reason;
    }
}

TEST(RunProtocol, KeepsFiguresAndInfo) {
    const CheckResult result = readCaseOutput(
        "frames", "FIGURE OnFrameMove.median_us 3\nFIGURE OnRender.max_us 12.5\nINFO LED: steady green\nPASS\n",
        exited(0));
    EXPECT_EQ(result.status, Status::Pass);
    ASSERT_EQ(result.figures.size(), 2u);
    EXPECT_EQ(result.figures[0], (std::pair<std::string, double>("OnFrameMove.median_us", 3)));
    EXPECT_EQ(result.figures[1], (std::pair<std::string, double>("OnRender.max_us", 12.5)));
    EXPECT_EQ(result.info, std::vector<std::string>{"LED: steady green"});
}

}  // namespace

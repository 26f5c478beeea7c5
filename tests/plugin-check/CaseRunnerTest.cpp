// Running one case against a fake simulator that behaves well or badly: every run ends as the
// protocol says, and quickly, whatever the simulator does.

#include "CaseRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace varnel::check;

struct BehaviourCase {
    const char* mode;  // VARNEL_FAKE_SIMULATOR, see fake-simulator.sh
    Status status;
    const char* reason;
    double mostSeconds;  // the run may take
};

constexpr double kTimeout = 0.5, kGrace = 0.5;  // a deadline of 2.5 s

const BehaviourCase kBehaviours[] = {
    {"good", Status::Pass, "", 2},
    {"crlf", Status::Pass, "", 2},
    {"warn", Status::Warn, "writes SMC register 0x02 (power)", 2},
    {"fail", Status::Fail, "OnInitialize faulted", 2},
    {"garbage", Status::Fail, "the check did not finish (a line not in the protocol: '\\x01\\xFFgarbage')", 2},
    {"no-verdict", Status::Fail, "the check did not finish (no verdict line)", 2},
    {"two-verdicts", Status::Fail, "the check did not finish (two verdict lines)", 2},
    {"bad-figure", Status::Fail, "the check did not finish (a FIGURE line without", 2},
    {"early-exit", Status::Fail, "the check did not finish (no verdict line, and it exited with status 3)", 2},
    {"exit-after-verdict", Status::Fail, "the check did not finish (it exited with status 1 after its verdict)", 2},
    {"signal", Status::Fail, "the check did not finish (it was killed by signal 9)", 2},
    {"hang", Status::Fail, "the check did not finish (no end within the checker's deadline of 2.5 s", 4},
    {"flood", Status::Fail, "the check did not finish (it printed more than the checker reads", 4},
    {"leftover", Status::Pass, "", 4},
};

TEST(CaseRunner, EndsEveryBehaviourAsTheProtocolSaysAndQuickly) {
    CaseCommand command{"/bin/sh", VARNEL_TEST_FAKE_SIMULATOR, "plugin.dll", kTimeout, kGrace};
    EXPECT_DOUBLE_EQ(caseDeadlineSeconds(command), 2.5);
    for (const BehaviourCase& c : kBehaviours) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::setenv("VARNEL_FAKE_SIMULATOR", c.mode, 1), 0);
        const auto start = std::chrono::steady_clock::now();
        const CheckResult result = runCase(command, "initialize");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_EQ(result.reason.find(c.reason), 0u) << result.reason;
        EXPECT_LT(took.count(), c.mostSeconds);
    }
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
}

TEST(CaseRunner, PassesTheProtocolsCommandLine) {
    // The fake simulator exits 2 unless called as SIMULATOR --check-case ID --timeout S PLUGIN.
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    CaseCommand command{"/bin/sh", VARNEL_TEST_FAKE_SIMULATOR, "", kTimeout, kGrace};
    command.plugin = "plugin.dll";
    EXPECT_EQ(runCase(command, "frames").figures.size(), 2u);
}

TEST(CaseRunner, AMissingSimulatorDoesNotFinish) {
    CaseCommand command{"/bin/sh", "/nonexistent-simulator", "plugin.dll", kTimeout, kGrace};
    const CheckResult result = runCase(command, "factory");
    EXPECT_EQ(result.status, Status::Fail);
    EXPECT_EQ(result.reason.find("the check did not finish (no verdict line, and it exited with status"), 0u)
        << result.reason;
}

}  // namespace

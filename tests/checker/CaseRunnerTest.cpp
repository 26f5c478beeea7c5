// Running the cases in one process of a fake simulator that behaves well or badly: every run
// ends as the protocol says, and quickly, whatever the simulator does.

#include "CaseRunner.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace varnel::check;

// The cases asked for in every run: the fake simulator breaks the protocol in the first or the
// last of them, or in the process as a whole.
const std::vector<std::string> kIds = {"factory", "initialize", "frames"};

struct BehaviourCase {
    const char* mode;  // VARNEL_FAKE_SIMULATOR, see fake-simulator.sh
    // Each case's status and the start of its reason, in the order of kIds.
    std::vector<std::pair<Status, const char*>> results;
    double mostSeconds;  // the run may take: a hang stops at the deadline, with room for a busy machine
};

constexpr double kTimeout = 0.5, kGrace = 0.5;  // a deadline of 2.5 s

const char* const kNotFinished = "the check did not finish (";
const std::pair<Status, const char*> kPass = {Status::Pass, ""};

// The command of the cases against the plug-in "plugin.dll", with the test's timeout and grace.
CaseCommand FakeCommand(const char* runner, const char* simulator) {
    CaseCommand command;
    command.runner = runner;
    command.simulator = simulator;
    command.plugin = "plugin.dll";
    command.timeoutSeconds = kTimeout;
    command.graceSeconds = kGrace;
    return command;
}

std::vector<std::pair<Status, const char*>> Every(Status status, const char* reason) {
    return {kIds.size(), {status, reason}};
}

const BehaviourCase kBehaviours[] = {
    {"good", {kIds.size(), kPass}, 2},
    {"crlf", {kIds.size(), kPass}, 2},
    {"warn", Every(Status::Warn, "writes SMC register 0x02 (power)"), 2},
    {"fail", Every(Status::Fail, "OnInitialize faulted"), 2},
    {"garbage", Every(Status::Fail, "the check did not finish (a garbled record: '\\x01\\xFFgarbage')"), 2},
    {"unknown-case",
     Every(Status::Fail, "the check did not finish (a record of no case it was asked for: 'no-such-check')"), 2},
    {"no-verdict", {kPass, kPass, {Status::Fail, "the check did not finish (no verdict line)"}}, 2},
    {"missing-case", {{Status::Fail, "the check did not finish (no verdict line)"}, kPass, kPass}, 2},
    {"two-verdicts", {{Status::Fail, "the check did not finish (two verdict lines)"}, kPass, kPass}, 2},
    {"bad-figure", Every(Status::Fail, "the check did not finish (a garbled record: '{"), 2},
    {"no-end", Every(Status::Fail, "the check did not finish (no END line)"), 2},
    {"early-exit", Every(Status::Fail, "the check did not finish (no END line, and it exited with status 3)"), 2},
    {"exit-after-end", Every(Status::Fail, "the check did not finish (it exited with status 1 after END)"), 2},
    {"signal", Every(Status::Fail, "the check did not finish (it was killed by signal 9)"), 2},
    {"hang", Every(Status::Fail, "the check did not finish (no end within the checker's deadline of 2.5 s"), 12},
    {"hang-initialize", Every(Status::Fail, kNotFinished), 12},
    {"flood", Every(Status::Fail, "the check did not finish (it printed more than the checker reads"), 12},
    {"leftover", {kIds.size(), kPass}, 12},
};

TEST(CaseRunner, EndsEveryBehaviourAsTheProtocolSaysAndQuickly) {
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    EXPECT_DOUBLE_EQ(CasesDeadlineSeconds(command), 2.5);
    {
        // The checks made of a series of runs add their rounds, each allowed the timeout and the
        // worker's start: os-error-each 9, the fuzzer's 20 runs 5 and its shrinking 64.
        CaseCommand series = command;
        series.eachFailure = true;
        EXPECT_DOUBLE_EQ(CasesDeadlineSeconds(series), 2.5 + 9 * 5.5);
        series.fuzzRuns = 20;
        EXPECT_DOUBLE_EQ(CasesDeadlineSeconds(series), 2.5 + (9 + 5 + 64) * 5.5);
    }
    for (const BehaviourCase& c : kBehaviours) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::setenv("VARNEL_FAKE_SIMULATOR", c.mode, 1), 0);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<CheckResult> results = RunCases(command, kIds);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(results.size(), kIds.size());
        for (size_t i = 0; i < kIds.size(); ++i) {
            EXPECT_EQ(results[i].id, kIds[i]);
            EXPECT_EQ(results[i].status, c.results[i].first) << kIds[i] << ": " << results[i].reason;
            EXPECT_EQ(results[i].reason.find(c.results[i].second), 0u) << kIds[i] << ": " << results[i].reason;
        }
        EXPECT_LT(took.count(), c.mostSeconds);
    }
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
}

TEST(CaseRunner, PassesTheProtocolsCommandLineAndKeepsEachCasesLines) {
    // The fake simulator exits 2 unless called as SIMULATOR --check-cases IDS --timeout S PLUGIN.
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    const std::vector<CheckResult> results = RunCases(command, kIds);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].info, std::vector<std::string>{"LED: steady green"});
    EXPECT_EQ(results[2].figures.size(), 2u);
    EXPECT_TRUE(results[0].info.empty() && results[0].figures.empty());
}

TEST(CaseRunner, GivesEachCaseTheTimeToItsVerdict) {
    ::setenv("VARNEL_FAKE_SIMULATOR", "hang-initialize", 1);
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    const std::vector<CheckResult> results = RunCases(command, kIds);
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    ASSERT_EQ(results.size(), 3u);
    // Every verdict came at once, but the process did not end: each case has the whole time.
    for (const CheckResult& result : results) EXPECT_GE(result.durationMs, 2500) << result.id;
    ::setenv("VARNEL_FAKE_SIMULATOR", "good", 1);
    for (const CheckResult& result : RunCases(command, kIds)) {
        EXPECT_GT(result.durationMs, 0) << result.id;
        EXPECT_LT(result.durationMs, 2500) << result.id;
    }
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
}

// A case that fails in one round of several fails, saying which; the others pass.
TEST(CaseRunner, RepeatedCasesKeepTheirFirstFailure) {
    // A name of this process's own: another test run beside this one counts rounds of its own.
    const std::string rounds = ::testing::TempDir() + "fake-rounds-" + std::to_string(::getpid());
    std::remove(rounds.c_str());
    ::setenv("VARNEL_FAKE_SIMULATOR", "flaky", 1);
    ::setenv("VARNEL_FAKE_ROUNDS", rounds.c_str(), 1);
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    const std::vector<CheckResult> results = RunCasesRepeated(command, kIds, 3);
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    ::unsetenv("VARNEL_FAKE_ROUNDS");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, Status::Pass);
    EXPECT_EQ(results[1].status, Status::Fail);
    EXPECT_EQ(results[1].reason, "failed in 1 of 3 rounds (flaky; first in round 2): faulted");
    EXPECT_EQ(results[1].rounds, (std::vector<Status>{Status::Pass, Status::Fail, Status::Pass}));
    EXPECT_EQ(results[2].status, Status::Pass);
    std::remove(rounds.c_str());
}

// --repeat-until-fail: the rounds end with the first that fails, and the count is of those run.
TEST(CaseRunner, RepeatingUntilAFailureStopsAtIt) {
    const std::string rounds = ::testing::TempDir() + "fake-rounds-until";
    std::remove(rounds.c_str());
    ::setenv("VARNEL_FAKE_SIMULATOR", "flaky", 1);
    ::setenv("VARNEL_FAKE_ROUNDS", rounds.c_str(), 1);
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    const std::vector<CheckResult> results = RunCasesRepeated(command, kIds, 5, true);
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    ::unsetenv("VARNEL_FAKE_ROUNDS");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].reason, "failed in 1 of 2 rounds (flaky; first in round 2): faulted");
    EXPECT_EQ(results[0].rounds, (std::vector<Status>{Status::Pass, Status::Pass}));
    std::remove(rounds.c_str());
}

// A check that fails in every round is not flaky.
TEST(CaseRunner, AFailureInEveryRoundIsNotFlaky) {
    ::setenv("VARNEL_FAKE_SIMULATOR", "fail", 1);
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    const std::vector<CheckResult> results = RunCasesRepeated(command, kIds, 2);
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].reason,
              "failed in 2 of 2 rounds (first in round 1): OnInitialize faulted (access violation reading 0x00000000)");
}

TEST(CaseRunner, PassesTheMemoryLimitOnlyWhenGiven) {
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    CaseCommand command = FakeCommand("/bin/sh", VARNEL_TEST_FAKE_SIMULATOR);
    command.memoryLimit = "0";
    const std::vector<CheckResult> results = RunCases(command, kIds);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].status, Status::Pass) << results[1].reason;
    EXPECT_EQ(results[1].info, (std::vector<std::string>{"LED: steady green", "memory limit 0"}));
}

TEST(CaseRunner, RunsARunnerThatAnswersItselfWithTheSameCommandLine) {
    // As the console engine is run: no simulator, the runner is the program that answers.
    ::unsetenv("VARNEL_FAKE_SIMULATOR");
    CaseCommand command = FakeCommand(VARNEL_TEST_FAKE_SIMULATOR, "");
    const std::vector<CheckResult> results = RunCases(command, kIds);
    ASSERT_EQ(results.size(), 3u);
    for (const CheckResult& result : results) EXPECT_EQ(result.status, Status::Pass) << result.reason;
    EXPECT_EQ(results[1].info, std::vector<std::string>{"LED: steady green"});
}

TEST(CaseRunner, StartsNothingForNoCase) {
    CaseCommand command = FakeCommand("/nonexistent-runner", VARNEL_TEST_FAKE_SIMULATOR);
    EXPECT_TRUE(RunCases(command, {}).empty());
}

TEST(CaseRunner, AMissingSimulatorDoesNotFinish) {
    CaseCommand command = FakeCommand("/bin/sh", "/nonexistent-simulator");
    for (const CheckResult& result : RunCases(command, kIds)) {
        EXPECT_EQ(result.status, Status::Fail);
        EXPECT_EQ(result.reason.find("the check did not finish (no END line, and it exited with status"), 0u)
            << result.reason;
    }
}

}  // namespace

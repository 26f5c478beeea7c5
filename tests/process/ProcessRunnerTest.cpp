// The process runner against children that misbehave: each ends by its deadline or its own end,
// whatever it or what it started does with its output, and leaves nothing running behind it. The
// deadlines are short and the misbehaviour long (600 s), so that no verdict depends on the load.

#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace varnel::process;
using Kind = ProcessEnd::Kind;

constexpr double kShortDeadline = 0.5;
constexpr double kMostSeconds = 60;  // far below the children's 600 s, far above any load

Finished RunShell(const std::string& script, Limits limits) {
    ProcessRunner runner;
    runner.Exec({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, limits);
    Finished finished;
    EXPECT_TRUE(runner.Wait(&finished));
    Finished none;
    EXPECT_FALSE(runner.Wait(&none)) << "one child, one end";
    return finished;
}

// Whether the process is gone (or only a zombie that nobody here reaps).
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

pid_t FirstNumber(const std::string& output) { return static_cast<pid_t>(std::atol(output.c_str())); }

TEST(ProcessRunner, GathersTheWholeOutputAndTheExitStatus) {
    const Finished finished = RunShell("head -c 1000000 /dev/zero | tr '\\0' a; exit 3", {});
    EXPECT_EQ(finished.end.kind, Kind::Exited);
    EXPECT_EQ(finished.end.code, 3);
    EXPECT_EQ(finished.output, std::string(1000000, 'a'));
}

TEST(ProcessRunner, TheDeadlineKillsTheWholeProcessGroup) {
    Limits limits;
    limits.deadlineSeconds = kShortDeadline;
    const Clock::time_point start = Clock::now();
    const Finished finished = RunShell("sleep 600 & echo $!; wait", limits);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(finished.end.kind, Kind::DeadlinePassed);
    const pid_t grandchild = FirstNumber(finished.output);
    ASSERT_GT(grandchild, 0) << finished.output;
    for (int look = 0; look < 1000 && !Gone(grandchild); ++look) ::usleep(10000);
    EXPECT_TRUE(Gone(grandchild)) << "the child's own child was killed with its group";
}

TEST(ProcessRunner, TooMuchOutputEndsTheChild) {
    Limits limits;
    limits.mostOutputBytes = 1000;
    const Finished finished = RunShell("while :; do echo aaaaaaaaaaaaaaaaaaaaaaaa; done", limits);
    EXPECT_EQ(finished.end.kind, Kind::OutputTooLong);
    EXPECT_EQ(finished.output.size(), 1000u);
}

// A closed output is not an end: the child is waited for, up to its deadline.
TEST(ProcessRunner, AChildThatClosesItsOutputIsWaitedForUpToTheDeadline) {
    Limits limits;
    limits.deadlineSeconds = kShortDeadline;
    EXPECT_EQ(RunShell("echo early; exec >&-; sleep 600", limits).end.kind, Kind::DeadlinePassed);
    limits.deadlineSeconds = kMostSeconds;
    const Finished ended = RunShell("echo early; exec >&-; sleep 0.2; exit 4", limits);
    EXPECT_EQ(ended.end.kind, Kind::Exited);
    EXPECT_EQ(ended.end.code, 4);
    EXPECT_EQ(ended.output, "early\n");
}

// A process the child started in a session of its own, out of the group's reach, keeps the output
// open: the child's own end and output stand, and the runner does not wait for the deadline.
TEST(ProcessRunner, AGrandchildHoldingTheOutputDoesNotHoldTheRunner) {
    Limits limits;
    limits.deadlineSeconds = 600;
    limits.drainAfter = std::chrono::milliseconds(200);
    const Clock::time_point start = Clock::now();
    const Finished finished = RunShell("setsid sleep 600 & echo $!; echo done", limits);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(finished.end.kind, Kind::Exited);
    EXPECT_EQ(finished.end.code, 0);
    EXPECT_NE(finished.output.find("done\n"), std::string::npos);
    const pid_t left = FirstNumber(finished.output);
    if (left > 0) ::kill(left, SIGKILL);
}

// A stop signal to the process that runs the children kills them, with their groups.
TEST(ProcessRunner, AStopSignalToTheParentKillsItsChildren) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        ::close(report[0]);
        StopChildrenOnSignals();
        ProcessRunner runner;
        const std::string script = "sleep 600 & echo $!; wait";
        runner.Exec({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, Limits{});
        Finished unused;
        // Hands the grandchild's number on as it arrives, then waits for the signal.
        runner.Wait(&unused, [&](size_t, std::string_view piece) {
            if (::write(report[1], piece.data(), piece.size()) < 0) ::_exit(2);
        });
        ::_exit(3);
    }
    ::close(report[1]);
    std::string number;
    char c = 0;
    while (::read(report[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(report[0]);
    const pid_t grandchild = FirstNumber(number);
    ASSERT_GT(grandchild, 0) << number;
    ::kill(parent, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    for (int look = 0; look < 1000 && !Gone(grandchild); ++look) ::usleep(10000);
    EXPECT_TRUE(Gone(grandchild));
}

TEST(ProcessRunner, AForkedBodyGivesItsTextOrFailsWhenItThrows) {
    ProcessRunner runner;
    runner.Fork([] { return std::string("computed\n"); }, {});
    runner.Fork([]() -> std::string { throw 1; }, {});
    bool seen[2] = {false, false};
    Finished finished;
    while (runner.Wait(&finished)) {
        ASSERT_LT(finished.number, 2u);
        seen[finished.number] = true;
        EXPECT_EQ(finished.end.kind, Kind::Exited);
        EXPECT_EQ(finished.end.code, finished.number == 0 ? 0 : 1);
        EXPECT_EQ(finished.output, finished.number == 0 ? "computed\n" : "");
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(ProcessRunner, AProgramThatCannotStartEndsWithStatus127) {
    const Finished finished = RunShell("exec /no/such/program", {});
    EXPECT_EQ(finished.end.kind, Kind::Exited);
    EXPECT_EQ(finished.end.code, 127);
}

}  // namespace

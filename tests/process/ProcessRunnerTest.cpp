// The process runner against children that misbehave: each ends by its deadline or its own end,
// whatever it or what it started does with its output, and leaves nothing running behind it. The
// deadlines are short and the misbehaviour long (600 s), so that no verdict depends on the load.

#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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

// Runs `body` in a fork of this test, the parent of the runner's children there, which tells the
// test what it must through the descriptor it is given: the fork's number (or -1), and the test's
// end of that pipe in *told.
pid_t InParent(int* told, const std::function<void(int report)>& body) {
    int report[2];
    if (::pipe(report) != 0) return -1;
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(report[0]);
        body(report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    *told = report[0];
    return parent;
}

// A stop signal to the process that runs the children kills them, with their groups.
TEST(ProcessRunner, AStopSignalToTheParentKillsItsChildren) {
    int told = -1;
    const pid_t parent = InParent(&told, [](int out) {
        StopChildrenOnSignals();
        ProcessRunner runner;
        const std::string script = "sleep 600 & echo $!; wait";
        runner.Exec({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, Limits{});
        Finished unused;
        // Hands the grandchild's number on as it arrives, then waits for the signal.
        runner.Wait(&unused, [&](size_t, std::string_view piece) {
            if (::write(out, piece.data(), piece.size()) < 0) ::_exit(2);
        });
        ::_exit(3);
    });
    ASSERT_GT(parent, 0);
    std::string number;
    char c = 0;
    while (::read(told, &c, 1) == 1 && c != '\n') number += c;
    ::close(told);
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
    EXPECT_EQ(finished.startError, 0) << "the shell started; the status is its own";
    // The runner's own exec: its errno is told, and a program's own 127 is not taken for one.
    ProcessRunner runner;
    runner.Exec({"/no/such/program"}, {}, {});
    runner.Exec({"/bin/sh", "-c", "exit 127"}, {}, {});
    Finished ended[2];
    for (int k = 0; k < 2; ++k) {
        Finished one;
        ASSERT_TRUE(runner.Wait(&one));
        ASSERT_LT(one.number, 2u);
        ended[one.number] = one;
    }
    EXPECT_EQ(ended[0].end.code, 127);
    EXPECT_EQ(ended[0].startError, ENOENT);
    EXPECT_EQ(ended[1].end.code, 127);
    EXPECT_EQ(ended[1].startError, 0);
}

// A temporary file of no name, for a child's stream.
int AnonymousFile(const std::string& text = "") {
    char name[] = "/tmp/varnel-process-test.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return fd;
    ::unlink(name);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string FileText(int fd) {
    std::string text;
    char chunk[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    return text;
}

// Each stream where it was given, whatever the numbers: the errors to what is this process's
// standard output must not land in the child's output pipe, which takes that number in the child.
TEST(ProcessRunner, StreamsGoWhereTheyAreGiven) {
    const int input = AnonymousFile("hello\n");
    const int ownOutput = AnonymousFile();
    ASSERT_GE(input, 0);
    ASSERT_GE(ownOutput, 0);
    std::fflush(stdout);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(ownOutput, STDOUT_FILENO);
    Streams streams;
    streams.input = input;
    streams.output = kPipe;
    streams.errors = STDOUT_FILENO;
    ProcessRunner runner;
    runner.Exec({"/bin/sh", "-c", "read line; echo \"out:$line\"; echo \"err:$line\" >&2"}, {}, {}, streams);
    Finished finished;
    const bool waited = runner.Wait(&finished);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ASSERT_TRUE(waited);
    EXPECT_EQ(finished.end.code, 0);
    EXPECT_EQ(finished.output, "out:hello\n");
    EXPECT_EQ(FileText(ownOutput), "err:hello\n");

    // Both piped, the output given as it arrives and not kept; a variable set over this process's.
    ::setenv("VARNEL_PROCESS_TEST_KEPT", "kept", 1);
    ::setenv("VARNEL_PROCESS_TEST_SET", "old", 1);
    streams = {kNull, kPipe, kPipe, false};
    runner.Exec({"/bin/sh", "-c", "echo $VARNEL_PROCESS_TEST_KEPT $VARNEL_PROCESS_TEST_SET; echo oops >&2; exit 6"},
                EnvironmentWith({"VARNEL_PROCESS_TEST_SET=new"}), {}, streams);
    std::string output, errors;
    ASSERT_TRUE(runner.Wait(
        &finished, [&](size_t, std::string_view piece) { output.append(piece); },
        [&](size_t, std::string_view piece) { errors.append(piece); }));
    EXPECT_EQ(finished.end.code, 6);
    EXPECT_EQ(finished.output, "");
    EXPECT_EQ(output, "kept new\n");
    EXPECT_EQ(errors, "oops\n");
    EXPECT_EQ(EnvironmentWith({"VARNEL_PROCESS_TEST_NO_SETTING"}), EnvironmentWith({})) << "no NAME=: nothing set";
    ::close(input);
    ::close(ownOutput);
}

// With no time to drain, the child's end is its end: all it wrote before it exited is read, and a
// process it left behind, holding both pipes open, neither holds the runner nor (in this
// process's group) is killed by it.
TEST(ProcessRunner, AChildsEndIsItsEndWithoutDrainTime) {
    char pidFile[] = "/tmp/varnel-process-test.XXXXXX";
    const int made = ::mkstemp(pidFile);
    ASSERT_GE(made, 0);
    ::close(made);
    Limits limits;
    limits.deadlineSeconds = 600;
    limits.drainAfter = std::chrono::milliseconds(0);
    limits.ownGroup = false;
    Streams streams;
    streams.errors = kPipe;
    // What it writes fits in the pipes, so that it has ended with all of it unread there.
    const std::string script = std::string("sleep 600 & echo $! >&2; head -c 60000 /dev/zero | tr '\\0' a; ") +
                               "head -c 60000 /dev/zero | tr '\\0' b >&2; echo $$ $! >" + pidFile + ".new; mv " +
                               pidFile + ".new " + pidFile;
    const Clock::time_point start = Clock::now();
    ProcessRunner runner;
    runner.Exec({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, limits, streams);
    pid_t child = 0, left = 0;
    for (int look = 0; look < 6000 && (child <= 0 || !Gone(child)); ++look) {
        ::usleep(10000);
        std::ifstream(pidFile) >> child >> left;
    }
    ::unlink(pidFile);
    ASSERT_GT(left, 0);
    std::string errors;
    Finished finished;
    ASSERT_TRUE(runner.Wait(&finished, nullptr, [&](size_t, std::string_view piece) { errors.append(piece); }));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kMostSeconds);
    EXPECT_EQ(finished.end.kind, Kind::Exited);
    EXPECT_TRUE(finished.output == std::string(60000, 'a')) << finished.output.size() << " bytes";
    EXPECT_TRUE(errors == std::to_string(left) + "\n" + std::string(60000, 'b')) << errors.size() << " bytes";
    EXPECT_FALSE(Gone(left)) << "nothing but the child is the runner's to kill";
    ::kill(left, SIGKILL);
}

// A stop signal forwarded: the child gets its stop signal and ends as it will, or, when it does not
// end, SIGKILL once its grace has passed; the parent lives on and tells which signal stopped it.
TEST(ProcessRunner, AForwardedStopSignalStopsTheChildThenKillsItAfterItsGrace) {
    struct Case {
        const char* script;
        Kind kind;
        int code;
    };
    const Case cases[] = {
        {"trap 'echo stopping; exit 5' TERM; sleep 600 & echo ready; wait", Kind::Exited, 5},
        {"trap '' TERM; echo ready; sleep 600", Kind::Signalled, SIGKILL},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.script);
        int told = -1;
        const pid_t parent = InParent(&told, [&one](int out) {
            ForwardStopSignals();
            Limits limits;
            limits.stopWith = SIGTERM;
            limits.stopGrace = std::chrono::milliseconds(200);
            ProcessRunner runner;
            runner.Exec({"/bin/sh", "-c", one.script}, {"PATH=/usr/bin:/bin"}, limits);
            Finished finished;
            // Tells the test once the first line has come: the child is ready for the signal.
            bool ready = false;
            runner.Wait(&finished, [&](size_t, std::string_view piece) {
                if (ready || piece.find('\n') == std::string_view::npos) return;
                if (::write(out, "\n", 1) != 1) ::_exit(2);
                ready = true;
            });
            std::ostringstream line;
            line << static_cast<int>(finished.end.kind) << ' ' << finished.end.code << ' ' << finished.stoppedBy << ' '
                 << StopSignalCaught() << ' ' << (finished.output.find("stopping") != std::string::npos) << '\n';
            const std::string text = line.str();
            if (::write(out, text.data(), text.size()) < 0) ::_exit(2);
        });
        ASSERT_GT(parent, 0);
        char c = 0;
        ASSERT_EQ(::read(told, &c, 1), 1);
        ::kill(parent, SIGTERM);
        std::string text;
        while (::read(told, &c, 1) == 1) text += c;
        ::close(told);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ostringstream expected;
        expected << static_cast<int>(one.kind) << ' ' << one.code << ' ' << SIGTERM << ' ' << SIGTERM << ' '
                 << (one.kind == Kind::Exited) << '\n';
        EXPECT_EQ(text, expected.str());
    }
}

}  // namespace

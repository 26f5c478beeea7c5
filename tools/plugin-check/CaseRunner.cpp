#include "CaseRunner.h"

#include "RunProtocol.h"
#include "WindowsName.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace varnel::check {
namespace {

using Clock = std::chrono::steady_clock;

// The process group of the cases that are running, for the signal handler; 0 when none is.
volatile sig_atomic_t g_runningGroup = 0;

void OnStopSignal(int signal) {
    // The varnel-host script that started the checker says what happened; nothing to print here.
    if (g_runningGroup > 0) ::kill(-static_cast<pid_t>(g_runningGroup), SIGKILL);
    ::_exit(128 + signal);
}

// How long the output may stay open once the runner itself has exited.
constexpr std::chrono::milliseconds kDrainAfterExit{2000};
constexpr size_t kReadChunk = 4096;

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

[[noreturn]] void ExecCases(const CaseCommand& command, const std::string& plugin, const std::string& ids, int out) {
    ::setpgid(0, 0);
    if (plugin != command.plugin) ::setenv("VARNEL_HOST_SHOWN_AS", command.plugin.c_str(), 1);
    // Standard error goes nowhere: the verdict is on standard output, and a server the runner
    // starts (Wine's) would otherwise hold a pipe open long after the cases have ended.
    const int input = ::open("/dev/null", O_RDONLY);
    const int errors = ::open("/dev/null", O_WRONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (errors >= 0) ::dup2(errors, STDERR_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const std::string timeout = FormatSeconds(command.timeoutSeconds);
    std::vector<const char*> argv = {command.runner.c_str()};
    if (!command.simulator.empty()) argv.push_back(command.simulator.c_str());
    for (const char* argument : {"--check-cases", ids.c_str(), "--timeout", timeout.c_str(), plugin.c_str()})
        argv.push_back(argument);
    argv.push_back(nullptr);
    ::execv(command.runner.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
}

}  // namespace

void StopCasesOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

double CasesDeadlineSeconds(const CaseCommand& command) {
    return 4 * command.timeoutSeconds + command.graceSeconds;
}

std::vector<CheckResult> RunCases(const CaseCommand& command, const std::vector<std::string>& ids) {
    if (ids.empty()) return {};
    std::string idList;
    for (const std::string& id : ids) idList += (idList.empty() ? "" : ",") + id;
    // The simulator opens the file under a name Windows can spell.
    const SpellableLink link(command.plugin);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return CasesNotFinished(ids, "no pipe");
    // The stop signals wait until the signal handler knows the new group, so that none can end
    // the checker between the fork and that moment and leave the cases running.
    sigset_t stops, previous;
    ::sigemptyset(&stops);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaddset(&stops, signal);
    ::sigprocmask(SIG_BLOCK, &stops, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ExecCases(command, link.Path(), idList, out[1]);
    }
    ::close(out[1]);
    if (child < 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::close(out[0]);
        return CasesNotFinished(ids, "the runner could not be started");
    }
    ::setpgid(child, child);  // also here, so that the group exists before any kill below
    g_runningGroup = child;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);

    const double deadlineSeconds = CasesDeadlineSeconds(command);
    const size_t mostOutputBytes = kMostOutputBytesPerCase * ids.size();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
    std::string output;
    CasesEnd end;
    bool exited = false, killed = false;
    int waitStatus = 0;
    Clock::time_point drainUntil = Clock::time_point::max();
    pollfd pipe = {out[0], POLLIN, 0};
    char buffer[kReadChunk];

    auto killGroup = [&] {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);  // in case it left its group
        killed = true;
    };

    while (pipe.fd >= 0 || !exited) {
        if (!exited && ::waitpid(child, &waitStatus, WNOHANG) == child) {
            exited = true;
            drainUntil = Clock::now() + kDrainAfterExit;
        }
        const Clock::time_point now = Clock::now();
        if (!killed && now >= deadline) {
            end.kind = CasesEnd::Kind::DeadlinePassed;
            end.deadlineSeconds = deadlineSeconds;
            killGroup();
        }
        if (!killed && exited && now >= drainUntil) killGroup();  // a leftover holds the output open
        if (killed) break;
        if (pipe.fd < 0) {
            // The output is closed; wait for the runner, polling so that the deadline still holds.
            ::poll(nullptr, 0, 10);
            continue;
        }
        const Clock::time_point wake = std::min(deadline, exited ? drainUntil : now + std::chrono::milliseconds(50));
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
        if (::poll(&pipe, 1, waitMs) < 0 && errno != EINTR) {
            killGroup();  // Nothing more can be read: end the cases rather than wait for them.
            break;
        }
        if (!(pipe.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::read(pipe.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(pipe.fd);
            pipe.fd = -1;
            continue;
        }
        output.append(buffer, static_cast<size_t>(got));
        if (output.size() > mostOutputBytes) {
            end.kind = CasesEnd::Kind::OutputTooLong;
            killGroup();
        }
    }
    if (pipe.fd >= 0) ::close(pipe.fd);
    if (!exited) ::waitpid(child, &waitStatus, 0);  // killed above, so this returns at once
    g_runningGroup = 0;

    if (end.kind == CasesEnd::Kind::Exited) {
        // Also when killed only because a leftover process kept the output open: the runner
        // itself ended, so its status and output stand.
        if (WIFSIGNALED(waitStatus)) {
            end.kind = CasesEnd::Kind::Signalled;
            end.code = WTERMSIG(waitStatus);
        } else {
            end.code = WEXITSTATUS(waitStatus);
        }
    }
    return ReadCasesOutput(ids, output, end);
}

}  // namespace varnel::check

#include "CaseRunner.h"

#include "RunProtocol.h"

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

// How long the output may stay open once the runner itself has exited.
constexpr std::chrono::milliseconds kDrainAfterExit{2000};
constexpr size_t kReadChunk = 4096;

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

[[noreturn]] void execCase(const CaseCommand& command, const std::string& id, int out, int err) {
    ::setpgid(0, 0);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    const std::string timeout = formatSeconds(command.timeoutSeconds);
    std::vector<const char*> argv = {command.runner.c_str(), command.simulator.c_str(), "--check-case",
                                     id.c_str(), "--timeout", timeout.c_str(), command.plugin.c_str(),
                                     nullptr};
    ::execv(command.runner.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
}

}  // namespace

double caseDeadlineSeconds(const CaseCommand& command) {
    return 4 * command.timeoutSeconds + command.graceSeconds;
}

CheckResult runCase(const CaseCommand& command, const std::string& id) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return CheckResult::fail(id, "the check did not finish (no pipe)");
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return CheckResult::fail(id, "the check did not finish (no pipe)");
    }
    const pid_t child = ::fork();
    if (child == 0) execCase(command, id, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return CheckResult::fail(id, "the check did not finish (the runner could not be started)");
    }
    ::setpgid(child, child);  // also here, so that the group exists before any kill below

    const double deadlineSeconds = caseDeadlineSeconds(command);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
    std::string output;
    CaseEnd end;
    bool exited = false, killed = false;
    int waitStatus = 0;
    Clock::time_point drainUntil = Clock::time_point::max();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    char buffer[kReadChunk];

    auto killGroup = [&] {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);  // in case it left its group
        killed = true;
    };

    while (fds[0].fd >= 0 || fds[1].fd >= 0 || !exited) {
        if (!exited && ::waitpid(child, &waitStatus, WNOHANG) == child) {
            exited = true;
            drainUntil = Clock::now() + kDrainAfterExit;
        }
        const Clock::time_point now = Clock::now();
        if (!killed && now >= deadline) {
            end.kind = CaseEnd::Kind::DeadlinePassed;
            end.deadlineSeconds = deadlineSeconds;
            killGroup();
        }
        if (!killed && exited && now >= drainUntil) killGroup();  // a leftover holds the output open
        if (killed) {
            if (!exited && ::waitpid(child, &waitStatus, 0) == child) exited = true;
            break;
        }
        if (fds[0].fd < 0 && fds[1].fd < 0) {
            // The output is closed; wait for the runner, polling so that the deadline still holds.
            ::poll(nullptr, 0, 10);
            continue;
        }
        const Clock::time_point wake = std::min(deadline, exited ? drainUntil : now + std::chrono::milliseconds(50));
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
        if (::poll(fds, 2, waitMs) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                ::close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            if (i == 0) {
                output.append(buffer, static_cast<size_t>(got));
                if (output.size() > kMostOutputBytes && end.kind == CaseEnd::Kind::Exited) {
                    end.kind = CaseEnd::Kind::OutputTooLong;
                    killGroup();
                }
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (!exited) ::waitpid(child, &waitStatus, 0);

    if (end.kind == CaseEnd::Kind::Exited) {
        if (WIFSIGNALED(waitStatus)) {
            end.kind = CaseEnd::Kind::Signalled;
            end.code = WTERMSIG(waitStatus);
        } else {
            end.code = WEXITSTATUS(waitStatus);
        }
        // Killed only because a leftover process kept the output open: the runner itself ended,
        // so its status and output stand.
    }
    return readCaseOutput(id, output, end);
}

}  // namespace varnel::check

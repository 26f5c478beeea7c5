#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace varnel::process {
namespace {

// What the stop signals kill: for each running child, the argument of kill(2) that reaches it
// (its group's number negated, or its own); 0 where a slot is free.
constexpr size_t kMostRunningChildren = 1024;
std::atomic<pid_t> g_running[kMostRunningChildren];
void (*g_beforeStopExit)(int signal) = nullptr;
const int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

constexpr size_t kReadChunk = 4096;
// How often Wait looks at a child whose output is closed but which has not exited yet.
constexpr std::chrono::milliseconds kExitLook{10};
constexpr int kBodyThrew = 1;

void OnStopSignal(int signal) {
    for (std::atomic<pid_t>& running : g_running) {
        const pid_t target = running.load();
        if (target != 0) ::kill(target, SIGKILL);
    }
    if (g_beforeStopExit != nullptr) g_beforeStopExit(signal);
    ::_exit(128 + signal);
}

// The stop signals wait while a child is started, so that none ends this process between the
// fork and the moment the table knows the child.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        ::sigemptyset(&stops);
        for (int signal : kStopSignals) ::sigaddset(&stops, signal);
        ::pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsHeld() { Release(); }
    void Release() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        held_ = false;
    }

private:
    sigset_t previous_;
    bool held_ = true;
};

size_t Register(pid_t target) {
    for (size_t i = 0; i < kMostRunningChildren; ++i) {
        pid_t free = 0;
        if (g_running[i].compare_exchange_strong(free, target)) return i;
    }
    return static_cast<size_t>(-1);
}

void WriteAll(int out, const std::string& text) {
    for (size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(out, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) ::_exit(kBodyThrew);
        written += static_cast<size_t>(count);
    }
}

}  // namespace

void StopChildrenOnSignals(void (*beforeExit)(int signal)) {
    g_beforeStopExit = beforeExit;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

ProcessRunner::~ProcessRunner() {
    for (Child& child : children_) {
        if (child.finished || child.pid <= 0) continue;
        Kill(child);
        Finish(child);
    }
}

size_t ProcessRunner::Start(const Limits& limits, const std::function<void(int out)>& inChild) {
    Child child;
    child.limits = limits;
    child.started = Clock::now();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        child.finished = true;
        child.end.kind = ProcessEnd::Kind::NotStarted;
        children_.push_back(std::move(child));
        return children_.size() - 1;
    }
    StopSignalsHeld held;
    child.pid = ::fork();
    if (child.pid == 0) {
        // The child takes the default action on the stop signals, not this process's handler.
        for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
        held.Release();
        if (limits.ownGroup) ::setpgid(0, 0);
        ::close(pipe[0]);
        inChild(pipe[1]);
        ::_exit(127);  // not reached: inChild ends the child
    }
    ::close(pipe[1]);
    if (child.pid < 0) {
        ::close(pipe[0]);
        child.finished = true;
        child.end.kind = ProcessEnd::Kind::NotStarted;
    } else {
        if (limits.ownGroup) ::setpgid(child.pid, child.pid);  // also here: the group exists before any kill
        child.output = pipe[0];
        child.slot = Register(limits.ownGroup ? -child.pid : child.pid);
    }
    children_.push_back(std::move(child));
    return children_.size() - 1;
}

size_t ProcessRunner::Exec(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const Limits& limits) {
    // Made before the fork: the child of a process with several threads may only call what is
    // safe there.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    return Start(limits, [&](int out) {
        const int input = ::open("/dev/null", O_RDONLY);
        const int errors = ::open("/dev/null", O_WRONLY);
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        if (errors >= 0) ::dup2(errors, STDERR_FILENO);
        ::dup2(out, STDOUT_FILENO);
        if (!argv.empty()) ::execve(arguments[0], arguments.data(), variables.data());
        ::_exit(127);
    });
}

size_t ProcessRunner::Fork(const std::function<std::string()>& body, const Limits& limits) {
    return Start(limits, [&body](int out) {
        try {
            WriteAll(out, body());
        } catch (...) {
            ::_exit(kBodyThrew);  // never back into the parent's code
        }
        ::_exit(0);
    });
}

void ProcessRunner::Kill(Child& child) {
    if (child.limits.ownGroup) ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);  // also one that left its group
    child.killed = true;
}

void ProcessRunner::Finish(Child& child) {
    if (child.output >= 0) ::close(child.output);
    child.output = -1;
    if (!child.exited) {
        // Only after a kill, or once it has exited: this returns at once.
        while (::waitpid(child.pid, &child.waitStatus, 0) < 0 && errno == EINTR) {
        }
        child.exited = true;
    }
    if (child.slot < kMostRunningChildren) g_running[child.slot].store(0);
    child.slot = static_cast<size_t>(-1);
    child.finished = true;
    if (child.end.kind != ProcessEnd::Kind::Exited) return;  // the deadline or the output ended it
    if (WIFSIGNALED(child.waitStatus)) {
        child.end.kind = ProcessEnd::Kind::Signalled;
        child.end.code = WTERMSIG(child.waitStatus);
    } else {
        child.end.code = WEXITSTATUS(child.waitStatus);
    }
}

bool ProcessRunner::ReadFrom(size_t number, const OnOutput& onOutput) {
    Child& child = children_[number];
    char buffer[kReadChunk];
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
        ::close(child.output);
        child.output = -1;
        return false;
    }
    const size_t room = child.limits.mostOutputBytes - std::min(child.limits.mostOutputBytes, child.text.size());
    child.text.append(buffer, std::min(room, static_cast<size_t>(got)));
    if (onOutput) onOutput(number, std::string_view(buffer, std::min(room, static_cast<size_t>(got))));
    if (static_cast<size_t>(got) > room && !child.killed) {
        child.end.kind = ProcessEnd::Kind::OutputTooLong;
        Kill(child);
    }
    return true;
}

bool ProcessRunner::Wait(Finished* finished, const OnOutput& onOutput) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = Clock::time_point::max();
        std::vector<pollfd> open;
        std::vector<size_t> numbers;
        bool anyLeft = false;
        for (size_t i = 0; i < children_.size(); ++i) {
            Child& child = children_[i];
            if (child.finished) {
                if (child.end.kind == ProcessEnd::Kind::NotStarted && child.pid != -2) {
                    child.pid = -2;  // given once
                    *finished = {i, child.end, {}, 0};
                    return true;
                }
                continue;
            }
            anyLeft = true;
            if (!child.exited && ::waitpid(child.pid, &child.waitStatus, WNOHANG) == child.pid) {
                child.exited = true;
                child.drainUntil = now + child.limits.drainAfter;
            }
            const Clock::time_point deadline =
                child.limits.deadlineSeconds > 0
                    ? child.started + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(child.limits.deadlineSeconds))
                    : Clock::time_point::max();
            if (!child.killed && now >= deadline) {
                child.end.kind = ProcessEnd::Kind::DeadlinePassed;
                Kill(child);
            }
            // Something it started still holds the output open: the child itself has ended.
            if (!child.killed && child.exited && now >= child.drainUntil) Kill(child);
            if (child.killed || (child.exited && child.output < 0)) {
                Finish(child);
                *finished = {i, child.end, std::move(child.text),
                             std::chrono::duration<double, std::milli>(Clock::now() - child.started).count()};
                return true;
            }
            wake = std::min({wake, deadline, child.drainUntil});
            if (child.output >= 0) {
                open.push_back({child.output, POLLIN, 0});
                numbers.push_back(i);
            } else {
                wake = std::min(wake, now + kExitLook);  // its output is closed: look for its end
            }
        }
        if (!anyLeft) return false;
        // Not longer than a moment either, so that a child's end is seen soon after it came.
        wake = std::min(wake, now + std::chrono::milliseconds(50));
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
        if (::poll(open.data(), open.size(), waitMs) < 0) continue;  // EINTR: look again
        for (size_t k = 0; k < open.size(); ++k) {
            if (open[k].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(numbers[k], onOutput);
        }
    }
}

}  // namespace varnel::process

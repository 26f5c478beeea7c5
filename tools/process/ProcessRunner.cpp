#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

extern char** environ;

namespace varnel::process {
namespace {

// What the stop signals kill: for each running child, the argument of kill(2) that reaches it
// (its group's number negated, or its own); 0 where a slot is free.
constexpr size_t kMostRunningChildren = 1024;
std::atomic<pid_t> g_running[kMostRunningChildren];
void (*g_beforeStopExit)(int signal) = nullptr;
const int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};
volatile sig_atomic_t g_stopCaught = 0;  // under ForwardStopSignals

constexpr size_t kReadChunk = 4096;
// How often Wait looks at a child whose output is closed but which has not exited yet, where the
// kernel gives no descriptor that a child's end makes readable (a pidfd, Linux 5.3 and later).
constexpr std::chrono::milliseconds kExitLook{10};

// A descriptor that becomes readable when the process pid ends, or -1.
int ExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}
// The longest Wait sleeps at a time: a stop signal caught just before it began to wait interrupts
// no wait, and is passed on at the next look (as is the end of a child without a pidfd).
constexpr std::chrono::milliseconds kStopLook{50};
constexpr int kBodyThrew = 1;
// In Wait's list of descriptors, the mark of a child's exit descriptor (it is read by waitpid).
constexpr size_t kExitWatch = static_cast<size_t>(-1);

void OnStopSignal(int signal) {
    for (std::atomic<pid_t>& running : g_running) {
        const pid_t target = running.load();
        if (target != 0) ::kill(target, SIGKILL);
    }
    if (g_beforeStopExit != nullptr) g_beforeStopExit(signal);
    ::_exit(128 + signal);
}

void OnForwardedStopSignal(int signal) {
    if (g_stopCaught == 0) g_stopCaught = signal;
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

void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// In the child: makes `from` (a descriptor, kInherit or kNull) standard stream `to`.
void Become(int from, int to) {
    if (from == kNull) from = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (from >= 0) ::dup2(from, to);
}

// In the child: a copy of `fd` above the standard streams, so that making one stream cannot
// replace the descriptor another is to become.
int Lifted(int fd) { return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd; }

}  // namespace

void ForwardStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnForwardedStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

int StopSignalCaught() { return g_stopCaught; }

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        if (equals == std::string::npos) continue;  // no setting
        const std::string name = setting.substr(0, equals + 1);
        const auto same = std::find_if(variables.begin(), variables.end(),
                                       [&name](const std::string& variable) { return variable.rfind(name, 0) == 0; });
        if (same != variables.end()) *same = setting;
        else variables.push_back(setting);
    }
    return variables;
}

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

size_t ProcessRunner::Start(const Limits& limits, const Streams& streams,
                            const std::function<void(int out, int errors)>& inChild) {
    Child child;
    child.limits = limits;
    child.keepOutput = streams.keepOutput;
    child.started = Clock::now();
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    const auto notStarted = [&] {
        child.startError = errno;
        for (int* pipe : {output, errors}) {
            Close(pipe[0]);
            Close(pipe[1]);
        }
        child.finished = true;
        child.end.kind = ProcessEnd::Kind::NotStarted;
        children_.push_back(std::move(child));
        return children_.size() - 1;
    };
    if ((streams.output == kPipe && ::pipe2(output, O_CLOEXEC) != 0) ||
        (streams.errors == kPipe && ::pipe2(errors, O_CLOEXEC) != 0))
        return notStarted();
    StopSignalsHeld held;
    child.pid = ::fork();
    if (child.pid == 0) {
        // The child takes the default action on the stop signals, not this process's handler.
        for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
        held.Release();
        if (limits.ownGroup) ::setpgid(0, 0);
        Close(output[0]);
        Close(errors[0]);
        inChild(output[1], errors[1]);
        ::_exit(127);  // not reached: inChild ends the child
    }
    Close(output[1]);
    Close(errors[1]);
    if (child.pid < 0) return notStarted();
    if (limits.ownGroup) ::setpgid(child.pid, child.pid);  // also here: the group exists before any kill
    child.output = output[0];
    child.errors = errors[0];
    child.exitFd = ExitDescriptor(child.pid);
    child.slot = Register(limits.ownGroup ? -child.pid : child.pid);
    children_.push_back(std::move(child));
    return children_.size() - 1;
}

size_t ProcessRunner::Exec(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const Limits& limits) {
    return Exec(argv, environment, limits, Streams{});
}

size_t ProcessRunner::Exec(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const Limits& limits, const Streams& streams) {
    // Made before the fork: the child of a process with several threads may only call what is
    // safe there.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    // The errno of an exec that failed comes through this pipe; the exec closes it otherwise.
    int started[2] = {-1, -1};
    if (::pipe2(started, O_CLOEXEC) != 0) started[0] = started[1] = -1;
    const size_t number = Start(limits, streams, [&](int out, int errors) {
        Close(started[0]);
        const int input = Lifted(streams.input);
        out = Lifted(streams.output == kPipe ? out : streams.output);
        errors = Lifted(streams.errors == kPipe ? errors : streams.errors);
        Become(input, STDIN_FILENO);
        Become(out, STDOUT_FILENO);
        Become(errors, STDERR_FILENO);
        if (!argv.empty()) ::execve(arguments[0], arguments.data(), variables.data());
        const int error = argv.empty() ? ENOENT : errno;
        if (started[1] >= 0 && ::write(started[1], &error, sizeof error) < 0) {
            // Nothing else can tell the parent; the status 127 still says it.
        }
        ::_exit(127);
    });
    Close(started[1]);
    if (children_[number].finished) Close(started[0]);
    else children_[number].startPipe = started[0];
    return number;
}

size_t ProcessRunner::Fork(const std::function<std::string()>& body, const Limits& limits) {
    return Start(limits, Streams{}, [&body](int out, int) {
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
    if (!child.exited) ::kill(child.pid, SIGKILL);  // also one that left its group; never a number reaped
    child.killed = true;
}

// A stop signal this process caught, passed on to a child still running; SIGKILL once its grace
// has passed.
void ProcessRunner::PassStopOn(Child& child, Clock::time_point now) {
    const int caught = g_stopCaught;
    if (caught == 0 || child.killed) return;
    if (child.stoppedBy == 0) {
        child.stoppedBy = caught;
        if (child.exited) return;
        if (child.limits.stopWith == SIGKILL) return Kill(child);
        ::kill(child.limits.ownGroup ? -child.pid : child.pid, child.limits.stopWith);
        child.killAfterStop = now + child.limits.stopGrace;
    } else if (!child.exited && now >= child.killAfterStop) {
        Kill(child);  // asked to stop, it has not: the caller keeps its promise
    }
}

void ProcessRunner::Reap(Child& child) {
    if (child.exited) return;
    // Only after a kill, or once it has exited: this returns at once.
    while (::waitpid(child.pid, &child.waitStatus, 0) < 0 && errno == EINTR) {
    }
    child.exited = true;
}

void ProcessRunner::Finish(Child& child) {
    Close(child.output);
    Close(child.errors);
    Reap(child);
    // A program that could not be started wrote its errno before it exited with 127.
    int waiting = 0;
    if (WIFEXITED(child.waitStatus) && WEXITSTATUS(child.waitStatus) == 127 &&
        ::ioctl(child.startPipe, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(sizeof(int)) &&
        ::read(child.startPipe, &child.startError, sizeof(int)) != static_cast<ssize_t>(sizeof(int)))
        child.startError = 0;
    Close(child.startPipe);
    Close(child.exitFd);
    if (child.stoppedBy == 0) child.stoppedBy = g_stopCaught;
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

void ProcessRunner::Take(size_t number, bool fromOutput, const char* piece, size_t size, const Callbacks& callbacks) {
    Child& child = children_[number];
    if (!fromOutput) {
        if (callbacks.onErrors) callbacks.onErrors(number, std::string_view(piece, size));
        return;
    }
    const size_t room = child.limits.mostOutputBytes - std::min(child.limits.mostOutputBytes, child.outputBytes);
    const size_t taken = std::min(room, size);
    child.outputBytes += taken;
    if (child.keepOutput) child.text.append(piece, taken);
    if (callbacks.onOutput && taken > 0) callbacks.onOutput(number, std::string_view(piece, taken));
    if (size > room && !child.killed) {
        child.end.kind = ProcessEnd::Kind::OutputTooLong;
        Kill(child);
    }
}

bool ProcessRunner::ReadFrom(size_t number, int fd, const Callbacks& callbacks) {
    Child& child = children_[number];
    int& open = fd == child.output ? child.output : child.errors;
    char buffer[kReadChunk];
    const ssize_t got = ::read(open, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
        Close(open);
        return false;
    }
    Take(number, &open == &child.output, buffer, static_cast<size_t>(got), callbacks);
    return true;
}

// What is in the child's pipes now, without waiting for more: after its end, all it wrote.
void ProcessRunner::ReadWhatIsThere(size_t number, const Callbacks& callbacks) {
    for (const bool fromOutput : {true, false}) {
        const int fd = fromOutput ? children_[number].output : children_[number].errors;
        int waiting = 0;
        if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0) continue;
        char buffer[kReadChunk];
        while (waiting > 0) {
            const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, static_cast<size_t>(waiting)));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            waiting -= static_cast<int>(got);
            Take(number, fromOutput, buffer, static_cast<size_t>(got), callbacks);
        }
    }
}

Finished ProcessRunner::Given(size_t number) {
    Child& child = children_[number];
    Finished finished;
    finished.number = number;
    finished.end = child.end;
    finished.output = std::move(child.text);
    finished.startError = child.startError;
    finished.stoppedBy = child.stoppedBy;
    return finished;
}

bool ProcessRunner::Wait(Finished* finished, const OnOutput& onOutput) { return Wait(finished, onOutput, nullptr); }

bool ProcessRunner::Wait(Finished* finished, const OnOutput& onOutput, const OnOutput& onErrors) {
    const Callbacks callbacks{onOutput, onErrors};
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
                    *finished = Given(i);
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
            PassStopOn(child, now);
            // Something it started still holds the output open: the child itself has ended, and
            // what is left of its own group with it.
            if (!child.killed && child.exited && now >= child.drainUntil) {
                if (child.limits.ownGroup) Kill(child);
                ReadWhatIsThere(i, callbacks);
                Close(child.output);
                Close(child.errors);
            }
            if (child.killed || (child.exited && child.output < 0 && child.errors < 0)) {
                Reap(child);
                ReadWhatIsThere(i, callbacks);
                Finish(child);
                *finished = Given(i);
                return true;
            }
            wake = std::min({wake, deadline, child.drainUntil, child.killAfterStop});
            for (const int fd : {child.output, child.errors}) {
                if (fd < 0) continue;
                open.push_back({fd, POLLIN, 0});
                numbers.push_back(i);
            }
            if (!child.exited && child.exitFd >= 0) {
                open.push_back({child.exitFd, POLLIN, 0});  // its end wakes the wait
                numbers.push_back(kExitWatch);
            } else if (!child.exited && child.output < 0 && child.errors < 0) {
                wake = std::min(wake, now + kExitLook);  // without a descriptor for its end: look soon
            }
        }
        if (!anyLeft) return false;
        wake = std::min(wake, now + kStopLook);
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1));
        if (::poll(open.data(), open.size(), waitMs) < 0) continue;  // EINTR: look again
        for (size_t k = 0; k < open.size(); ++k) {
            if (numbers[k] != kExitWatch && (open[k].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadFrom(numbers[k], open[k].fd, callbacks);
        }
    }
}

}  // namespace varnel::process

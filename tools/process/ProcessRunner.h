// The one way the native tools supervise child processes: start them (a program, or a function in
// a fork of this process), gather what each writes to its standard output, hold each to its
// deadline and its most output, and kill what is left, so that no child, and nothing a child
// started, holds the caller past the deadline it was given.
//
// A child that runs in a process group of its own is killed with its whole group: on its deadline,
// on too much output, when it has exited but something it started still holds its output open
// (after drainAfter), and on the stop signals (StopChildrenOnSignals). A child may instead inherit
// this process's standard streams or be given descriptors for them, and a stop signal to this
// process may be passed on to it, with a grace period before it is killed (ForwardStopSignals), as
// the varnel-host front end runs its programs. POSIX; native only.
#ifndef VARNEL_PROCESS_PROCESS_RUNNER_H
#define VARNEL_PROCESS_PROCESS_RUNNER_H

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::process {

using Clock = std::chrono::steady_clock;

struct Limits {
    double deadlineSeconds = 0;  // from the start; 0 for none
    size_t mostOutputBytes = static_cast<size_t>(-1);
    // How long the output may stay open once the child itself has exited; then what is in its
    // pipes is read, without waiting for their end, which a process it left behind may hold open
    // (0: the child's end is its end, as Wine's service processes hold the streams of the first
    // Wine program of a session for seconds).
    std::chrono::milliseconds drainAfter{2000};
    // A process group of its own, killed whole; else the child stays in this process's group (so
    // that whoever kills that group kills it too) and only the child is killed, while it runs.
    bool ownGroup = true;
    // Under ForwardStopSignals: the signal a stop signal to this process sends the child (its
    // group, when it has one of its own), and how long a child sent another than SIGKILL may take
    // to end before it is killed.
    int stopWith = SIGKILL;
    std::chrono::milliseconds stopGrace{0};
};

// Where a child's standard streams go (Exec with Streams): a descriptor of this process, which
// becomes the stream, or one of these.
constexpr int kInherit = -1;  // this process's own
constexpr int kNull = -2;  // /dev/null
constexpr int kPipe = -3;  // output or errors: a pipe to the runner, given to Wait's callbacks as it arrives

struct Streams {
    int input = kNull;  // kInherit, kNull or a descriptor
    int output = kPipe;
    int errors = kNull;
    // Piped standard output is also kept for Finished::output; false gives it to Wait's callback
    // alone (Limits::mostOutputBytes still ends the child), so that no long run is held in memory.
    bool keepOutput = true;
};

// How a child ended.
struct ProcessEnd {
    enum class Kind { Exited, Signalled, DeadlinePassed, OutputTooLong, NotStarted } kind = Kind::Exited;
    int code = 0;  // the exit status or the signal's number
};

struct Finished {
    size_t number = 0;  // in the order started
    ProcessEnd end;
    std::string output;  // what it wrote to its standard output, up to the most
    int startError = 0;  // errno when the program could not be started (or no pipe or fork made), else 0
    int stoppedBy = 0;  // under ForwardStopSignals: the stop signal caught before it finished, else 0
};

class ProcessRunner {
public:
    ProcessRunner() = default;
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;
    // Kills and reaps every child still running.
    ~ProcessRunner();

    // Starts argv[0] with argv and environment ("NAME=VALUE" each), its standard input and error
    // on /dev/null. Returns the child's number.
    size_t Exec(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const Limits& limits);
    // The same with its standard streams where `streams` says.
    size_t Exec(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const Limits& limits,
                const Streams& streams);
    // Runs body in a fork of this process: what it returns is the child's output, and it exits
    // with status 0, or 1 when body throws. The caller flushes its streams first.
    size_t Fork(const std::function<std::string()>& body, const Limits& limits);

    // Called with each piece of a child's output as it arrives.
    using OnOutput = std::function<void(size_t number, std::string_view piece)>;
    // Waits until a child has finished (ended with its output closed or its drain time over, or
    // killed) and gives it; false when none is left to wait for.
    bool Wait(Finished* finished, const OnOutput& onOutput = nullptr);
    // The same, each piece of a child's piped standard error also given to onErrors.
    bool Wait(Finished* finished, const OnOutput& onOutput, const OnOutput& onErrors);

private:
    struct Child {
        pid_t pid = -1;
        int output = -1;  // the read end of its standard output; -1 once closed
        int errors = -1;  // ... of its standard error, when piped
        int startPipe = -1;  // the read end of the pipe its exec's errno comes through
        int exitFd = -1;  // readable once it has exited (a pidfd); -1 where the kernel has none
        bool keepOutput = true;
        size_t outputBytes = 0;  // how much of its output arrived
        Limits limits;
        Clock::time_point started;
        Clock::time_point drainUntil = Clock::time_point::max();
        std::string text;
        bool exited = false;
        bool killed = false;
        bool finished = false;
        int waitStatus = 0;
        ProcessEnd end;
        int startError = 0;
        int stoppedBy = 0;
        Clock::time_point killAfterStop = Clock::time_point::max();
        size_t slot = static_cast<size_t>(-1);  // in the stop signals' table
    };

    struct Callbacks {
        const OnOutput& onOutput;
        const OnOutput& onErrors;
    };

    size_t Start(const Limits& limits, const Streams& streams, const std::function<void(int out, int errors)>& inChild);
    void Kill(Child& child);
    void PassStopOn(Child& child, Clock::time_point now);
    void Reap(Child& child);
    void Finish(Child& child);
    Finished Given(size_t number);
    bool ReadFrom(size_t number, int fd, const Callbacks& callbacks);
    void ReadWhatIsThere(size_t number, const Callbacks& callbacks);
    void Take(size_t number, bool fromOutput, const char* piece, size_t size, const Callbacks& callbacks);

    std::vector<Child> children_;
};

// Makes SIGHUP, SIGINT and SIGTERM end this process with 128 + the signal's number, after killing
// every child (with its group) that a ProcessRunner of this process is running, and calling
// beforeExit (when given; it must be safe in a signal handler).
void StopChildrenOnSignals(void (*beforeExit)(int signal) = nullptr);

// Makes SIGHUP, SIGINT and SIGTERM stop the children instead of ending this process: the first
// one is kept (StopSignalCaught), and Wait sends each child still running its Limits::stopWith,
// then SIGKILL once its stopGrace has passed; the caller ends as it sees fit once they have ended.
void ForwardStopSignals();

// The first stop signal caught since ForwardStopSignals, or 0.
int StopSignalCaught();

// This process's environment with each of `settings` ("NAME=VALUE"; one without "=" is none) set
// over it, as setenv would.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);

}  // namespace varnel::process

#endif  // VARNEL_PROCESS_PROCESS_RUNNER_H

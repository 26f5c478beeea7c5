// The one way the native tools supervise child processes: start them (a program, or a function in
// a fork of this process), gather what each writes to its standard output, hold each to its
// deadline and its most output, and kill what is left, so that no child, and nothing a child
// started, holds the caller past the deadline it was given.
//
// A child that runs in a process group of its own is killed with its whole group: on its deadline,
// on too much output, when it has exited but something it started still holds its output open
// (after drainAfter), and on the stop signals (StopChildrenOnSignals). POSIX; native only.
#ifndef VARNEL_PROCESS_PROCESS_RUNNER_H
#define VARNEL_PROCESS_PROCESS_RUNNER_H

#include <sys/types.h>

#include <chrono>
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
    // How long the output may stay open once the child itself has exited.
    std::chrono::milliseconds drainAfter{2000};
    // A process group of its own, killed whole; else the child stays in this process's group (so
    // that whoever kills that group kills it too) and only the child is killed.
    bool ownGroup = true;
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
    double milliseconds = 0;  // from its start to its end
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
    // Runs body in a fork of this process: what it returns is the child's output, and it exits
    // with status 0, or 1 when body throws. The caller flushes its streams first.
    size_t Fork(const std::function<std::string()>& body, const Limits& limits);

    // Called with each piece of a child's output as it arrives.
    using OnOutput = std::function<void(size_t number, std::string_view piece)>;
    // Waits until a child has finished (ended with its output closed, or killed) and gives it;
    // false when none is left to wait for.
    bool Wait(Finished* finished, const OnOutput& onOutput = nullptr);

private:
    struct Child {
        pid_t pid = -1;
        int output = -1;  // the read end of its standard output; -1 once closed
        Limits limits;
        Clock::time_point started;
        Clock::time_point drainUntil = Clock::time_point::max();
        std::string text;
        bool exited = false;
        bool killed = false;
        bool finished = false;
        int waitStatus = 0;
        ProcessEnd end;
        size_t slot = static_cast<size_t>(-1);  // in the stop signals' table
    };

    size_t Start(const Limits& limits, const std::function<void(int out)>& inChild);
    void Kill(Child& child);
    void Finish(Child& child);
    bool ReadFrom(size_t number, const OnOutput& onOutput);

    std::vector<Child> children_;
};

// Makes SIGHUP, SIGINT and SIGTERM end this process with 128 + the signal's number, after killing
// every child (with its group) that a ProcessRunner of this process is running, and calling
// beforeExit (when given; it must be safe in a signal handler).
void StopChildrenOnSignals(void (*beforeExit)(int signal) = nullptr);

}  // namespace varnel::process

#endif  // VARNEL_PROCESS_PROCESS_RUNNER_H

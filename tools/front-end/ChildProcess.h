// The programs varnel-host starts, through the one process runner (tools/process), and how it
// waits for them: for the program's end, never for the end of a pipe, since the service processes
// the first Wine program of a session starts inherit its standard streams and hold them open for
// seconds after it is gone. What a program writes to a pipe before it ends is in the pipe when it
// has ended, so that is read without waiting for more. A stop signal (SIGHUP, SIGINT, SIGTERM) to
// varnel-host stops the program first (process::ForwardStopSignals, which main calls once).
#ifndef VARNEL_FRONT_END_CHILD_PROCESS_H
#define VARNEL_FRONT_END_CHILD_PROCESS_H

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace varnel::front {

struct Child {
    std::vector<std::string> arguments;  // the program's path first
    std::vector<std::string> environment;  // NAME=VALUE set for it, over this process's
    int input = -1;  // the descriptor that becomes its standard input; -1 keeps this one's
    int output = -1;  // ... its standard output
    int errors = -1;  // ... its standard error
    bool outputPiped = false;  // its standard output to onOutput, through a pipe
    bool errorsPiped = false;  // its standard error to onErrors, line by line
    std::function<void(const std::string&)> onOutput;  // what arrived, as it arrives
    std::function<void(const std::string&)> onErrors;  // each whole line (without its newline)
    // The signal that stops it when varnel-host gets a stop signal; one that asks (SIGTERM) is
    // followed by SIGKILL when the program has not ended after a grace period.
    int stopWith = SIGKILL;
};

struct Ended {
    int status = 0;  // its exit status, 128 + N for a program a signal ended, 127 when it could not start
    int stoppedBy = 0;  // the stop signal that varnel-host got and stopped it for, or 0
    std::string cannotStart;  // why the program could not be started (errno's words), or empty
};

// Runs the program to its end (or until a stop signal, which ends it with child.stopWith).
Ended Run(const Child& child);

// Replaces this process with the program (its exit status is then varnel-host's); returns only
// when it cannot be started, with errno's words.
std::string Exec(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// The path of `name` on PATH (as a shell finds it), or "" when none is executable.
std::string OnPath(const std::string& name);

// A file of no name in the temporary folder, for what a program writes that nobody waits on: a
// pipe would be held open by Wine's service processes. -1 when none can be made.
int AnonymousFile();

// What the file holds, read from its start.
std::string ReadAll(int fd);

}  // namespace varnel::front

#endif  // VARNEL_FRONT_END_CHILD_PROCESS_H

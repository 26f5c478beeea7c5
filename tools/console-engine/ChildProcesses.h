// Processes of the console engine's own, each computing one text in a fork of this process and
// handing it back through a pipe, all side by side (tools/process): the check cases, and the runs
// of a series.
// A child that dies (a fault of the engine's own, a signal) is told from one that ended well, so
// that no verdict is made of half a text.
#ifndef VARNEL_CONSOLE_ENGINE_CHILD_PROCESSES_H
#define VARNEL_CONSOLE_ENGINE_CHILD_PROCESSES_H

#include <unistd.h>

#include <functional>
#include <string>

#include "ProcessRunner.h"

namespace varnel::console {

class ChildProcesses {
public:
    // Runs body in a new process; its text reaches Wait whole once the process ended well.
    // Returns the child's number, in the order started. The caller flushes its streams first.
    size_t Start(const std::function<std::string()>& body);

    // Waits until a child has ended: its number, and whether it ended well with its text (else
    // *text says how it ended: "was killed by signal 11"). False when none is left to wait for.
    bool Wait(size_t* number, bool* whole, std::string* text);

private:
    process::ProcessRunner runner_;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CHILD_PROCESSES_H

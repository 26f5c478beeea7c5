// Where the lines of a run and its end go. The Windows worker sends them to its supervisor
// (WorkerReport.h); the console engine prints them itself. The event printer and the run's
// wording (RunLines.h) write through it, so both engines show a run alike.
#ifndef VARNEL_HOST_SIMULATOR_RUN_OUTPUT_H
#define VARNEL_HOST_SIMULATOR_RUN_OUTPUT_H

#include <string>

#include "ExitStatus.h"

namespace varnel::host {

class RunOutput {
public:
    // One line to show.
    virtual void Line(const std::string& line) = 0;
    // Ends the run with the status and the message; never returns.
    [[noreturn]] virtual void Failure(ExitStatus status, const std::string& message) = 0;

protected:
    ~RunOutput() = default;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_RUN_OUTPUT_H

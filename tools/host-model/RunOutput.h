// Where the lines of a run, what a conformance check learns from it, and its end go. The Windows
// worker sends them to its supervisor (WorkerReport.h), which judges a check from them; the
// console engine prints the lines itself and judges a check in its own check record. The plan
// driver (PlanDriver.h), the event printer and the run's wording (RunLines.h) write through it, so
// both engines show and judge a run alike.
#ifndef VARNEL_HOST_MODEL_RUN_OUTPUT_H
#define VARNEL_HOST_MODEL_RUN_OUTPUT_H

#include <stdint.h>

#include <string>

#include "ExitStatus.h"

namespace varnel::host {

class RunOutput {
public:
    // One line to show.
    virtual void Line(const std::string& line) = 0;
    // Ends the run with the status and the message; never returns.
    [[noreturn]] virtual void Failure(ExitStatus status, const std::string& message) = 0;

    // For a conformance check (CheckRecord.h); a normal run shows none of them, and an output that
    // serves no check may leave them out. A finding: "F reason" fails the check, "W reason" warns.
    virtual void Finding(const std::string& /*finding*/) {}
    // An INFO line of the check, such as the LED left lit.
    virtual void Info(const std::string& /*text*/) {}
    // A figure the run measured, such as "memory.peak_bytes" and its number.
    virtual void Figure(const std::string& /*name*/, uint64_t /*value*/) {}
    // The host calls that could fail (SimulatedHost::FailCalls) that the run made, which a series
    // of runs reads itself (os-error-each, SeriesCase.h) rather than showing.
    virtual void FailableCalls(uint32_t /*calls*/) {}
    // After a failure finding that ended a part of the plan early: how many planned plug-in
    // operations were left out.
    virtual void Skipped(uint32_t /*operations*/) {}

protected:
    ~RunOutput() = default;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_RUN_OUTPUT_H

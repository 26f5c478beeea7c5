// The run checks of a conformance check (`varnel-host --check`), one per simulator run:
//
//   varnel-host.exe --check-case ID [--timeout SECONDS] PLUGIN.dll
//
// runs the case's plan in a fresh worker, as any run, and instead of the run's lines prints
// zero or more "FIGURE <name> <number>" lines, zero or more "INFO <text>" lines and one verdict
// line, "PASS", "WARN: <reason>" or "FAIL: <reason>", then exits 0. The native checker
// (tools/plugin-check) runs every case and trusts nothing else: a run that prints no verdict has
// not finished. The verdict comes from what the supervisor saw, as the exit status of a normal run.
#ifndef VARNEL_HOST_SIMULATOR_CHECK_CASE_H
#define VARNEL_HOST_SIMULATOR_CHECK_CASE_H

#include <stdint.h>

#include "ExitStatus.h"

struct CheckCase {
    const char* id;
    const char* plan;  // The run plan (RunPlan.h).
    bool figures;      // Print the operations' median and longest times.
};

// The case of that id, or null; the cases in the order the checker runs them.
const CheckCase* FindCheckCase(const char* id);
const CheckCase* CheckCases(uint32_t* count);

// Receives the lines of a verdict, one at a time, without their line ends.
class LineSink {
public:
    virtual void Line(const char* text) = 0;

protected:
    ~LineSink() = default;
};

// What the supervisor gathers for a check from the worker's reports. Pure code.
class CheckRecord {
public:
    // A finding of the worker's audit: "F reason" or "W reason". The same reason found again
    // (say, in another frame) is counted, not repeated.
    void AddFinding(const char* report);
    void AddInfo(const char* text);
    // One operation's time; operation as the worker named it ("OnRender (frame 3)").
    void AddTiming(const char* operation, uint32_t microseconds);

    // The figures, the information and the verdict on a run that ended with status (and
    // message, null on success): a run that did not end well fails with its message; one that
    // did fails on a failure finding, warns on a warning finding and passes otherwise.
    void Verdict(LineSink& sink, const CheckCase& check, unsigned status, const char* message);

private:
    static const uint32_t kShownFindings = 2;  // Two reasons and a count fit one line.
    static const uint32_t kMaxInfos = 4;
    static const uint32_t kMaxSamples = 4096;
    static const uint32_t kTimedOperations = 4;
    static const uint32_t kReasonBytes = 224;

    struct Findings {
        char reasons[kShownFindings][kReasonBytes];
        uint32_t shown;
        uint32_t count;
    };

    struct Samples {
        uint32_t values[kMaxSamples];
        uint32_t count;
        uint32_t longest;
    };

    Findings failures_ = {};
    Findings warnings_ = {};
    char infos_[kMaxInfos][256] = {};
    uint32_t infoCount_ = 0;
    Samples samples_[kTimedOperations] = {};
};

#endif  // VARNEL_HOST_SIMULATOR_CHECK_CASE_H

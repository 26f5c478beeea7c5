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
    const char* plan;          // The run plan (RunPlan.h).
    bool figures;              // Print the operations' median and longest times.
};

// The case of that id, or null.
const CheckCase* FindCheckCase(const char* id);

// What the supervisor gathers for a check from the worker's reports.
class CheckRecord {
public:
    // A finding of the worker's audit: "F reason" or "W reason".
    void AddFinding(const char* report);
    void AddInfo(const char* text);
    // One operation's time; operation as the worker named it ("OnRender (frame 3)").
    void AddTiming(const char* operation, uint32_t microseconds);

    // Prints the figures, the information and the verdict on a run that ended with status (and
    // message, null on success) to handle.
    void PrintVerdict(void* handle, const CheckCase& check, unsigned status, const char* message);

private:
    static const uint32_t kMaxFindings = 4;
    static const uint32_t kMaxInfos = 4;
    static const uint32_t kMaxSamples = 4096;
    static const uint32_t kTimedOperations = 4;

    struct Samples {
        uint32_t values[kMaxSamples];
        uint32_t count;
        uint32_t longest;
    };

    char failures_[kMaxFindings][256] = {};
    uint32_t failureCount_ = 0;
    char warnings_[kMaxFindings][256] = {};
    uint32_t warningCount_ = 0;
    char infos_[kMaxInfos][256] = {};
    uint32_t infoCount_ = 0;
    Samples samples_[kTimedOperations] = {};
};

#endif  // VARNEL_HOST_SIMULATOR_CHECK_CASE_H

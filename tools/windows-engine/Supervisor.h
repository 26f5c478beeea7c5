// The supervisor: the varnel-host process the user starts. It reads the command line
// (SupervisorCommandLine.cpp), starts each worker (Worker.h) in a job of its own, shows what the
// workers report, enforces the time limit per plug-in operation and alone decides the exit status
// (ExitStatus.h) or, for the run checks of a conformance check, each check's verdict (CheckRecord.h).
#ifndef VARNEL_WINDOWS_ENGINE_SUPERVISOR_H
#define VARNEL_WINDOWS_ENGINE_SUPERVISOR_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CheckTable.h"
#include "ExitStatus.h"

namespace varnel::windows {

// Reads the command line and supervises what it asks for; ends the process.
[[noreturn]] void RunSupervisor(int argc, wchar_t** argv);

// What the command line asks the supervisor for: a normal run of the plug-in, or its run checks.
struct SupervisorRequest {
    std::wstring plugin;  // the plug-in's path, as given
    uint32_t frames = 0;  // --frames
    uint32_t timeoutSeconds = 0;  // --timeout
    uint32_t seed = 0;  // --seed and --fuzz-runs: the fuzz check's plans
    uint32_t fuzzRuns = 0;
    std::string memoryStep;  // "memory:N;" for --memory-limit, before every plan
    std::wstring transcripts;  // --transcripts DIR: each run check's event lines in DIR\<id>.txt
    bool quiet = false;  // --quiet: a run shows its LED lines and its errors only
    std::vector<const checktable::CheckDefinition*> cases;  // --check-cases; none for a normal run
};

// Supervises the request's runs to their verdicts; ends the process with its exit status.
[[noreturn]] void SuperviseRuns(const SupervisorRequest& request);

// Ends the process for the simulator's own failure (a wrong command line, say): no verdict.
[[noreturn]] void FailSupervisor(host::ExitStatus status, const std::string& message);

// Ends the process with status as the supervisor ends, with its end line when one is asked for.
[[noreturn]] void EndSupervisorWith(unsigned status);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_SUPERVISOR_H

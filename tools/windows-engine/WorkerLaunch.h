// Starting a worker: this program's own file run again with --worker, the run's plan record, the
// host's timeout and the plug-in, suspended until it is in the job and has its handles. It reports
// through a ring of memory it inherits (ReportRing.h) and writes its output and errors to a pipe it
// inherits; the ring's mapping and the handle to wait for the supervisor reach it on its standard
// input, not on its command line, where a plug-in would find them at once.
#ifndef VARNEL_WINDOWS_ENGINE_WORKER_LAUNCH_H
#define VARNEL_WINDOWS_ENGINE_WORKER_LAUNCH_H

#include <windows.h>

#include <stdint.h>

#include <string>

#include "ExitStatus.h"
#include "ReportRing.h"

namespace varnel::windows {

struct LaunchedWorker {
    HANDLE process = nullptr;  // The worker's process, which the caller closes.
    ReportRing* ring = nullptr;  // The ring it reports through, mapped until the caller unmaps it.
    HANDLE output = nullptr;  // The read end of its standard output and error.
};

// Starts the worker in job (none when null), which wakeEvent wakes the supervisor for. Returns
// kExitSuccess with *worker filled in, or the status of the simulator's failure with *problem.
host::ExitStatus LaunchWorker(const std::string& planRecord, uint32_t timeoutSeconds, const std::wstring& pluginPath,
                              HANDLE job, HANDLE wakeEvent, LaunchedWorker* worker, std::string* problem);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WORKER_LAUNCH_H

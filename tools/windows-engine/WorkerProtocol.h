// How a worker and its supervisor meet: the worker's command line and what reaches it on its
// standard input. What the worker reports goes through the report ring (ReportRing.h) as the run's
// records (tools/wire, WireCodec.h), one per event: written by WorkerReport.cpp, read by
// Supervisor.cpp.
#ifndef VARNEL_WINDOWS_ENGINE_WORKER_PROTOCOL_H
#define VARNEL_WINDOWS_ENGINE_WORKER_PROTOCOL_H

#include <stdint.h>

namespace varnel::windows {

const uint32_t kCppExceptionCode = 0xE06D7363u;  // What an MSVC-ABI throw raises, seen by both sides.

// Worker command line: PROGRAM --worker PLAN TIMEOUT PLUGIN.dll (PLAN: the run plan's record,
// RunPlan.h PlanRecordOf; TIMEOUT: --timeout's seconds). Its standard input holds one line,
// "RING_HANDLE SUPERVISOR_HANDLE", both inherited handle values in decimal (the report ring's file
// mapping, the supervisor process), which the worker reads
// before it loads the plug-in: a plug-in finds neither on the command line.
const char kWorkerOption[] = "--worker";
const uint32_t kMaxTimeoutSeconds = 86400;  // The longest --timeout.

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WORKER_PROTOCOL_H

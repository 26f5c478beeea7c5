// What a worker tells its supervisor, one line per report in the report ring (ReportRing.h): a
// tag, a space and the text. Written by Worker.cpp, read by Supervisor.cpp.
#ifndef VARNEL_HOST_SIMULATOR_WORKER_PROTOCOL_H
#define VARNEL_HOST_SIMULATOR_WORKER_PROTOCOL_H

#include <stdint.h>

namespace varnel::host {

const char kReportLine = 'L';  // A line of the run's output, to show as it is.
const uint32_t kCppExceptionCode = 0xE06D7363u;  // What an MSVC-ABI throw raises, seen by both sides.

const char kReportBegin = 'B';  // A plug-in operation begins: its name (e.g. "OnRender (frame 2)").
const char kReportEnd = 'E';  // It returned: the microseconds it took.
const char kReportException = 'X';  // An exception was raised while it ran: "CODE WHERE", code in hex.
const char kReportFailure = 'F';  // The run failed: "STATUS MESSAGE". The worker ends after it.
const char kReportDone = 'D';  // Every step of the plan was carried out.
const char kReportFinding = 'A';  // An audit's finding (RunPlan.h "audit"): "F reason" fails, "W reason" warns.
const char kReportSkipped = 'S';  // After a failure finding: the number of planned operations left out.
const char kReportInfo = 'I';  // Information for a conformance check, such as the LED left lit.
const char kReportFigure = 'G';  // A figure for a conformance check: "NAME NUMBER".
const char kReportProcessEnd = 'P';  // A thread other than the host's ends the process: which thread.
// A thread the plug-in started is in the loader's thread attach (every DLL's entry function with
// DLL_THREAD_ATTACH): what is called, for which thread ("the module's entry function (DLL_THREAD_
// ATTACH, for a thread the plug-in started in OnInitialize)"). Then: that attach is over.
const char kReportThreadAttach = 'T';
const char kReportThreadAttached = 't';

// Worker command line: PROGRAM --worker PLAN TIMEOUT PLUGIN.dll (TIMEOUT: --timeout's seconds). Its standard input holds one line,
// "RING_HANDLE SUPERVISOR_HANDLE", both inherited handle values in decimal (the report ring's file
// mapping, the supervisor process), which the worker reads
// before it loads the plug-in: a plug-in finds neither on the command line.
const char kWorkerOption[] = "--worker";
const uint32_t kMaxTimeoutSeconds = 86400;  // The longest --timeout.

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_WORKER_PROTOCOL_H

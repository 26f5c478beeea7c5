// The worker's side of the report ring (ReportRing.h, WorkerProtocol.h): every line the worker
// wants shown and every step of its progress goes to the supervisor through these functions.
//
// A report is the supervisor's as soon as Report returns, without a call to the wineserver: a
// frame costs a few copies, and whatever the plug-in then does (fault, hang, end the process) the
// supervisor has every report made before it.
#ifndef VARNEL_WINDOWS_ENGINE_WORKER_REPORT_H
#define VARNEL_WINDOWS_ENGINE_WORKER_REPORT_H

#include <string>

#include "ExitStatus.h"
#include "WireRecord.h"

namespace varnel::windows {

struct ReportRing;

void SetReportRing(ReportRing* ring);
// Sends one event of the run as a record of its own (WireCodec.h).
void Report(wire::EventKind kind, const std::string& text = std::string(), uint64_t number = 0);
// Sends an audit's finding, "F reason" (fails the check) or "W reason" (warns), as RunOutput has it.
void ReportFinding(const std::string& finding);
// Sends a line of output to show.
void ReportLine(const std::string& line);
// Something every failure message of the run ends with from now on, such as where the module was
// loaded.
void SetFailureContext(const std::string& context);
// Sends one report without a lock or the heap, from a thread that ends the process: the loader
// has stopped every other thread, wherever it was.
void ReportAtProcessEnd(wire::EventKind kind, const char* text);
// Sends the failure, with every report before it, and ends the worker with the same status.
[[noreturn]] void ReportFailure(host::ExitStatus status, const std::string& message);
// Sends the end of a run that carried out every step of its plan.
void ReportDone();
// Ends the worker at once, without calling any DLL's entry function again.
[[noreturn]] void EndWorker(unsigned status);

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_WORKER_REPORT_H

// The worker's side of the report pipe (WorkerProtocol.h): every line the worker wants shown and
// every step of its progress goes to the supervisor through these functions.
#ifndef VARNEL_HOST_SIMULATOR_WORKER_REPORT_H
#define VARNEL_HOST_SIMULATOR_WORKER_REPORT_H

#include <string>

#include "ExitStatus.h"

namespace varnel::host {

void SetReportPipe(void* pipe);
// Sends one report; an empty text sends the bare tag.
void Report(char tag, const std::string& text);
// Sends a line of output to show.
void ReportLine(const std::string& line);
// Sends the failure and ends the worker with the same status.
[[noreturn]] void ReportFailure(ExitStatus status, const std::string& message);

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_WORKER_REPORT_H

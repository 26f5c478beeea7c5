// The worker's side of the report pipe (WorkerProtocol.h): every line the worker wants shown and
// every step of its progress goes to the supervisor through these functions.
#ifndef VARNEL_HOST_SIMULATOR_WORKER_REPORT_H
#define VARNEL_HOST_SIMULATOR_WORKER_REPORT_H

#include "ExitStatus.h"
#include "Text.h"

void SetReportPipe(void* pipe);
// Sends one report; text may be null for a bare tag.
void Report(char tag, const char* text);
// Sends the line as output to show, then clears it.
void ReportLine(LineBuffer& line);
// Sends the failure and ends the worker with the same status.
[[noreturn]] void ReportFailure(ExitStatus status, const char* message);

#endif  // VARNEL_HOST_SIMULATOR_WORKER_REPORT_H

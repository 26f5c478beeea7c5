#include "WorkerReport.h"

#include "Win32Api.h"
#include "WorkerProtocol.h"

namespace {

void* g_pipe = nullptr;

}  // namespace

void SetReportPipe(void* pipe) {
    g_pipe = pipe;
}

void Report(char tag, const char* text) {
    // One write per report, so that a report is never split by the worker's end.
    static char buffer[2048];
    uint32_t length = 0;
    buffer[length++] = tag;
    if (text != nullptr) {
        buffer[length++] = ' ';
        for (; *text != '\0' && length + 1 < sizeof(buffer); ++text) {
            buffer[length++] = *text == '\n' ? ' ' : *text;
        }
    }
    buffer[length++] = '\n';
    uint32_t written = 0;
    WriteFile(g_pipe, buffer, length, &written, nullptr);
}

void ReportLine(LineBuffer& line) {
    Report(kReportLine, line.Data());
    line.Clear();
}

void ReportFailure(ExitStatus status, const char* message) {
    LineBuffer line;
    line.Decimal(status).Char(' ').Text(message);
    Report(kReportFailure, line.Data());
    ExitProcess(status);
}

#include "WorkerReport.h"

#include <windows.h>

#include "WorkerProtocol.h"

namespace varnel::host {

namespace {

HANDLE g_pipe = nullptr;
const size_t kMaxReportBytes = 2048;

}  // namespace

void SetReportPipe(void* pipe) {
    g_pipe = pipe;
}

void Report(char tag, const std::string& text) {
    // One write per report, so that a report is never split by the worker's end; a line end in
    // the text would start a report of its own.
    std::string report(1, tag);
    if (!text.empty()) {
        report += ' ';
        report += text.substr(0, kMaxReportBytes);
        for (size_t i = 2; i < report.size(); ++i) {
            report[i] = report[i] == '\n' ? ' ' : report[i];
        }
    }
    report += '\n';
    DWORD written = 0;
    WriteFile(g_pipe, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
}

void ReportLine(const std::string& line) {
    Report(kReportLine, line);
}

void ReportFailure(ExitStatus status, const std::string& message) {
    Report(kReportFailure, std::to_string(status) + " " + message);
    ExitProcess(status);
}

}  // namespace varnel::host

#include "WorkerReport.h"

#include <windows.h>

#include "WorkerProtocol.h"

namespace varnel::host {

namespace {

HANDLE g_pipe = nullptr;
const size_t kMaxReportBytes = 2048;
// Gathered reports are written once they pass this, whatever comes next.
const size_t kFlushBytes = 16 * 1024;

// A plug-in may call the host from a thread of its own: the gathered reports are guarded.
SRWLOCK g_pendingLock = SRWLOCK_INIT;
std::string g_pending;

// Writes the gathered reports; the caller holds the lock.
void WritePending() {
    size_t done = 0;
    while (done < g_pending.size()) {
        DWORD written = 0;
        if (!WriteFile(g_pipe, g_pending.data() + done, static_cast<DWORD>(g_pending.size() - done), &written,
                       nullptr) ||
            written == 0) {
            break;  // The supervisor is gone; nobody is left to tell.
        }
        done += written;
    }
    g_pending.clear();
}

}  // namespace

void SetReportPipe(void* pipe) {
    g_pipe = pipe;
}

void Report(char tag, const std::string& text) {
    // A line end in the text would start a report of its own.
    std::string report(1, tag);
    if (!text.empty()) {
        report += ' ';
        report += text.substr(0, kMaxReportBytes);
        for (size_t i = 2; i < report.size(); ++i) {
            report[i] = report[i] == '\n' ? ' ' : report[i];
        }
    }
    report += '\n';
    AcquireSRWLockExclusive(&g_pendingLock);
    g_pending += report;
    if (tag == kReportDone || g_pending.size() >= kFlushBytes) {
        WritePending();
    }
    ReleaseSRWLockExclusive(&g_pendingLock);
}

void ReportAtProcessEnd(char tag, const char* text) {
    // The line starts with a line end of its own: a stopped thread may have left half a line.
    char report[kMaxReportBytes + 4];
    size_t size = 0;
    report[size++] = '\n';
    report[size++] = tag;
    report[size++] = ' ';
    for (; *text != '\0' && size < kMaxReportBytes; ++text) {
        report[size++] = *text == '\n' ? ' ' : *text;
    }
    report[size++] = '\n';
    DWORD written = 0;
    WriteFile(g_pipe, report, static_cast<DWORD>(size), &written, nullptr);
}

void FlushReports() {
    AcquireSRWLockExclusive(&g_pendingLock);
    WritePending();
    ReleaseSRWLockExclusive(&g_pendingLock);
}

void ReportLine(const std::string& line) {
    Report(kReportLine, line);
}

std::string g_failureContext;

void SetFailureContext(const std::string& context) {
    g_failureContext = context;
}

void ReportFailure(ExitStatus status, const std::string& message) {
    Report(kReportFailure, std::to_string(status) + " " + message + g_failureContext);
    FlushReports();
    EndWorker(status);
}

void EndWorker(unsigned status) {
    // Not ExitProcess: that would call the entry functions of the DLLs still loaded, the
    // plug-in's among them, whose behaviour there is judged only where a run unloads it.
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);  // Not reached.
}

}  // namespace varnel::host

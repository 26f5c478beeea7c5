#include "WorkerReport.h"

#include <windows.h>

#include "ReportRing.h"
#include "WorkerProtocol.h"

namespace varnel::host {

namespace {

ReportRing* g_ring = nullptr;
const size_t kMaxReportBytes = 2048;
const DWORD kRingFullWaitMilliseconds = 1;  // The supervisor takes the ring's bytes every few ms.

// A plug-in may call the host from a thread of its own: appending is guarded.
SRWLOCK g_appendLock = SRWLOCK_INIT;

// Sets the wake event if the supervisor sleeps, once for each time it does.
void WakeSupervisor() {
    if (g_ring->sleeping != 0 && InterlockedExchange(&g_ring->sleeping, 0) != 0) {
        SetEvent(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(g_ring->wakeEvent)));
    }
}

// Appends whole reports to the ring once there is room, and only then makes them the
// supervisor's: a worker that ends halfway through leaves no half report behind.
void Append(const char* text, size_t size) {
    if (g_ring == nullptr) {
        return;  // Started by hand: there is nobody to report to.
    }
    const uint32_t produced = g_ring->produced;
    while (produced - g_ring->consumed + size > kReportRingBytes) {
        WakeSupervisor();
        Sleep(kRingFullWaitMilliseconds);  // The supervisor's end ends this process too.
    }
    for (size_t i = 0; i < size; ++i) {
        g_ring->bytes[(produced + i) & (kReportRingBytes - 1)] = text[i];
    }
    MemoryBarrier();
    g_ring->produced = produced + static_cast<uint32_t>(size);
    if (produced + size - g_ring->consumed >= kReportRingWakeBytes) {
        MemoryBarrier();  // The supervisor reads produced after it says it sleeps; this reads the other way.
        WakeSupervisor();
    }
}

}  // namespace

void SetReportRing(ReportRing* ring) { g_ring = ring; }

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
    AcquireSRWLockExclusive(&g_appendLock);
    Append(report.data(), report.size());
    ReleaseSRWLockExclusive(&g_appendLock);
}

void ReportAtProcessEnd(char tag, const char* text) {
    // Past the lock: the thread that held it was stopped, and what it had not made the
    // supervisor's yet is overwritten whole.
    char report[kMaxReportBytes + 4];
    size_t size = 0;
    report[size++] = tag;
    report[size++] = ' ';
    for (; *text != '\0' && size < kMaxReportBytes; ++text) {
        report[size++] = *text == '\n' ? ' ' : *text;
    }
    report[size++] = '\n';
    Append(report, size);
}

void ReportLine(const std::string& line) { Report(kReportLine, line); }

std::string g_failureContext;

void SetFailureContext(const std::string& context) { g_failureContext = context; }

void ReportFailure(ExitStatus status, const std::string& message) {
    Report(kReportFailure, std::to_string(status) + " " + message + g_failureContext);
    EndWorker(status);
}

void EndWorker(unsigned status) {
    // Not ExitProcess: that would call the entry functions of the DLLs still loaded, the
    // plug-in's among them, whose behaviour there is judged only where a run unloads it.
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);  // Not reached.
}

}  // namespace varnel::host

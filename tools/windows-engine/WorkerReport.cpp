#include "WorkerReport.h"

#include <windows.h>

#include "ReportRing.h"
#include "WireCodec.h"
#include "WorkerProtocol.h"

namespace varnel::windows {

using namespace varnel::host;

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

namespace {

void AppendRecord(const wire::RunRecord& record) {
    const std::string encoded = wire::Encode(record);
    AcquireSRWLockExclusive(&g_appendLock);
    Append(encoded.data(), encoded.size());
    ReleaseSRWLockExclusive(&g_appendLock);
}

}  // namespace

void Report(wire::EventKind kind, const std::string& text, uint64_t number) {
    // Used again under the lock: a frame's reports allocate next to nothing. Made by the first
    // report, on the host's thread, before the plug-in has any thread of its own.
    static wire::EventEncoder encoder;
    AcquireSRWLockExclusive(&g_appendLock);
    const std::string& encoded = encoder.Encode(kind, number, std::string_view(text).substr(0, kMaxReportBytes));
    Append(encoded.data(), encoded.size());
    ReleaseSRWLockExclusive(&g_appendLock);
}

void ReportFinding(const std::string& finding) {
    const bool failure = !finding.empty() && finding[0] == 'F';
    Report(wire::EventKind::Finding, finding.size() >= 2 && finding[1] == ' ' ? finding.substr(2) : finding,
           failure ? 1 : 0);
}

void ReportAtProcessEnd(wire::EventKind kind, const char* text) {
    // Past the lock and the heap: the thread that held either was stopped, and what it had not
    // made the supervisor's yet is overwritten whole.
    char report[wire::kMostEventBytesWithoutHeap];
    Append(report, wire::EncodeEventWithoutHeap(kind, text, report, sizeof(report)));
}

void ReportLine(const std::string& line) { Report(wire::EventKind::Line, line); }

std::string g_failureContext;

void SetFailureContext(const std::string& context) { g_failureContext = context; }

void ReportFailure(ExitStatus status, const std::string& message) {
    wire::RunRecord record;
    record.ended = true;
    record.end.status = status;
    record.end.message = (message + g_failureContext).substr(0, kMaxReportBytes);
    AppendRecord(record);
    EndWorker(status);
}

void ReportDone() {
    wire::RunRecord record;
    record.ended = true;
    AppendRecord(record);
}

void EndWorker(unsigned status) {
    // Not ExitProcess: that would call the entry functions of the DLLs still loaded, the
    // plug-in's among them, whose behaviour there is judged only where a run unloads it.
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);  // Not reached.
}

}  // namespace varnel::windows

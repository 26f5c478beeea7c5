// The memory a worker's reports pass through (WorkerProtocol.h): a ring of bytes in a file mapping
// that the supervisor makes and the worker inherits. The worker appends whole reports and only then
// moves produced on; the supervisor takes the bytes up to produced and moves consumed on. Neither
// side asks the wineserver for anything on the way, so a report costs a copy, not a pipe write and
// a read; and everything the worker reported is in the supervisor's reach even when the worker
// ends in the middle of an operation, whatever ends it. The supervisor takes them as it looks at
// its workers, every few tens of milliseconds, and at once when a worker ends; a worker that has
// filled half the ring sets the wake event, once for each time the supervisor says it sleeps.
#ifndef VARNEL_WINDOWS_ENGINE_REPORT_RING_H
#define VARNEL_WINDOWS_ENGINE_REPORT_RING_H

#include <stdint.h>

namespace varnel::windows {

const uint32_t kReportRingBytes = 1u << 20;  // A power of two: the counters wrap with the ring.
const uint32_t kReportRingWakeBytes = kReportRingBytes / 2;

struct ReportRing {
    volatile uint32_t produced;  // Bytes the worker has appended, counted from the start, wrapping.
    volatile uint32_t consumed;  // Bytes the supervisor has taken, likewise.
    volatile long sleeping;  // 1 while the supervisor waits for the wake event.
    uint32_t wakeEvent;  // The event's handle value, which the worker inherits.
    char bytes[kReportRingBytes];
};

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_REPORT_RING_H

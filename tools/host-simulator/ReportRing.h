// The memory a worker's reports pass through (WorkerProtocol.h): a ring of bytes in a file mapping
// that the supervisor makes and the worker inherits. The worker appends whole reports and only then
// moves produced on; the supervisor takes the bytes up to produced and moves consumed on. Neither
// side asks the wineserver for anything on the way, so a report costs a copy, not a pipe write and
// a read; and everything the worker reported is in the supervisor's reach even when the worker
// ends in the middle of an operation, whatever ends it.
#ifndef VARNEL_HOST_SIMULATOR_REPORT_RING_H
#define VARNEL_HOST_SIMULATOR_REPORT_RING_H

#include <stdint.h>

namespace varnel::host {

const uint32_t kReportRingBytes = 1u << 18;  // A power of two: the counters wrap with the ring.

struct ReportRing {
    volatile uint32_t produced;  // Bytes the worker has appended, counted from the start, wrapping.
    volatile uint32_t consumed;  // Bytes the supervisor has taken, likewise.
    char bytes[kReportRingBytes];
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_REPORT_RING_H

#include "WorkerStreams.h"

namespace varnel::windows {

bool DrainRing(bool& closed, wire::RecordReader& records, ReportRing* ring, std::vector<wire::Record>* got) {
    if (closed || ring == nullptr) {
        return false;
    }
    const uint32_t produced = ring->produced;
    MemoryBarrier();  // The bytes up to produced are in before it is.
    const uint32_t consumed = ring->consumed;
    const uint32_t size = produced - consumed;
    if (size == 0) {
        return false;
    }
    if (size > kReportRingBytes) {
        closed = true;
        return false;
    }
    const uint32_t start = consumed & (kReportRingBytes - 1);
    const uint32_t first = size < kReportRingBytes - start ? size : kReportRingBytes - start;
    records.Feed(std::string_view(ring->bytes + start, first), got);
    records.Feed(std::string_view(ring->bytes, size - first), got);
    MemoryBarrier();  // Read before the worker may write over them.
    ring->consumed = produced;
    closed = records.Broken();
    return true;
}

}  // namespace varnel::windows

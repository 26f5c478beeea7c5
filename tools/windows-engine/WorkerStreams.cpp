#include "WorkerStreams.h"

namespace varnel::windows {

// Takes the records the worker has put in the ring (ReportRing.h, WireCodec.h) and makes room for
// more. Returns whether there were any. Counters that no worker of ours leaves, or a record that
// is garbled or too long (a plug-in wrote over them), end the reading: what came before stands,
// and the run did not finish.
bool DrainRing(LineReader& reader, wire::RecordReader& records, ReportRing* ring, std::vector<wire::Record>* got) {
    if (reader.closed || ring == nullptr) {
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
        reader.closed = true;
        return false;
    }
    const uint32_t start = consumed & (kReportRingBytes - 1);
    const uint32_t first = size < kReportRingBytes - start ? size : kReportRingBytes - start;
    records.Feed(std::string_view(ring->bytes + start, first), got);
    records.Feed(std::string_view(ring->bytes, size - first), got);
    MemoryBarrier();  // Read before the worker may write over them.
    ring->consumed = produced;
    reader.closed = records.Broken();
    return true;
}

}  // namespace varnel::windows

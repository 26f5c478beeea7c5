// The book an engine keeps of the memory blocks the host hands a plug-in (AllocateMemory): where
// each lies, its size, where it was asked for, whether it was freed, and the totals and limit.
//
// The guarded arena (GuardedMemory.h) places the blocks; this decides what a free or a fault
// near a block means and how to say it. Pure code; tested natively.
#ifndef VARNEL_HOST_MODEL_BLOCK_LEDGER_H
#define VARNEL_HOST_MODEL_BLOCK_LEDGER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace varnel::host {

struct BlockRecord {
    uintptr_t start = 0;
    uint32_t size = 0;
    uint32_t call = 0;  // the how-manyth AllocateMemory call of the run gave it, from 1
    std::string operation;  // the plug-in operation that asked for it, e.g. "OnInitialize"
    bool freed = false;
    const char* source = "AllocateMemory";  // the function that gave it
};

enum class FreeVerdict { Freed, AlreadyFreed, Foreign };

class BlockLedger {
public:
    // No limit: the host gives as long as it can.
    static constexpr uint64_t kNoLimit = UINT64_MAX;

    explicit BlockLedger(uint64_t limit = kNoLimit, const char* source = "AllocateMemory")
        : limit_(limit), source_(source) {}

    void SetLimit(uint64_t limit) { limit_ = limit; }

    // Whether a block of this size stays within the limit with those still held.
    bool MayAllocate(uint32_t bytes) const { return heldBytes_ + bytes <= limit_; }
    // Counts an AllocateMemory call, given or not; the number of the call.
    uint32_t CountCall() { return ++calls_; }
    void Add(uintptr_t start, uint32_t size, uint32_t call, const std::string& operation);
    // What freeing this pointer means; for Freed and AlreadyFreed, *record is its block.
    FreeVerdict Free(uintptr_t start, const BlockRecord** record);
    // Forgets a freed block whose memory is used again, so that its address may come back.
    void Forget(uintptr_t start);
    // The block (held or freed) whose guard region, from its start up to `reach` bytes past its
    // end, holds the address; null for none.
    const BlockRecord* Near(uintptr_t address, uint32_t reach) const;

    // Every block known, held or freed, in the order given.
    const std::vector<BlockRecord>& Blocks() const { return blocks_; }
    uint32_t HeldCount() const;
    uint64_t HeldBytes() const { return heldBytes_; }
    uint64_t PeakBytes() const { return peakBytes_; }

    // "a block of 24 bytes from AllocateMemory call 2 in OnInitialize" (or HeapAlloc, for a ledger
    // of the module's own heap)
    static std::string Describe(const BlockRecord& block);
    // ", 1 byte past the end of a block of 24 bytes ...", ", inside a freed block of ..." or ""
    // for an address that a fault touched.
    std::string DescribeAddress(uintptr_t address, uint32_t reach) const;

private:
    uint64_t limit_;
    const char* source_;
    uint32_t calls_ = 0;
    uint64_t heldBytes_ = 0;
    uint64_t peakBytes_ = 0;
    std::vector<BlockRecord> blocks_;
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_BLOCK_LEDGER_H

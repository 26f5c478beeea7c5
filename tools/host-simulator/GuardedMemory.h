// The worker's GuestMemory: reads memory that a plug-in hands the host without trusting it, and
// hands out the host's memory blocks from a guarded arena.
//
// Each page is checked with VirtualQuery before it is touched, so a bad pointer becomes a finding
// instead of a fault. Each block from AllocateMemory gets pages of its own that end at an
// inaccessible guard page (so a write past it faults at once), is filled with kFreshByte, and the
// few bytes between its end and the guard (blocks are 8-byte aligned) with kPadByte, checked when
// it is freed and when the module is unloaded. A freed block's pages become inaccessible and stay
// reserved for a while, so that a use after the free faults and a second free is told from a
// pointer the host never gave. A misuse ends the run (status 9) naming the block.
#ifndef VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H
#define VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H

#include <deque>
#include <map>
#include <string>

#include "BlockLedger.h"
#include "SimulatedHost.h"

namespace varnel::host {

class GuardedMemory : public GuestMemory {
public:
    static const uint8_t kFreshByte = 0xCD;
    static const uint8_t kPadByte = 0xFD;

    // operation names where the worker is, for the book of blocks; allocate and free name the
    // functions the plug-in calls (AllocateMemory and FreeMemory of the host, or HeapAlloc and
    // HeapFree of the module's own imports).
    GuardedMemory(const std::string& operation, const char* allocate = "AllocateMemory", const char* free = "FreeMemory")
        : operation_(operation), free_(free), ledger_(BlockLedger::kNoLimit, allocate) {}

    bool IsReadable(const void* address, uint32_t bytes) const override;
    bool IsWritable(void* address, uint32_t bytes) const override;
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override;
    void* Allocate(uint32_t bytes) override;
    // The same, filled with zeros rather than kFreshByte (HEAP_ZERO_MEMORY).
    void* AllocateZeroed(uint32_t bytes);
    // Whether the block is one this arena gave and still knows of.
    bool Knows(const void* block) const;
    void Free(void* block) override;

    // --memory-limit: the most bytes the plug-in may hold at once.
    void SetLimit(uint64_t bytes) { ledger_.SetLimit(bytes); }
    const BlockLedger& Blocks() const { return ledger_; }
    // Ends the run when a held block's bytes past its end were written.
    void CheckHeldBlocks(const std::string& when) const;
    // What a faulting access at this address touched: ", 1 byte past the end of a block ..." or "".
    std::string DescribeAddress(const void* address) const;

private:
    static const size_t kQuarantinedBlocks = 256;  // freed blocks kept inaccessible

    void CheckPadding(const BlockRecord& block, const std::string& when) const;

    const std::string& operation_;
    const char* free_;
    BlockLedger ledger_;
    std::map<uintptr_t, void*> regions_;  // each block's start, and the region it lies in
    std::deque<uintptr_t> quarantine_;    // freed blocks, oldest first
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_GUARDED_MEMORY_H

// A guarded arena of memory blocks, and the host's way of reading memory that a plug-in hands it
// without trusting it (GuestMemory): the one arena of both engines, for the host's blocks
// (AllocateMemory) and for the module's own heap blocks (HeapAlloc).
//
// Each range is checked with the pages (MemoryPages.h) before it is touched, so a bad pointer
// becomes a finding instead of a fault. Each block gets pages of its own that end at an
// inaccessible guard page (so a write past it faults at once), is filled with kFreshByte, and the
// few bytes between its end and the guard (blocks are 8-byte aligned) with kPadByte, checked when
// it is freed and when the module is unloaded. A freed block's pages become inaccessible and stay
// reserved for a while, so that a use after the free faults and a second free is told from a
// pointer the host never gave. A misuse ends the run (status 9, through the run's output) naming
// the block. Pure code: the engine gives the pages and the output, and owns both.
#ifndef VARNEL_HOST_MODEL_GUARDED_MEMORY_H
#define VARNEL_HOST_MODEL_GUARDED_MEMORY_H

#include <deque>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "BlockLedger.h"
#include "MemoryPages.h"
#include "RunOutput.h"
#include "SimulatedHost.h"

namespace varnel::host {

class GuardedMemory : public GuestMemory {
public:
    static constexpr uint8_t kFreshByte = 0xCD;
    static constexpr uint8_t kPadByte = 0xFD;
    // HeapAlloc's flag for a block filled with zeros (HEAP_ZERO_MEMORY).
    static constexpr uint32_t kHeapZeroMemory = 0x00000008;

    // operation names where the run is, for the book of blocks; allocate and free name the
    // functions the plug-in calls (AllocateMemory and FreeMemory of the host, or HeapAlloc and
    // HeapFree of the module's own imports).
    GuardedMemory(MemoryPages& pages, RunOutput& output, const std::string& operation,
                  const char* allocate = "AllocateMemory", const char* free = "FreeMemory")
        : pages_(pages),
          output_(output),
          operation_(operation),
          free_(free),
          ledger_(BlockLedger::kNoLimit, allocate) {}

    bool IsReadable(const void* address, uint32_t bytes) const override;
    bool IsWritable(void* address, uint32_t bytes) const override;
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override;
    void* Allocate(uint32_t bytes) override;
    // A block as HeapAlloc gives it with these flags: filled with zeros rather than kFreshByte
    // under kHeapZeroMemory.
    void* AllocateForHeap(uint32_t bytes, uint32_t flags);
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

    struct Region {
        uint8_t* start;
        uint32_t pages;  // the block's, before its guard page
    };

    bool PagesAllow(const void* address, uint32_t bytes, bool write) const;
    void CheckPadding(const BlockRecord& block, const std::string& when) const;

    MemoryPages& pages_;
    RunOutput& output_;
    const std::string& operation_;
    const char* free_;
    BlockLedger ledger_;
    std::map<uintptr_t, Region> regions_;  // each block's start, and the region it lies in
    std::deque<uintptr_t> quarantine_;  // freed blocks, oldest first
};

// What a faulting access at the address touched, for the end of a fault message: a block of the
// host's arena, or else one of the module heap's (either null while the run has none); "" for
// neither.
std::string DescribeFaultAddress(const GuardedMemory* memory, const GuardedMemory* heap, const void* address);

// The figures of a run's memory, each a name and its number: "memory.peak_bytes" and "memory.held_blocks"
// of the host's blocks, "heap.peak_bytes" of the module heap's.
std::vector<std::pair<std::string, uint64_t>> MemoryFigures(const GuardedMemory& memory, const GuardedMemory& heap);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_GUARDED_MEMORY_H

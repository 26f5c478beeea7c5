/*
 * Hands out blocks that each lie against an inaccessible guard page, and checks memory ranges
 * before the host touches them. Allocate enters a block in both the ledger, which judges later
 * frees, and regions_, which finds its pages again. Free checks the padding, closes the pages and
 * puts the block in a quarantine; the oldest block leaves both books when its pages are released.
 * A misuse goes to the run's output as a failure that ends the run, so the code after such a
 * report relies on not being reached.
 */
#include "GuardedMemory.h"

#include <string.h>

#include "ExitStatus.h"
#include "Format.h"

namespace varnel::host {

namespace {

const uintptr_t kPageSize = MemoryPages::kPageSize;
const uint64_t kBlockAlignment = 8;
const uint64_t kLargestBlock = 256u << 20;  // more than the console has

}  // namespace

bool GuardedMemory::PagesAllow(const void* address, uint32_t bytes, bool write) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // An empty range touches nothing, so it is allowed at any address, even null.
    if (bytes == 0) {
        return true;
    }
    // The second test catches a range that wraps past the top of the address space.
    if (at == 0 || at + bytes < at) {
        return false;
    }
    return pages_.Allows(address, bytes, write);
}

bool GuardedMemory::IsReadable(const void* address, uint32_t bytes) const { return PagesAllow(address, bytes, false); }

bool GuardedMemory::IsWritable(void* address, uint32_t bytes) const { return PagesAllow(address, bytes, true); }

// Sets length to the count of characters before the NUL, or to limit when none is found within
// limit characters; both return true. False means an unreadable page came first, and length is
// then left alone.
bool GuardedMemory::MeasureText(const char* text, uint32_t limit, uint32_t* length) const {
    uint32_t count = 0;
    while (count < limit) {
        // Check up to the end of the current page at once.
        uintptr_t at = reinterpret_cast<uintptr_t>(text + count);
        // Access is set for whole pages, so testing one byte covers the rest of its page. After
        // the first round, text + count lies at the start of a page.
        uint32_t toPageEnd = static_cast<uint32_t>(kPageSize - (at % kPageSize));
        if (!IsReadable(text + count, 1)) {
            return false;
        }
        for (uint32_t i = 0; i < toPageEnd && count < limit; ++i, ++count) {
            if (text[count] == '\0') {
                *length = count;
                return true;
            }
        }
    }
    *length = limit;
    return true;
}

void* GuardedMemory::Allocate(uint32_t bytes) {
    // Counted before the checks below, so a refused request uses up a call number too.
    const uint32_t call = ledger_.CountCall();
    // Rounds up to a multiple of 8, in 64 bits so that a size near 4 GiB cannot wrap: 13 becomes
    // 20 / 8 * 8 = 16.
    const uint64_t rounded = (static_cast<uint64_t>(bytes) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (!ledger_.MayAllocate(bytes) || rounded > kLargestBlock) {
        return nullptr;
    }
    // A block of 0 bytes still gets a page, but its start is the guard page itself, so any access
    // through it faults.
    const uint32_t pages = static_cast<uint32_t>(rounded == 0 ? 1 : (rounded + kPageSize - 1) / kPageSize);
    // The pages of the block, then one guard page that stays inaccessible.
    uint8_t* region = pages_.Reserve((pages + 1) * static_cast<uint32_t>(kPageSize));
    if (region == nullptr) {
        return nullptr;
    }
    if (!pages_.MakeAccessible(region, pages * static_cast<uint32_t>(kPageSize))) {
        pages_.Release(region, (pages + 1) * static_cast<uint32_t>(kPageSize));
        return nullptr;
    }
    uint8_t* guard = region + pages * kPageSize;
    // The block is pushed against the guard. With 13 bytes it starts 16 before the guard: a write
    // to bytes 13 to 15 changes the padding and is found later, while one to byte 16 faults at
    // once.
    uint8_t* start = guard - rounded;
    memset(start, kFreshByte, bytes);
    memset(start + bytes, kPadByte, static_cast<size_t>(rounded - bytes));
    ledger_.Add(reinterpret_cast<uintptr_t>(start), bytes, call, operation_);
    regions_[reinterpret_cast<uintptr_t>(start)] = Region{region, pages};
    return start;
}

void* GuardedMemory::AllocateForHeap(uint32_t bytes, uint32_t flags) {
    void* block = Allocate(bytes);
    if (block != nullptr && (flags & kHeapZeroMemory) != 0) {
        // Clears only the requested bytes; the padding must keep kPadByte for CheckPadding.
        memset(block, 0, bytes);
    }
    return block;
}

// Still true for a freed block until it leaves the quarantine.
bool GuardedMemory::Knows(const void* block) const { return regions_.count(reinterpret_cast<uintptr_t>(block)) != 0; }

void GuardedMemory::CheckPadding(const BlockRecord& block, const std::string& when) const {
    const uint8_t* end = reinterpret_cast<const uint8_t*>(block.start) + block.size;
    // Walks from the block's end to the next multiple of 8, at most 7 bytes; a size that is
    // already a multiple has no padding. The number reported is the first changed byte's distance
    // past the end, counted from 1.
    for (uint32_t i = 0; (block.size + i) % kBlockAlignment != 0; ++i) {
        if (end[i] != kPadByte) {
            output_.Failure(kExitPluginFault, "the plug-in wrote past the end of " + BlockLedger::Describe(block) +
                                                  " (" + std::to_string(i + 1) + (i == 0 ? " byte" : " bytes") +
                                                  " past it), found " + when);
        }
    }
}

void GuardedMemory::Free(void* block) {
    const BlockRecord* record = nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const FreeVerdict verdict = ledger_.Free(start, &record);
    if (verdict == FreeVerdict::AlreadyFreed) {
        output_.Failure(kExitPluginFault, "the plug-in freed " + BlockLedger::Describe(*record) +
                                              " a second time, with " + free_ + " in " + operation_);
    }
    if (verdict == FreeVerdict::Foreign) {
        output_.Failure(kExitPluginFault, "the plug-in handed " + std::string(free_) + " in " + operation_ +
                                              " a pointer (" + Pointer(block) + ") that is no block the host gave it");
    }
    // Must come before the pages are closed, since it reads the padding in them.
    CheckPadding(*record, "when it was freed in " + operation_);
    const Region& region = regions_[start];
    pages_.MakeInaccessible(region.start,
                            region.pages * static_cast<uint32_t>(kPageSize));  // A use after the free faults.
    quarantine_.push_back(start);
    // The 257th block in the quarantine pushes out the oldest, which bounds the address space that
    // freed blocks hold.
    if (quarantine_.size() > kQuarantinedBlocks) {
        const uintptr_t oldest = quarantine_.front();
        quarantine_.pop_front();
        const Region& released = regions_[oldest];
        // The guard page goes with the block's pages. The region is a reference into regions_, so
        // it is used before the erase.
        pages_.Release(released.start, (released.pages + 1) * static_cast<uint32_t>(kPageSize));
        regions_.erase(oldest);
        ledger_.Forget(oldest);
    }
}

void GuardedMemory::CheckHeldBlocks(const std::string& when) const {
    for (const BlockRecord& block : ledger_.Blocks()) {
        // The pages of freed blocks are inaccessible, and Free has already checked their padding.
        if (!block.freed) {
            CheckPadding(block, when);
        }
    }
}

std::string GuardedMemory::DescribeAddress(const void* address) const {
    return ledger_.DescribeAddress(reinterpret_cast<uintptr_t>(address), static_cast<uint32_t>(kPageSize));
}

std::string DescribeFaultAddress(const GuardedMemory* memory, const GuardedMemory* heap, const void* address) {
    const std::string block = memory != nullptr ? memory->DescribeAddress(address) : "";
    // The host's arena is asked first; the module's heap only when that gives no description.
    return block.empty() && heap != nullptr ? heap->DescribeAddress(address) : block;
}

std::vector<std::pair<std::string, uint64_t>> MemoryFigures(const GuardedMemory& memory, const GuardedMemory& heap) {
    return {{"memory.peak_bytes", memory.Blocks().PeakBytes()},
            {"memory.held_blocks", memory.Blocks().HeldCount()},
            {"heap.peak_bytes", heap.Blocks().PeakBytes()}};
}

}  // namespace varnel::host

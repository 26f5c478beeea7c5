/*
 * Keeps one record per block in the order added, with running totals of held and peak bytes. Free
 * only marks a record, so that a second free or a later fault can still be explained, until Forget
 * drops it. Forget must come before Add when an address is used again, or searches would meet the
 * old record first.
 */
#include "BlockLedger.h"

namespace varnel::host {

void BlockLedger::Add(uintptr_t start, uint32_t size, uint32_t call, const std::string& operation) {
    blocks_.push_back(BlockRecord{start, size, call, operation, false, source_});
    heldBytes_ += size;
    if (heldBytes_ > peakBytes_) {
        peakBytes_ = heldBytes_;
    }
}

// Only a block's exact start matches; a pointer into its middle is Foreign, and *record is then
// left unset. The record lies inside blocks_, so a later Add or Forget can invalidate the pointer.
FreeVerdict BlockLedger::Free(uintptr_t start, const BlockRecord** record) {
    for (BlockRecord& block : blocks_) {
        if (block.start != start) {
            continue;
        }
        *record = &block;
        if (block.freed) {
            return FreeVerdict::AlreadyFreed;
        }
        block.freed = true;
        heldBytes_ -= block.size;
        return FreeVerdict::Freed;
    }
    return FreeVerdict::Foreign;
}

void BlockLedger::Forget(uintptr_t start) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].start == start && blocks_[i].freed) {
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

const BlockRecord* BlockLedger::Near(uintptr_t address, uint32_t reach) const {
    for (const BlockRecord& block : blocks_) {
        // The first test keeps the subtraction from wrapping, and the 64-bit sum cannot overflow.
        if (address >= block.start && address - block.start < static_cast<uint64_t>(block.size) + reach) {
            return &block;
        }
    }
    return nullptr;
}

uint32_t BlockLedger::HeldCount() const {
    uint32_t count = 0;
    for (const BlockRecord& block : blocks_) {
        count += block.freed ? 0 : 1;
    }
    return count;
}

std::string BlockLedger::Describe(const BlockRecord& block) {
    return "a block of " + std::to_string(block.size) + (block.size == 1 ? " byte" : " bytes") + " from " +
           block.source + " call " + std::to_string(block.call) + " in " + block.operation;
}

std::string BlockLedger::DescribeAddress(uintptr_t address, uint32_t reach) const {
    const BlockRecord* block = Near(address, reach);
    if (block == nullptr) {
        return "";
    }
    if (address < block->start + block->size) {
        return ", inside " + (block->freed ? "a freed " + Describe(*block).substr(2) : Describe(*block));
    }
    // The first byte after the block counts as 1: for 24 bytes at 0x1000, address 0x1018 is 1 byte
    // past.
    uint64_t past = address - (block->start + block->size) + 1;
    return ", " + std::to_string(past) + (past == 1 ? " byte" : " bytes") + " past the end of " +
           (block->freed ? "a freed " + Describe(*block).substr(2) : Describe(*block));
}

}  // namespace varnel::host

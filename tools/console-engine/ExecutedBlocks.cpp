#include "ExecutedBlocks.h"

#include <cstring>

namespace varnel::console {

int JudgedBlock::IndexOf(uint32_t at) const {
    if (at < address || at - address >= size) return -1;
    for (size_t i = 0; i < starts.size(); ++i) {
        if (address + starts[i] == at) return int(i);
    }
    return -1;
}

bool ExecutedBlocks::Unchanged(const JudgedBlock& block) {
    return std::memcmp(block.bytes.data(), GuestSpace::Host(block.address), block.size) == 0;
}

JudgedBlock& ExecutedBlocks::Judge(uint32_t address, uint32_t size, const GuestSpace& space) {
    std::unique_ptr<JudgedBlock>& slot = blocks_[Key(address, size)];
    if (slot == nullptr) {
        slot = std::make_unique<JudgedBlock>();
    } else if (!slot->writable || Unchanged(*slot)) {
        recent_[Slot(address, size)] = slot.get();  // judged before, its place in recent_ taken since
        return *slot;
    }
    JudgedBlock& block = *slot;
    block.address = address;
    block.size = size;
    block.starts.clear();
    block.stepwise = false;
    const GuestRegion* region = space.RegionOf(address);
    const uint32_t available = region != nullptr ? region->base + region->size - address : 0;
    uint32_t offset = 0;
    while (offset < size) {
        const uint32_t at = address + offset;
        const uint32_t left = available > offset ? available - offset : 0;
        const JudgedInstruction& judged = code_.Judge(at, GuestSpace::Host(at), left);
        block.starts.push_back(static_cast<uint16_t>(offset));
        if (judged.verdict != CodeVerdict::Runs || judged.mxcsr != MxcsrAccess::None || judged.interrupts) {
            block.stepwise = true;
        }
        if (judged.verdict == CodeVerdict::Undecodable || judged.length == 0) break;
        offset += judged.length;
    }
    block.instructions = uint32_t(block.starts.size());
    // A block whose last instruction would reach past it is not the emulator's: run it step by step.
    if (offset != size) block.stepwise = true;
    block.writable = false;
    for (uint64_t page = address & ~(kPageBytes - 1); page < uint64_t(address) + size; page += kPageBytes) {
        block.writable = block.writable || space.Allows(page > address ? uint32_t(page) : address, 1, kGuestWrite);
    }
    block.bytes.assign(GuestSpace::Host(address), GuestSpace::Host(address) + size);
    recent_[Slot(address, size)] = &block;
    return block;
}

void ExecutedBlocks::Forget(uint32_t address, uint32_t bytes) {
    for (auto& [key, block] : blocks_) {
        // Compared from now on with the bytes it was judged from: changed, it is judged again.
        if (uint64_t(block->address) < uint64_t(address) + bytes && address < uint64_t(block->address) + block->size) {
            block->writable = true;
        }
    }
}

}  // namespace varnel::console

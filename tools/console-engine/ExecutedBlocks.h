// The console's CPU rule for code as it runs, a translated block at a time: the emulator calls the
// CPU once per block it runs (UC_HOOK_BLOCK), and each block is decoded once, instruction by
// instruction, by the rule of ExecutedCode.h. The block keeps its instruction count, so that the
// CPU counts a block's instructions in one addition, and where each instruction starts, so that a
// fault in the middle of a block is counted and named at its instruction. A block the plug-in may
// write to keeps the bytes it was judged from and is judged again when they changed; one whose
// bytes the host wrote is forgotten (Forget). A block that holds an instruction that needs more
// than the count (one the console's CPU refuses, an MXCSR load, a software interrupt) is marked
// for the CPU to run it instruction by instruction.
#ifndef VARNEL_CONSOLE_ENGINE_EXECUTED_BLOCKS_H
#define VARNEL_CONSOLE_ENGINE_EXECUTED_BLOCKS_H

#include <stdint.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include <unicorn/unicorn.h>

#include "ExecutedCode.h"
#include "GuestSpace.h"

namespace varnel::console {

struct JudgedBlock {
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t instructions = 0;
    std::vector<uint16_t> starts;  // each instruction's offset in the block
    bool writable = false;  // the guest may write its bytes: compared each time it runs
    std::vector<uint8_t> bytes;  // a writable block's bytes as judged
    // An instruction of it needs judging as it runs: the CPU runs the block one instruction at a time.
    bool stepwise = false;
    // The code hook over the block with which the CPU runs it a step at a time, or 0; it stays
    // when the block is judged again.
    uc_hook stepHook = 0;

    // The index of the instruction that starts at address, or -1.
    int IndexOf(uint32_t at) const;
};

class ExecutedBlocks {
public:
    explicit ExecutedBlocks(ExecutedCode& code) : code_(code) {}

    // The judged block the emulator translated at address, size bytes long; judges it when it is
    // new or its bytes changed.
    JudgedBlock& Find(uint32_t address, uint32_t size, const GuestSpace& space) {
        JudgedBlock* cached = recent_[Slot(address, size)];
        if (cached != nullptr && cached->address == address && cached->size == size &&
            (!cached->writable || Unchanged(*cached))) {
            return *cached;
        }
        return Judge(address, size, space);
    }
    // The host wrote the range: the blocks that overlap it are judged again if their bytes changed.
    void Forget(uint32_t address, uint32_t bytes);

private:
    static const uint32_t kRecentSlots = 1u << 12;
    static uint32_t Slot(uint32_t address, uint32_t size) {
        return (address ^ (address >> 12) ^ size) & (kRecentSlots - 1);
    }
    static uint64_t Key(uint32_t address, uint32_t size) { return uint64_t(address) << 32 | size; }
    static bool Unchanged(const JudgedBlock& block);
    // The block from blocks_ when it is there with the same bytes, else judged anew.
    JudgedBlock& Judge(uint32_t address, uint32_t size, const GuestSpace& space);

    ExecutedCode& code_;
    std::unordered_map<uint64_t, std::unique_ptr<JudgedBlock>> blocks_;
    std::array<JudgedBlock*, kRecentSlots> recent_ = {};
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_EXECUTED_BLOCKS_H

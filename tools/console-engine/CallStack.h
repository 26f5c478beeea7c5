// The plug-in's calls as the console engine runs them, for the stack shown under what ends a run
// (a fault, a hang, an instruction the console lacks, a host call refused).
//
// It watches the blocks the emulator enters, told of each by the CPU's own block hook (GuestCpu),
// so no instruction costs it anything and no second hook doubles what a block costs, and a block that leaves the stack pointer alone (a loop's body, most often) costs
// it one comparison: each block is decoded once, the first time it runs, for whether it ends with
// a call and whether it moves the stack pointer. A block that ends with a call pushed a frame
// whose return address lies at the stack pointer the next block starts with; a frame whose
// return slot the stack pointer has passed has returned (a ret, a tail call that popped the frame
// first, a jump out of it). A jump to another function that keeps the frame, a tail call, is seen
// as the same call.
#ifndef VARNEL_CONSOLE_ENGINE_CALL_STACK_H
#define VARNEL_CONSOLE_ENGINE_CALL_STACK_H

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnel::console {

class CallStack {
public:
    static constexpr size_t kKeptFrames = 256;  // the innermost calls kept; the outer ones are counted
    static constexpr size_t kShownFrames = 16;  // the innermost calls a message shows

    // Reads the engine's registers from now on; the stack lives as long as the engine.
    void Attach(uc_engine* engine);
    // The block of size bytes at address is about to run (the CPU's block hook calls it for each
    // block that runs). The same block again after one that left the stack pointer alone (a loop's
    // body) changes nothing, which costs one comparison here.
    void Enter(uc_engine* engine, uint64_t address, uint32_t size) {
        if (!stackMoved_ && (uint64_t(uint32_t(address)) << 32 | size) == lastKey_) return;
        EnterBlock(engine, address, size);
    }

    // "; called from RVA 0x1010, from RVA 0x1022", the call instruction of each call the plug-in
    // is in, innermost first (the operation's own function is the outermost caller); empty when
    // it is in no call below the operation. A call from outside the image is named by address.
    std::string Describe(uint32_t imageBase, uint32_t imageSize) const;
    // The return address of each call kept, outermost first.
    std::vector<uint32_t> ReturnAddresses() const;
    // How often the stack has changed: a watcher that saw the same number last saw this stack.
    uint64_t Changes() const { return changes_; }

private:
    struct Frame {
        uint32_t slot = 0;  // where its return address lies on the stack
        uint32_t returnAddress = 0;  // where the call returns to
    };
    void EnterBlock(uc_engine* engine, uint64_t address, uint32_t size);
    // The address of the call instruction that ends just before returnAddress, or 0.
    uint32_t CallBefore(uint32_t returnAddress) const;
    struct BlockKind {
        bool endsWithCall = false;
        bool movesStack = false;  // writes the stack pointer: a push, pop, call, ret, leave, add esp, ...
    };
    // What the block of size bytes at address does to the stack, decoded once.
    BlockKind KindOf(uint32_t address, uint32_t size);

    uc_engine* engine_ = nullptr;
    std::deque<Frame> frames_;  // outermost first
    size_t dropped_ = 0;  // outer frames no longer kept
    uint64_t changes_ = 0;  // each call and return seen
    uint32_t previousEnd_ = 0;  // where the block before ended, when it ended with a call; else 0
    bool stackMoved_ = true;  // the block before moved the stack pointer
    std::unordered_map<uint64_t, BlockKind> kinds_;  // by block address and size
    uint64_t lastKey_ = ~uint64_t(0);  // the block seen last, and its kind
    BlockKind lastKind_;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CALL_STACK_H

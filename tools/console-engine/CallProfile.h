// The instructions a run of the plug-in executed, counted by the block they ran in and the calls
// it ran under (CallStack.h), for `--profile`: a count of instructions, never of time, so that the
// same plug-in gives the same profile on every run and every machine.
//
// It watches the blocks the emulator runs with a block hook of its own, added after the call
// stack's, so that the stack it reads is the block's own; it costs nothing until a run asks for
// it. Each block adds its instruction count, as the CPU judged it (ExecutedBlocks.h), to the
// count of its address under the stack it ran in. A block that the emulator stopped before it
// ran (to run it in steps) is seen once, when it runs. A run that ended inside a block (a fault,
// the budget, the clock) counted that block whole: Settle gives it back what did not run.
#ifndef VARNEL_CONSOLE_ENGINE_CALL_PROFILE_H
#define VARNEL_CONSOLE_ENGINE_CALL_PROFILE_H

#include <unicorn/unicorn.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace varnel::console {

class CallStack;
class GuestCpu;

// The instructions of one block address under one stack of calls.
struct ProfileSample {
    std::vector<uint32_t> returnAddresses;  // of the calls the block ran under, outermost first
    uint32_t block = 0;  // where the block starts
    uint64_t instructions = 0;
};

class CallProfile {
public:
    // Counts the blocks the CPU runs from now on; the profile lives as long as the CPU.
    void Attach(uc_engine* engine, const GuestCpu& cpu, const CallStack& calls);
    // The CPU counted `instructions` in all: what the profile counted beyond it, of the block it
    // counted last, did not run.
    void Settle(uint64_t instructions);
    // The instructions counted so far.
    uint64_t Instructions() const { return counted_; }
    // Every block address under every stack, in a fixed order (by stack, then address).
    std::vector<ProfileSample> Samples() const;

private:
    static void OnBlock(uc_engine* engine, uint64_t address, uint32_t size, void* self);

    const GuestCpu* cpu_ = nullptr;
    const CallStack* calls_ = nullptr;
    std::map<std::vector<uint32_t>, uint32_t> stackIds_;  // each stack seen, by its return addresses
    std::vector<const std::vector<uint32_t>*> stacks_;  // by id
    uint64_t seenChanges_ = ~uint64_t(0);  // the stack's change count when it was last read
    uint32_t stackId_ = 0;  // the stack then
    std::unordered_map<uint64_t, uint64_t> counts_;  // by stack id and block address
    uint64_t* last_ = nullptr;  // the count the last block added to
    uint64_t lastKey_ = 0;  // and its key
    uint64_t lastAdded_ = 0;
    uint64_t counted_ = 0;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CALL_PROFILE_H

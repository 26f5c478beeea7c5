/*
 * Charges each block's instructions to a counter chosen by the block's address and a small id for
 * its call stack. OnBlock does so as blocks run, and copies the return addresses out of CallStack
 * only when its change count has moved. Settle corrects the last counter, and Samples turns the
 * ids back into stacks.
 */
#include "CallProfile.h"

#include <algorithm>

#include "CallStack.h"
#include "GuestCpu.h"

namespace varnel::console {

void CallProfile::Attach(uc_engine* engine, const GuestCpu& cpu, const CallStack& calls) {
    cpu_ = &cpu;
    calls_ = &calls;
    uc_hook hook;
    uc_hook_add(engine, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&CallProfile::OnBlock), this, 1, 0);
}

void CallProfile::OnBlock(uc_engine*, uint64_t address, uint32_t, void* self) {
    CallProfile& profile = *static_cast<CallProfile*>(self);
    if (profile.calls_->Changes() != profile.seenChanges_) {
        profile.seenChanges_ = profile.calls_->Changes();
        auto [known, added] = profile.stackIds_.emplace(profile.calls_->ReturnAddresses(), 0);
        if (added) {
            known->second = uint32_t(profile.stacks_.size());
            // A map's keys stay where they are as it grows, so the pointer holds without a second
            // copy of the stack.
            profile.stacks_.push_back(&known->first);
        }
        profile.stackId_ = known->second;
    }
    const uint64_t instructions = profile.cpu_->RunningBlockInstructions();
    const uint64_t key = uint64_t(profile.stackId_) << 32 | uint32_t(address);
    // A loop's block runs again and again: its count is the one the block before added to.
    if (key != profile.lastKey_ || profile.last_ == nullptr) {
        // Growth of an unordered_map does not move its elements either, so last_ stays valid
        // between blocks.
        profile.last_ = &profile.counts_[key];
        profile.lastKey_ = key;
    }
    *profile.last_ += instructions;
    profile.lastAdded_ = instructions;
    profile.counted_ += instructions;
}

void CallProfile::Settle(uint64_t instructions) {
    if (last_ == nullptr || counted_ <= instructions) return;
    // With 1000 counted, 993 run and a last block of 12, this takes back 7; the minimum keeps the
    // counter from going below zero.
    const uint64_t over = std::min(counted_ - instructions, lastAdded_);
    *last_ -= over;
    counted_ -= over;
    lastAdded_ -= over;
}

std::vector<ProfileSample> CallProfile::Samples() const {
    std::vector<ProfileSample> samples;
    for (const auto& [key, instructions] : counts_) {
        if (instructions == 0) continue;
        samples.push_back({*stacks_[key >> 32], uint32_t(key), instructions});
    }
    std::sort(samples.begin(), samples.end(), [](const ProfileSample& a, const ProfileSample& b) {
        return a.returnAddresses != b.returnAddresses ? a.returnAddresses < b.returnAddresses : a.block < b.block;
    });
    return samples;
}

}  // namespace varnel::console

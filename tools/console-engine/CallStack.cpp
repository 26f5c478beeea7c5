/*
 * Rebuilds the plug-in's call stack from block entries alone. EnterBlock uses what KindOf found in
 * the previous block: if that block moved the stack pointer, returned frames are popped, and if it
 * ended with a call, a frame is pushed. KindOf decodes a block once and remembers the answer by
 * address and size. Describe walks the frames for a message, with CallBefore finding the call
 * instruction behind each return address.
 */
#include "CallStack.h"

#include <Zydis/Zydis.h>

#include <vector>

#include "VarnelText.h"

namespace varnel::console {
namespace {

constexpr uint32_t kLongestCall = 7;  // call with a segment-free memory operand: FF /2 with SIB and disp32

// Compares the offset, as imageBase + imageSize could overflow 32 bits. With the base 0x63C00000,
// 0x63C01010 becomes RVA 0x1010.
std::string RvaText(uint32_t address, uint32_t imageBase, uint32_t imageSize) {
    if (address >= imageBase && address - imageBase < imageSize) return "RVA " + text::Hex(address - imageBase);
    return text::Hex(address, 8);
}

}  // namespace

void CallStack::Attach(uc_engine* engine) { engine_ = engine; }

void CallStack::EnterBlock(uc_engine* engine, uint64_t address, uint32_t size) {
    CallStack& stack = *this;
    // A call writes ESP itself, so a block that left ESP alone has no call waiting to be recorded,
    // and both steps can be skipped.
    if (stack.stackMoved_) {
        uint32_t esp = 0;
        uc_reg_read(engine, UC_X86_REG_ESP, &esp);
        // A return pops its address: with the slot at 0x1000, ESP is 0x1004 afterwards and the
        // frame goes, while inside the callee ESP is at most 0x1000 and it stays. The loop lets
        // one jump out of several calls drop them all.
        while (!stack.frames_.empty() && esp > stack.frames_.back().slot) {
            stack.frames_.pop_back();
            ++stack.changes_;
        }
        // The block before ended with a call: this one is its callee, entered with the return
        // address on top of the stack. (A block that starts where the call ended was not called:
        // the host returned to it, as its calls stop the emulator at the trap page.)
        if (stack.previousEnd_ != 0 && address != stack.previousEnd_) {
            stack.frames_.push_back({esp, stack.previousEnd_});
            ++stack.changes_;
            // The push has already raised changes_, so dropping the outermost frame needs no count
            // of its own.
            if (stack.frames_.size() > kKeptFrames) {
                stack.frames_.pop_front();
                ++stack.dropped_;
            }
        }
    }
    const uint32_t start = static_cast<uint32_t>(address);
    const BlockKind kind = stack.KindOf(start, size);
    // Kept for the next entry, where it serves as the new frame's return address.
    stack.previousEnd_ = kind.endsWithCall ? start + size : 0;
    stack.stackMoved_ = kind.movesStack;
}

CallStack::BlockKind CallStack::KindOf(uint32_t address, uint32_t size) {
    // The size is part of the key because blocks of different length can start at one address:
    // 0x63C01000 with size 0x20 gives 0x63C0100000000020.
    const uint64_t key = uint64_t(address) << 32 | size;
    if (key == lastKey_) return lastKind_;
    auto known = kinds_.find(key);
    if (known == kinds_.end()) {
        BlockKind kind;
        std::vector<uint8_t> bytes(size);
        if (size > 0 && uc_mem_read(engine_, address, bytes.data(), size) == UC_ERR_OK) {
            ZydisDecoder decoder;
            ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
            ZydisDecodedInstruction instruction;
            ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
            for (uint32_t offset = 0; offset < size;) {
                if (!ZYAN_SUCCESS(
                        ZydisDecoderDecodeFull(&decoder, bytes.data() + offset, size - offset, &instruction, operands)))
                    break;
                // operand_count takes in the hidden operands, through which push, pop, call and
                // ret write ESP.
                for (uint8_t i = 0; i < instruction.operand_count; ++i) {
                    if (operands[i].type == ZYDIS_OPERAND_TYPE_REGISTER &&
                        operands[i].reg.value == ZYDIS_REGISTER_ESP &&
                        (operands[i].actions & ZYDIS_OPERAND_ACTION_MASK_WRITE) != 0)
                        kind.movesStack = true;
                }
                offset += instruction.length;
                // Only the instruction that ends exactly at the block's end decides this; a call
                // can't be followed by more of the block.
                if (offset == size) kind.endsWithCall = instruction.meta.category == ZYDIS_CATEGORY_CALL;
            }
        } else {
            kind.movesStack = true;  // unread: looked at each time
        }
        known = kinds_.emplace(key, kind).first;
    }
    // Enter compares against this key too, so it must name the block seen last even when the kind
    // was already known.
    lastKey_ = key;
    lastKind_ = known->second;
    return lastKind_;
}

uint32_t CallStack::CallBefore(uint32_t returnAddress) const {
    uint8_t bytes[kLongestCall] = {};
    // An address below 7 would wrap round in the subtraction.
    if (returnAddress < kLongestCall ||
        uc_mem_read(engine_, returnAddress - kLongestCall, bytes, sizeof bytes) != UC_ERR_OK)
        return 0;
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    // The direct call (5 bytes) first, the commonest; then the indirect forms, shortest first.
    for (const uint32_t length : {5u, 2u, 3u, 6u, 7u, 4u}) {
        ZydisDecodedInstruction instruction;
        // The bytes end at the return address, so a 5-byte call is tried from bytes + 2. The
        // decoded length must match, or a shorter instruction at that start would pass for one
        // that reaches the return address.
        if (ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, bytes + kLongestCall - length, length,
                                                       &instruction)) &&
            instruction.length == length && instruction.meta.category == ZYDIS_CATEGORY_CALL)
            return returnAddress - length;
    }
    // Describe then shows the return address instead.
    return 0;
}

std::vector<uint32_t> CallStack::ReturnAddresses() const {
    std::vector<uint32_t> addresses;
    addresses.reserve(frames_.size());
    for (const Frame& frame : frames_) addresses.push_back(frame.returnAddress);
    return addresses;
}

std::string CallStack::Describe(uint32_t imageBase, uint32_t imageSize) const {
    std::string text;
    size_t shown = 0;
    // frames_ holds the outermost call first, so the walk runs backwards.
    for (auto frame = frames_.rbegin(); frame != frames_.rend() && shown < kShownFrames; ++frame, ++shown) {
        const uint32_t call = CallBefore(frame->returnAddress);
        text += (shown == 0 ? "; called from " : ", from ") +
                RvaText(call != 0 ? call : frame->returnAddress, imageBase, imageSize);
    }
    // With 256 frames kept, 16 shown and 3 dropped, 243 calls are further out.
    const size_t more = frames_.size() - shown + dropped_;
    if (more > 0) text += ", and " + std::to_string(more) + (more == 1 ? " call" : " calls") + " further out";
    return text;
}

}  // namespace varnel::console

/*
 * Judge decodes the instruction at a guest address with Zydis, decides whether the console's CPU
 * would run it, and keeps the answer under that address until the bytes there change. An
 * instruction that passes is also searched for an MXCSR memory operand, kept in a form from which
 * OperandAddress computes the address when the instruction runs. Describe and DescribeMxcsrLoad
 * turn such a judgement into the reason a run ended; they are static and leave the cache alone.
 */
#include "ExecutedCode.h"

#include <cstdio>
#include <cstring>

#include <unicorn/unicorn.h>

#include "ConsoleCpu.h"
#include "ConsoleCpuid.h"
#include "VarnelText.h"

namespace varnel::console {
namespace {

// The x86 limit on an instruction's length. JudgedInstruction::bytes has the same size, so this
// cap is also what keeps the copy at the end of Judge within it.
const uint32_t kLongestInstruction = 15;

// Port instructions, the interrupt flag's, and rdpmc: the performance counters are the system's,
// which a plug-in may not read (a user-mode process faults on it, as the OS does not allow it).
bool IsSystemOnly(const ZydisDecodedInstruction& instruction) {
    // Whether these fault depends on the I/O privilege level, or on a CR4 bit for rdpmc, and not
    // on ring 0 alone, so Judge asks for them beside the decoder's privileged attribute.
    return instruction.meta.category == ZYDIS_CATEGORY_IO || instruction.meta.category == ZYDIS_CATEGORY_IOSTRINGOP ||
           instruction.mnemonic == ZYDIS_MNEMONIC_CLI || instruction.mnemonic == ZYDIS_MNEMONIC_STI ||
           instruction.mnemonic == ZYDIS_MNEMONIC_RDPMC;
}

// "fs" or "gs" when an operand is memory through that segment, else empty.
const char* ThreadBlockSegment(const ZydisDecodedOperand* operands, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        if (operands[i].type != ZYDIS_OPERAND_TYPE_MEMORY) continue;
        if (operands[i].mem.segment == ZYDIS_REGISTER_FS) return "fs";
        if (operands[i].mem.segment == ZYDIS_REGISTER_GS) return "gs";
    }
    return "";
}

// Unicorn's name of a 32-bit general register, or 0.
int UnicornRegister(ZydisRegister reg) {
    switch (reg) {
        case ZYDIS_REGISTER_EAX: return UC_X86_REG_EAX;
        case ZYDIS_REGISTER_ECX: return UC_X86_REG_ECX;
        case ZYDIS_REGISTER_EDX: return UC_X86_REG_EDX;
        case ZYDIS_REGISTER_EBX: return UC_X86_REG_EBX;
        case ZYDIS_REGISTER_ESP: return UC_X86_REG_ESP;
        case ZYDIS_REGISTER_EBP: return UC_X86_REG_EBP;
        case ZYDIS_REGISTER_ESI: return UC_X86_REG_ESI;
        case ZYDIS_REGISTER_EDI: return UC_X86_REG_EDI;
        // 0 stands both for no register and for one that has no place here, such as bx in [bx+si].
        // A caller that must tell them apart compares the Zydis register with ZYDIS_REGISTER_NONE
        // as well.
        default: return 0;
    }
}

MxcsrAccess MxcsrAccessOf(ZydisMnemonic mnemonic) {
    switch (mnemonic) {
        case ZYDIS_MNEMONIC_LDMXCSR: return MxcsrAccess::Load;
        case ZYDIS_MNEMONIC_FXRSTOR: return MxcsrAccess::Restore;
        case ZYDIS_MNEMONIC_FXSAVE: return MxcsrAccess::Save;
        default: return MxcsrAccess::None;
    }
}

// Marks an instruction that loads or saves MXCSR with its memory operand.
void NoteMxcsrAccess(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand* operands,
                     JudgedInstruction& judged) {
    const MxcsrAccess access = MxcsrAccessOf(instruction.mnemonic);
    if (access == MxcsrAccess::None) return;
    for (uint8_t i = 0; i < instruction.operand_count_visible; ++i) {
        const ZydisDecodedOperand& operand = operands[i];
        if (operand.type != ZYDIS_OPERAND_TYPE_MEMORY) continue;
        judged.base = UnicornRegister(operand.mem.base);
        judged.index = UnicornRegister(operand.mem.index);
        // An addressing form of no 32-bit register (16-bit addressing) is left to the emulator.
        if ((operand.mem.base != ZYDIS_REGISTER_NONE && judged.base == 0) ||
            (operand.mem.index != ZYDIS_REGISTER_NONE && judged.index == 0)) {
            return;
        }
        judged.scale = operand.mem.scale;
        // A negative displacement is kept as its two's complement, and the 32-bit sum in
        // OperandAddress wraps back: [ebp-4] stores 0xFFFFFFFC, which with ebp at 0x1000 gives
        // 0xFFC.
        judged.displacement = operand.mem.disp.has_displacement ? static_cast<uint32_t>(operand.mem.disp.value) : 0;
        // Set last, so that an access other than None always comes with a complete operand.
        judged.mxcsr = access;
        return;
    }
}

}  // namespace

ExecutedCode::ExecutedCode() {
    ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisFormatterInit(&formatter_, ZYDIS_FORMATTER_STYLE_INTEL);
}

const JudgedInstruction& ExecutedCode::Judge(uint32_t address, const uint8_t* bytes, uint32_t available) {
    const uint32_t length = available < kLongestInstruction ? available : kLongestInstruction;
    auto found = judged_.find(address);
    // The length is tested first so that the comparison never reads past the available bytes: a
    // 5-byte entry with 2 bytes left before the region's end is decoded again instead.
    if (found != judged_.end() && found->second.length <= length &&
        std::memcmp(found->second.bytes, bytes, found->second.length) == 0) {
        return found->second;
    }
    JudgedInstruction judged;
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder_, bytes, length, &instruction, operands))) {
        judged.verdict = CodeVerdict::Undecodable;
        judged.length = static_cast<uint8_t>(length);
        for (uint32_t i = 0; i < (length < 4 ? length : 4); ++i) {
            char byte[16];
            std::snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "bytes " : " ", bytes[i]);
            judged.text += byte;
        }
    } else {
        char text[256];
        // The address lets the formatter print a relative branch as its absolute target: EB 10 at
        // 0x1000 is shown as a jump to 0x1012.
        ZydisFormatterFormatInstruction(&formatter_, &instruction, operands, instruction.operand_count_visible, text,
                                        sizeof text, address, ZYAN_NULL);
        judged.text = text;
        judged.isaSet = ZydisISASetGetString(instruction.meta.isa_set);
        judged.length = instruction.length;
        judged.segment = ThreadBlockSegment(operands, instruction.operand_count_visible);
        judged.interrupts = instruction.mnemonic == ZYDIS_MNEMONIC_INT || instruction.mnemonic == ZYDIS_MNEMONIC_INT3 ||
                            instruction.mnemonic == ZYDIS_MNEMONIC_INTO || instruction.mnemonic == ZYDIS_MNEMONIC_INT1;
        // The first rule that matches names the fault: an instruction the CPU lacks is reported as
        // such even when it also goes through fs. MXCSR operands are noted just for instructions
        // that pass, so a refused one keeps MxcsrAccess::None.
        if (!pe::ConsoleCpuExecutes(instruction)) {
            judged.verdict = CodeVerdict::NotOnConsole;
        } else if ((instruction.attributes & ZYDIS_ATTRIB_IS_PRIVILEGED) != 0 || IsSystemOnly(instruction)) {
            judged.verdict = CodeVerdict::Privileged;
        } else if (!judged.segment.empty()) {
            judged.verdict = CodeVerdict::ThreadBlock;
        } else {
            NoteMxcsrAccess(instruction, operands, judged);
        }
    }
    // For an undecodable entry the length is the whole window looked at, up to 15 bytes, so a
    // change to any of them leads to a new decoding.
    std::memcpy(judged.bytes, bytes, judged.length);
    if (found != judged_.end()) {
        // Overwritten in place: a reference returned earlier for this address now shows the new
        // judgement. References for other addresses stay valid, as an unordered_map does not move
        // its elements when it grows.
        found->second = std::move(judged);  // rewritten code
        return found->second;
    }
    return judged_.emplace(address, std::move(judged)).first->second;
}

std::string ExecutedCode::Describe(const JudgedInstruction& instruction, uint32_t rva) {
    std::string text = "RVA " + text::Hex(rva) + " " + instruction.text;
    switch (instruction.verdict) {
        case CodeVerdict::Runs: return text;
        case CodeVerdict::Undecodable:
            return "the console's CPU would raise an invalid-opcode fault here: " + text + " (no instruction)";
        case CodeVerdict::NotOnConsole:
            return "the console's CPU would raise an invalid-opcode fault here: " + text + " (" + instruction.isaSet +
                   ", which a Pentium III lacks)";
        case CodeVerdict::Privileged:
            return "the console's CPU would raise a general-protection fault here: " + text +
                   " (a privileged instruction, which a plug-in may not run)";
        case CodeVerdict::ThreadBlock:
            return "it reaches for its thread block through " + instruction.segment + " here: " + text +
                   " (a console host gives plug-ins no threads, no thread block and no structured exception handling)";
    }
    return text;
}

std::string ExecutedCode::DescribeMxcsrLoad(const JudgedInstruction& instruction, uint32_t rva, uint32_t value) {
    char text[256];
    // The bits that would fault. For 0x1FC0, which is the reset value 0x1F80 plus 0x40, just bit 6
    // is left and the message names DAZ alone. The caller has already found at least one such bit;
    // with none, the text would still speak of reserved bits.
    const uint32_t lacking = value & ~kConsoleMxcsrMask;
    std::snprintf(text, sizeof text,
                  "the console's CPU would raise a general-protection fault here: RVA 0x%X %s (it loads MXCSR "
                  "0x%08X, with %s, which a Pentium III lacks: its MXCSR mask is 0x%04X)",
                  static_cast<unsigned>(rva), instruction.text.c_str(), static_cast<unsigned>(value),
                  lacking == kMxcsrDaz         ? "bit 6 (DAZ, denormals are zero)"
                  : (lacking & kMxcsrDaz) != 0 ? "bit 6 (DAZ) and reserved bits"
                                               : "reserved bits",
                  static_cast<unsigned>(kConsoleMxcsrMask));
    return text;
}

}  // namespace varnel::console

#include "ExecutedCode.h"

#include <cstdio>
#include <cstring>

#include "ConsoleCpu.h"

namespace varnel::console {
namespace {

const uint32_t kLongestInstruction = 15;

bool IsPortOrInterruptFlag(const ZydisDecodedInstruction& instruction) {
    return instruction.meta.category == ZYDIS_CATEGORY_IO || instruction.meta.category == ZYDIS_CATEGORY_IOSTRINGOP ||
           instruction.mnemonic == ZYDIS_MNEMONIC_CLI || instruction.mnemonic == ZYDIS_MNEMONIC_STI;
}

bool UsesFs(const ZydisDecodedOperand* operands, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        if (operands[i].type == ZYDIS_OPERAND_TYPE_MEMORY && operands[i].mem.segment == ZYDIS_REGISTER_FS) return true;
    }
    return false;
}

}  // namespace

ExecutedCode::ExecutedCode() {
    ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisFormatterInit(&formatter_, ZYDIS_FORMATTER_STYLE_INTEL);
}

const JudgedInstruction& ExecutedCode::Judge(uint32_t address, const uint8_t* bytes, uint32_t available) {
    const uint32_t length = available < kLongestInstruction ? available : kLongestInstruction;
    auto found = judged_.find(address);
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
        ZydisFormatterFormatInstruction(&formatter_, &instruction, operands, instruction.operand_count_visible, text,
                                        sizeof text, address, ZYAN_NULL);
        judged.text = text;
        judged.isaSet = ZydisISASetGetString(instruction.meta.isa_set);
        judged.length = instruction.length;
        if (!check::ConsoleCpuExecutes(instruction)) {
            judged.verdict = CodeVerdict::NotOnConsole;
        } else if ((instruction.attributes & ZYDIS_ATTRIB_IS_PRIVILEGED) != 0 || IsPortOrInterruptFlag(instruction)) {
            judged.verdict = CodeVerdict::Privileged;
        } else if (UsesFs(operands, instruction.operand_count_visible)) {
            judged.verdict = CodeVerdict::ThreadBlock;
        }
    }
    std::memcpy(judged.bytes, bytes, judged.length);
    if (found != judged_.end()) {
        found->second = std::move(judged);  // rewritten code
        return found->second;
    }
    return judged_.emplace(address, std::move(judged)).first->second;
}

std::string ExecutedCode::Describe(const JudgedInstruction& instruction, uint32_t rva) {
    char where[32];
    std::snprintf(where, sizeof where, "RVA 0x%X ", static_cast<unsigned>(rva));
    std::string text = where + instruction.text;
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
        return "it reaches for its thread block through fs here: " + text +
               " (a console host gives plug-ins no threads, no thread block and no structured exception handling)";
    }
    return text;
}

}  // namespace varnel::console

// The console's CPU rule for code as it runs: each instruction the plug-in executes is decoded
// once (the verdict is kept by address, with the bytes it was made from, so that code the plug-in
// rewrites is decoded again) and judged with the same allow-list as the file check
// (ConsoleCpu.h), so code that only a jump into the middle of another instruction reaches is
// judged too. Privileged and port instructions, which a plug-in's code may not run, and accesses
// through fs (the thread block that a console host does not give) are refused as well.
#ifndef VARNEL_CONSOLE_HOST_EXECUTED_CODE_H
#define VARNEL_CONSOLE_HOST_EXECUTED_CODE_H

#include <stdint.h>

#include <string>
#include <unordered_map>

#include <Zydis/Zydis.h>

namespace varnel::console {

enum class CodeVerdict {
    Runs,          // a Pentium III runs it
    Undecodable,   // no instruction in 32-bit mode: an invalid-opcode fault
    NotOnConsole,  // an instruction the console's CPU lacks: an invalid-opcode fault
    Privileged,    // a privileged or port instruction: a general-protection fault
    ThreadBlock,   // reads or writes through fs: there is no thread block to point at
};

struct JudgedInstruction {
    CodeVerdict verdict = CodeVerdict::Runs;
    std::string text;    // "pxor xmm0, xmm0", or the bytes for an undecodable one
    std::string isaSet;  // "SSE2"
    // The bytes it was judged by: code the plug-in rewrote at the same address is judged again.
    uint8_t bytes[15] = {};
    uint8_t length = 0;
};

class ExecutedCode {
public:
    ExecutedCode();

    // Judges the instruction at address, given the bytes there (at most 15 are looked at).
    const JudgedInstruction& Judge(uint32_t address, const uint8_t* bytes, uint32_t available);

    // "the console's CPU would raise an invalid-opcode fault here: RVA 0x1004 pxor xmm0, xmm0
    // (SSE2)" for an instruction that does not run.
    static std::string Describe(const JudgedInstruction& instruction, uint32_t rva);

    // Whether the instruction at address has run (every instruction is judged before it runs).
    bool Ran(uint32_t address) const { return judged_.count(address) != 0; }

private:
    ZydisDecoder decoder_;
    ZydisFormatter formatter_;
    std::unordered_map<uint32_t, JudgedInstruction> judged_;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_HOST_EXECUTED_CODE_H

// The console's CPU rule for code as it runs: each instruction the plug-in executes is decoded
// once (the verdict is kept by address, with the bytes it was made from, so that code the plug-in
// rewrites is decoded again) and judged with the same allow-list as the file check
// (ConsoleCpu.h), so code that only a jump into the middle of another instruction reaches is
// judged too. Privileged and port instructions and rdpmc, which a plug-in's code may not run, and
// accesses through fs or gs (the thread block that a console host does not give) are refused as
// well. The instructions that load MXCSR are marked with their memory operand, so that the CPU can
// check the value each loads against the console's MXCSR mask (ConsoleCpuid.h) as it runs.
#ifndef VARNEL_CONSOLE_ENGINE_EXECUTED_CODE_H
#define VARNEL_CONSOLE_ENGINE_EXECUTED_CODE_H

#include <stdint.h>

#include <string>
#include <unordered_map>

#include <Zydis/Zydis.h>

namespace varnel::console {

enum class CodeVerdict {
    Runs,  // a Pentium III runs it
    Undecodable,  // no instruction in 32-bit mode: an invalid-opcode fault
    NotOnConsole,  // an instruction the console's CPU lacks: an invalid-opcode fault
    Privileged,  // a privileged or port instruction: a general-protection fault
    ThreadBlock,  // reads or writes through fs or gs: there is no thread block to point at
};

// How an instruction that runs touches MXCSR through memory.
enum class MxcsrAccess : uint8_t {
    None,
    Load,  // ldmxcsr: MXCSR from the operand
    Restore,  // fxrstor: MXCSR from the operand's 512-byte area
    Save,  // fxsave: MXCSR and its mask into that area
};

struct JudgedInstruction {
    CodeVerdict verdict = CodeVerdict::Runs;
    std::string text;  // "pxor xmm0, xmm0", or the bytes for an undecodable one
    std::string isaSet;  // "SSE2"
    std::string segment;  // "fs" or "gs", for a thread-block access
    bool interrupts = false;  // int, int3, into, int1: a software interrupt or trap
    // An MXCSR access's memory operand, as Unicorn's registers (0: none), scale and displacement.
    MxcsrAccess mxcsr = MxcsrAccess::None;
    int base = 0;
    int index = 0;
    uint32_t scale = 0;
    uint32_t displacement = 0;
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
    // "the console's CPU would raise a general-protection fault here: RVA 0x1004 ldmxcsr [esp]
    // (it loads MXCSR 0x00001FC0, with bit 6 (DAZ), ...)" for a load of bits the console lacks.
    static std::string DescribeMxcsrLoad(const JudgedInstruction& instruction, uint32_t rva, uint32_t value);
    // The address of an MXCSR access's operand, given the registers' values.
    template <typename ReadRegister>
    static uint32_t OperandAddress(const JudgedInstruction& instruction, ReadRegister read) {
        return (instruction.base != 0 ? read(instruction.base) : 0) +
               (instruction.index != 0 ? read(instruction.index) * instruction.scale : 0) + instruction.displacement;
    }

    // Whether the instruction at address has run (every instruction is judged before it runs).
    bool Ran(uint32_t address) const { return judged_.count(address) != 0; }

private:
    ZydisDecoder decoder_;
    ZydisFormatter formatter_;
    std::unordered_map<uint32_t, JudgedInstruction> judged_;
};

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_EXECUTED_CODE_H

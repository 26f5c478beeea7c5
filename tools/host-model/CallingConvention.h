// What every x86 calling convention promises the caller, and how a call that broke it is named.
// A callee must return with EBX, ESI, EDI and EBP as it found them, with the direction flag clear,
// and with the x87 control word and MXCSR as the caller set them. The worker records them around
// each plug-in operation (CheckedCall.h) and judges the difference here. Pure code.
#ifndef VARNEL_HOST_MODEL_CALLING_CONVENTION_H
#define VARNEL_HOST_MODEL_CALLING_CONVENTION_H

#include <stdint.h>

#include <string>

namespace varnel::host {

// The state a callee must leave as it was. The field order is the one CheckedCall.cpp stores.
struct PreservedState {
    uint32_t ebx;
    uint32_t esi;
    uint32_t edi;
    uint32_t ebp;
    uint32_t fpuControl;  // x87 control word (low 16 bits).
    uint32_t mxcsr;
    uint32_t eflags;  // Only the direction flag counts.
};

// What one call of the plug-in's code did, as the engine that made it measured it: the Windows
// worker's CallChecked, the console engine's emulated CPU.
struct PluginCallResult {
    uint32_t value = 0;  // EAX
    int64_t stackDelta = 0;  // ESP after the call minus where its convention puts it: 0 when balanced
    PreservedState before = {};  // what the plug-in was called with
    PreservedState after = {};  // what it returned with (put back as it was before the caller ran on)
};

enum class ConventionLevel { None, Warning, Failure };

// How a host's call into the plug-in passes its arguments.
enum class CallConvention {
    Thiscall,  // this in ECX, arguments on the stack, removed by the callee (the interfaces' operations)
    Stdcall,  // arguments on the stack, removed by the callee (the entry function)
    Cdecl,  // arguments on the stack, left for the caller (the factory)
};

struct ConventionFinding {
    ConventionLevel level;
    std::string reason;  // "OnInitialize changed EBX (0x0012FF10 before, 0x00000000 after)", ...
};

// The first difference that breaks the caller, else one that only changes its arithmetic, else
// none. A changed callee-saved register, a direction flag left set, or a floating-point exception
// unmasked (which makes the host's own float code fault) fail; a changed precision, rounding mode
// or denormal handling only changes the host's results, and warns.
ConventionFinding JudgePreservedState(const std::string& operation, const PreservedState& before,
                                      const PreservedState& after);

// Why a call that left ESP stackDelta bytes away from where its convention puts it breaks that
// convention, or "" for 0: "OnInitialize left the stack unbalanced: it left 8 bytes of arguments on
// it; the plug-in's OnInitialize does not use the interface's calling convention (thiscall on 32-bit
// x86)". operation names the call ("OnRender (frame 2)"), name the function ("OnRender").
std::string StackBalanceProblem(const std::string& operation, const std::string& name, int64_t stackDelta,
                                CallConvention convention);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_CALLING_CONVENTION_H

/*
 * Compares the CPU state recorded before and after a plug-in call, and words a stack imbalance.
 * JudgePreservedState returns at the first difference it meets, so its tests run from failures
 * down to warnings and their order decides which reason is reported. StackBalanceProblem works on
 * its own, from the stack difference alone. Neither keeps state between calls, and an empty text
 * means that nothing was wrong.
 */
#include "CallingConvention.h"

#include "Format.h"

namespace varnel::host {

namespace {

const uint32_t kDirectionFlag = 1u << 10;
const uint32_t kFpuExceptionMasks = 0x003Fu;  // x87 control word: IM DM ZM OM UM PM.
// Bits outside this mask are ignored in the comparison. Bit 12, the old infinity control, is
// compared too.
const uint32_t kFpuControlBits = 0x1F3Fu;  // The masks, precision and rounding control.
const uint32_t kMxcsrExceptionMasks = 0x1F80u;  // MXCSR: IM DM ZM OM UM PM.
// The low six bits are left out: they are sticky flags that ordinary SSE arithmetic sets, so
// comparing them would report harmless calculations.
const uint32_t kMxcsrControlBits = 0xFFC0u;  // The masks, rounding, flush-to-zero, denormals-are-zero.

std::string Changed(const std::string& operation, const std::string& what, uint32_t before, uint32_t after,
                    int digits) {
    return operation + " changed " + what + " (" + Hex(before, digits) + " before, " + Hex(after, digits) +
           " after), which the calling convention preserves";
}

}  // namespace

ConventionFinding JudgePreservedState(const std::string& operation, const PreservedState& before,
                                      const PreservedState& after) {
    const struct {
        const char* name;
        uint32_t before;
        uint32_t after;
    } registers[] = {{"EBX", before.ebx, after.ebx},
                     {"ESI", before.esi, after.esi},
                     {"EDI", before.edi, after.edi},
                     {"EBP", before.ebp, after.ebp}};
    for (const auto& reg : registers) {
        if (reg.before != reg.after) {
            return {ConventionLevel::Failure, Changed(operation, reg.name, reg.before, reg.after, 8)};
        }
    }
    // Only the state after the call is tested; the flag must be clear whatever it was before.
    if ((after.eflags & kDirectionFlag) != 0) {
        return {ConventionLevel::Failure,
                operation + " returned with the direction flag set, which the calling convention requires clear"};
    }
    // The masked copies decide, while the messages show the fuller values. Going from 0x027F to
    // 0x027B clears mask bit 0x04, so before & ~after is nonzero and the call fails.
    uint32_t fpuBefore = before.fpuControl & kFpuControlBits;
    uint32_t fpuAfter = after.fpuControl & kFpuControlBits;
    uint32_t mxcsrBefore = before.mxcsr & kMxcsrControlBits;
    uint32_t mxcsrAfter = after.mxcsr & kMxcsrControlBits;
    // An exception unmasked: a mask bit that was set is clear.
    if ((fpuBefore & ~fpuAfter & kFpuExceptionMasks) != 0) {
        return {ConventionLevel::Failure,
                Changed(operation, "the x87 control word", before.fpuControl & 0xFFFFu, after.fpuControl & 0xFFFFu, 4) +
                    "; it unmasked floating-point exceptions, so the host's own float code would fault"};
    }
    // 0x1F80 becoming 0x1D80 leaves 0x0200 here, an unmasked exception. A mask newly set gives 0
    // and falls through to the warning below.
    if ((mxcsrBefore & ~mxcsrAfter & kMxcsrExceptionMasks) != 0) {
        return {ConventionLevel::Failure, Changed(operation, "MXCSR", before.mxcsr, after.mxcsr, 8) +
                                              "; it unmasked SSE exceptions, so the host's own SSE code would fault"};
    }
    // Reached only when no mask was cleared, so what differs is precision, rounding or an extra
    // mask: 0x027F to 0x037F, for example, widens the precision from 53 to 64 bits.
    if (fpuBefore != fpuAfter) {
        return {ConventionLevel::Warning,
                Changed(operation, "the x87 control word", before.fpuControl & 0xFFFFu, after.fpuControl & 0xFFFFu, 4) +
                    "; the host's float results would change (precision or rounding)"};
    }
    if (mxcsrBefore != mxcsrAfter) {
        return {ConventionLevel::Warning, Changed(operation, "MXCSR", before.mxcsr, after.mxcsr, 8) +
                                              "; the host's SSE results would change (rounding or denormals)"};
    }
    return {ConventionLevel::None, ""};
}

std::string StackBalanceProblem(const std::string& operation, const std::string& name, int64_t stackDelta,
                                CallConvention convention) {
    if (stackDelta == 0) {
        return "";
    }
    // A cdecl callee removes no arguments, so one that pops 8 bytes itself shows up as 8 here.
    if (convention == CallConvention::Cdecl) {
        return operation + " left the stack unbalanced by " + std::to_string(stackDelta) +
               " bytes: it does not use the C calling convention (cdecl)";
    }
    std::string message = operation + " left the stack unbalanced: ";
    // The stack grows down, so a negative difference means ESP ended too low: -8 is two 4-byte
    // arguments that the callee did not remove.
    if (stackDelta < 0) {
        message += "it left " + std::to_string(-stackDelta) + " bytes of arguments on it";
    } else {
        message += "it removed " + std::to_string(stackDelta) + " bytes too many";
    }
    return message + "; the plug-in's " + name + " does not use " +
           (convention == CallConvention::Thiscall ? "the interface's calling convention (thiscall on 32-bit x86)"
                                                   : "the calling convention of its declaration (stdcall)");
}

}  // namespace varnel::host

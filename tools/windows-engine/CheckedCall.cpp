#include "CheckedCall.h"

#include <stddef.h>

// What the call stores where no register the plug-in returned with is needed to find it: the
// caller's frame, where ESP must be after the call, and the state the plug-in returned with.
struct CheckedCallScratch {
    uint32_t frame;  // The caller's EBP, which leads to its saved registers and arguments.
    uint32_t expectedEsp;
    uint32_t esp;
    uint32_t eax;
    varnel::host::PreservedState after;
};
CheckedCallScratch g_checkedCallScratch __asm__("varnel_checked_call_scratch");

static_assert(offsetof(CheckedCallScratch, after) == 16, "the offsets the call's code uses");
static_assert(offsetof(varnel::host::PreservedState, fpuControl) == 16 &&
                  offsetof(varnel::host::PreservedState, mxcsr) == 20 &&
                  offsetof(varnel::host::PreservedState, eflags) == 24,
              "the offsets the call's code uses");

// VarnelCallThiscall(function, self, arguments, count, &before): stores the state the callee must
// preserve, pushes the arguments last first, notes where ESP must be once the callee has removed
// them and calls. After the call it stores ESP, EAX and the preserved state as the callee left
// them, using absolute addresses only, then puts ESP, the direction flag, the x87 control word,
// MXCSR and its own frame back and restores EBX, ESI and EDI from that frame.
extern "C" __attribute__((naked))
uint32_t __cdecl VarnelCallThiscall(const void*, void*, const uint32_t*, uint32_t, varnel::host::PreservedState*) {
    __asm__ volatile(
        "pushl %ebp\n\t"
        "movl %esp, %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        "movl %ebp, varnel_checked_call_scratch\n\t"
        "movl 24(%ebp), %eax\n\t"
        "movl %ebx, 0(%eax)\n\t"
        "movl %esi, 4(%eax)\n\t"
        "movl %edi, 8(%eax)\n\t"
        "movl %ebp, 12(%eax)\n\t"
        "movl $0, 16(%eax)\n\t"
        "fnstcw 16(%eax)\n\t"
        "stmxcsr 20(%eax)\n\t"
        "pushfl\n\t"
        "popl 24(%eax)\n\t"
        "movl 20(%ebp), %ecx\n\t"
        "movl 16(%ebp), %edx\n\t"
        "1:\n\t"
        "testl %ecx, %ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%edx,%ecx,4)\n\t"
        "decl %ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl 20(%ebp), %eax\n\t"
        "leal (%esp,%eax,4), %eax\n\t"
        "movl %eax, varnel_checked_call_scratch+4\n\t"
        "movl 12(%ebp), %ecx\n\t"
        "calll *8(%ebp)\n\t"
        "movl %esp, varnel_checked_call_scratch+8\n\t"
        "movl %eax, varnel_checked_call_scratch+12\n\t"
        "movl %ebx, varnel_checked_call_scratch+16\n\t"
        "movl %esi, varnel_checked_call_scratch+20\n\t"
        "movl %edi, varnel_checked_call_scratch+24\n\t"
        "movl %ebp, varnel_checked_call_scratch+28\n\t"
        "movl varnel_checked_call_scratch+4, %esp\n\t"
        "pushfl\n\t"
        "popl varnel_checked_call_scratch+40\n\t"
        "cld\n\t"
        "movl $0, varnel_checked_call_scratch+32\n\t"
        "fnstcw varnel_checked_call_scratch+32\n\t"
        "stmxcsr varnel_checked_call_scratch+36\n\t"
        "movl varnel_checked_call_scratch, %ebp\n\t"
        "movl 24(%ebp), %eax\n\t"
        "fnclex\n\t"
        "fldcw 16(%eax)\n\t"
        "ldmxcsr 20(%eax)\n\t"
        "leal -12(%ebp), %esp\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "movl varnel_checked_call_scratch+12, %eax\n\t"
        "popl %ebp\n\t"
        "retl\n\t");
}

namespace varnel::windows {

using namespace varnel::host;

PluginCallResult CallChecked(const void* function, void* self, const uint32_t* arguments, uint32_t count) {
    PluginCallResult result;
    result.value = VarnelCallThiscall(function, self, arguments, count, &result.before);
    result.stackDelta = static_cast<int32_t>(g_checkedCallScratch.esp - g_checkedCallScratch.expectedEsp);
    result.after = g_checkedCallScratch.after;
    return result;
}

}  // namespace varnel::windows

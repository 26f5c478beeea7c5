#include "CheckedCall.h"

// VarnelCallThiscall(function, self, arguments, count, &delta): pushes the arguments last first,
// notes where ESP must be once the callee has removed them, calls, stores the difference and puts
// ESP back there. EBX, ESI, EDI and EBP are preserved by every x86 convention, so they carry the
// caller's state across the call.
extern "C" __attribute__((naked)) uint32_t __cdecl VarnelCallThiscall(const void*, void*, const uint32_t*, uint32_t,
                                                                      int32_t*) {
    __asm__ volatile(
        "pushl %ebp\n\t"
        "movl %esp, %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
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
        "leal (%esp,%eax,4), %esi\n\t"
        "movl 12(%ebp), %ecx\n\t"
        "calll *8(%ebp)\n\t"
        "movl %esp, %edx\n\t"
        "subl %esi, %edx\n\t"
        "movl %esi, %esp\n\t"
        "movl 24(%ebp), %ecx\n\t"
        "movl %edx, (%ecx)\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "popl %ebp\n\t"
        "retl\n\t");
}

namespace varnel::host {

CheckedResult CallChecked(const void* function, void* self, const uint32_t* arguments, uint32_t count) {
    CheckedResult result = {};
    result.value = VarnelCallThiscall(function, self, arguments, count, &result.stackDelta);
    return result;
}

}  // namespace varnel::host

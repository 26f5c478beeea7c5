// The stack probes that the compiler calls before a function whose frame is larger than one page
// (4 KiB): Windows grows a thread's stack one guard page at a time, so each page of the new frame
// must be touched in order, from the top down, before anything below it. Both are written in
// assembly: they run before the caller's frame exists, and must keep every register the caller
// relies on.
//
//   __chkstk (MSVC ABI): EAX holds the frame's size. It touches each page from ESP down, then
//       moves ESP down by EAX itself (the caller does not), keeping ECX and every other register
//       but EAX, as the MSVC contract says.
//   ___chkstk_ms (g++): EAX holds the size; it only touches the pages, keeps every register, and
//       the caller moves ESP down itself.
#if defined(_MSC_VER)
__asm__(
    "    .text\n"
    "    .globl __chkstk\n"
    "__chkstk:\n"
    "    pushl %ecx\n"
    "    leal 8(%esp), %ecx\n"  // ESP as the caller had it before the call
    "1:  cmpl $0x1000, %eax\n"
    "    jb 2f\n"
    "    subl $0x1000, %ecx\n"
    "    testl %ecx, (%ecx)\n"  // touch the next page down
    "    subl $0x1000, %eax\n"
    "    jmp 1b\n"
    "2:  subl %eax, %ecx\n"
    "    testl %ecx, (%ecx)\n"  // the frame's lowest page
    "    movl %esp, %eax\n"  // EAX: where ECX and the return address are kept
    "    movl %ecx, %esp\n"  // the new top of the stack
    "    movl (%eax), %ecx\n"  // ECX as it came
    "    pushl 4(%eax)\n"  // the return address, at the new top
    "    ret\n");
#else
__asm__(
    "    .text\n"
    "    .globl ___chkstk_ms\n"
    "___chkstk_ms:\n"
    "    pushl %ecx\n"
    "    pushl %eax\n"
    "    leal 12(%esp), %ecx\n"  // ESP as the caller had it before the call
    "1:  cmpl $0x1000, %eax\n"
    "    jb 2f\n"
    "    subl $0x1000, %ecx\n"
    "    testl %ecx, (%ecx)\n"
    "    subl $0x1000, %eax\n"
    "    jmp 1b\n"
    "2:  subl %eax, %ecx\n"
    "    testl %ecx, (%ecx)\n"
    "    popl %eax\n"
    "    popl %ecx\n"
    "    ret\n");
#endif

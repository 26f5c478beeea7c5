// What the console's processor can execute, as an allow-list of Zydis's ISA sets and extensions.
//
// The console's CPU is a Pentium III class chip: an i686 (P6) core with MMX and SSE and no SSE2.
// Everything a Pentium III has is listed; anything else, including every extension added after it,
// is refused by default, so a new Zydis release with new sets cannot let one through.
//
// Called by the CPU check for every decoded instruction; pure and thread-safe.
#ifndef VARNEL_PE_CONSOLE_CPU_H
#define VARNEL_PE_CONSOLE_CPU_H

#include <Zydis/Zydis.h>

namespace varnel::pe {

// True when the console's CPU executes the instruction that Zydis decoded in 32-bit mode.
bool ConsoleCpuExecutes(const ZydisDecodedInstruction& instruction);

}  // namespace varnel::pe

#endif  // VARNEL_PE_CONSOLE_CPU_H

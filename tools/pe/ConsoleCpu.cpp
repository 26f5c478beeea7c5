#include "ConsoleCpu.h"

#include <algorithm>
#include <array>

namespace varnel::pe {
namespace {

// The instruction groups of a Pentium III (Zydis names them after Intel's XED).
constexpr std::array kPentiumIIIIsaSets = {
    ZYDIS_ISA_SET_I86,  // 8086 base
    ZYDIS_ISA_SET_I186,  // 80186 additions
    ZYDIS_ISA_SET_I286REAL,  // 80286
    ZYDIS_ISA_SET_I286PROTECTED,  // 80286 protected-mode system instructions
    ZYDIS_ISA_SET_I386,  // 80386
    ZYDIS_ISA_SET_I486REAL,  // 80486: bswap, cmpxchg, xadd, cpuid, invd, wbinvd
    ZYDIS_ISA_SET_I486,  // 80486 system instructions
    ZYDIS_ISA_SET_PENTIUMREAL,  // Pentium: rdtsc, rdmsr, wrmsr, cmpxchg8b
    ZYDIS_ISA_SET_PENTIUMMMX,  // MMX, with the integer MMX additions that came with SSE
    ZYDIS_ISA_SET_LAHF,  // lahf/sahf, always present in 32-bit mode
    ZYDIS_ISA_SET_X87,  // x87 floating point
    ZYDIS_ISA_SET_PPRO,  // P6: ud2, sysenter, sysexit, fcomi, fucomi
    ZYDIS_ISA_SET_CMOV,  // P6 conditional moves
    ZYDIS_ISA_SET_FCMOV,  // P6 x87 conditional moves
    ZYDIS_ISA_SET_RDPMC,  // P6 performance counters
    ZYDIS_ISA_SET_FAT_NOP,  // P6 multi-byte nop (0f 1f) used as alignment padding
    ZYDIS_ISA_SET_PAUSE,  // pause runs as rep nop on CPUs that predate it
    ZYDIS_ISA_SET_FXSAVE,  // Pentium II: fxsave, fxrstor
    ZYDIS_ISA_SET_SSE,  // Pentium III: SSE
    ZYDIS_ISA_SET_SSEMXCSR,  // Pentium III: ldmxcsr, stmxcsr
    ZYDIS_ISA_SET_SSE_PREFETCH,  // Pentium III: prefetchnta, prefetcht0/1/2
};

// The extensions those groups belong to: a second gate, so that a set misfiled by the decoder
// still has to come from an extension the console has.
constexpr std::array kPentiumIIIIsaExtensions = {
    ZYDIS_ISA_EXT_BASE, ZYDIS_ISA_EXT_X87, ZYDIS_ISA_EXT_MMX, ZYDIS_ISA_EXT_SSE, ZYDIS_ISA_EXT_PAUSE,
};

template <typename List, typename Value>
bool Contains(const List& list, Value value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool ConsoleCpuExecutes(const ZydisDecodedInstruction& instruction) {
    return Contains(kPentiumIIIIsaSets, instruction.meta.isa_set) &&
           Contains(kPentiumIIIIsaExtensions, instruction.meta.isa_ext);
}

}  // namespace varnel::pe

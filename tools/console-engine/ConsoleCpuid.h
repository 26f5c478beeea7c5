// The console's processor as CPUID and MXCSR show it: an Intel Pentium III (Coppermine, with the
// console's 128 KiB 8-way second-level cache) whose features are the P6 family's, MMX, FXSR and
// SSE, and none of a later CPU's (no SSE2, no CLFLUSH, no hyper-threading, no SSE3). A plug-in
// that asks CPUID what it may run gets the console's answer, so code that chooses SSE2 only when
// the CPU has it takes the Pentium III's path here as it would on the console.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_CPUID_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_CPUID_H

#include <stdint.h>

namespace varnel::console {

// The vendor string of leaf 0, "GenuineIntel", as EBX, EDX, ECX.
const uint32_t kCpuidVendorEbx = 0x756E6547;  // "Genu"
const uint32_t kCpuidVendorEdx = 0x49656E69;  // "ineI"
const uint32_t kCpuidVendorEcx = 0x6C65746E;  // "ntel"
// The highest basic leaf: 2 (the cache descriptors); leaf 3, the serial number, is switched off.
const uint32_t kCpuidMaxBasicLeaf = 2;
// Leaf 1 EAX: family 6, model 8 (Coppermine), stepping 10 (a late Coppermine revision).
const uint32_t kCpuidSignature = 0x0000068A;
// Leaf 1 EBX: brand index 2 (Intel Pentium III); no CLFLUSH line size, logical count or APIC ID.
const uint32_t kCpuidBrandEbx = 0x00000002;
// Leaf 1 ECX: no feature of a later CPU (SSE3 and after).
const uint32_t kCpuidFeaturesEcx = 0;

// Leaf 1 EDX, one bit per feature the Pentium III has.
const uint32_t kCpuidFpu = 1u << 0;  // x87 on chip
const uint32_t kCpuidVme = 1u << 1;  // virtual-8086 mode extensions
const uint32_t kCpuidDe = 1u << 2;  // debugging extensions
const uint32_t kCpuidPse = 1u << 3;  // 4 MiB pages
const uint32_t kCpuidTsc = 1u << 4;  // rdtsc
const uint32_t kCpuidMsr = 1u << 5;  // rdmsr, wrmsr
const uint32_t kCpuidPae = 1u << 6;  // physical address extension
const uint32_t kCpuidMce = 1u << 7;  // machine-check exception
const uint32_t kCpuidCx8 = 1u << 8;  // cmpxchg8b
const uint32_t kCpuidSep = 1u << 11;  // sysenter, sysexit
const uint32_t kCpuidMtrr = 1u << 12;  // memory type range registers
const uint32_t kCpuidPge = 1u << 13;  // global pages
const uint32_t kCpuidMca = 1u << 14;  // machine-check architecture
const uint32_t kCpuidCmov = 1u << 15;  // cmov, fcmov, fcomi
const uint32_t kCpuidPat = 1u << 16;  // page attribute table
const uint32_t kCpuidPse36 = 1u << 17;  // 36-bit page size extension
const uint32_t kCpuidMmx = 1u << 23;  // MMX
const uint32_t kCpuidFxsr = 1u << 24;  // fxsave, fxrstor
const uint32_t kCpuidSse = 1u << 25;  // SSE
// The bits of later CPUs that the console's lacks, named for the tests that look for them.
const uint32_t kCpuidClflush = 1u << 19;  // clflush (Pentium 4)
const uint32_t kCpuidSse2 = 1u << 26;  // SSE2 (Pentium 4)
const uint32_t kCpuidHtt = 1u << 28;  // hyper-threading (Pentium 4)
const uint32_t kCpuidFeaturesEdx = kCpuidFpu | kCpuidVme | kCpuidDe | kCpuidPse | kCpuidTsc | kCpuidMsr | kCpuidPae |
                                   kCpuidMce | kCpuidCx8 | kCpuidSep | kCpuidMtrr | kCpuidPge | kCpuidMca | kCpuidCmov |
                                   kCpuidPat | kCpuidPse36 | kCpuidMmx | kCpuidFxsr | kCpuidSse;

// Leaf 2: one round of descriptors; instruction TLBs (4 KiB, 4 MiB pages), data TLBs (4 KiB,
// 4 MiB pages), 16 KiB first-level instruction and data caches, 128 KiB 8-way second-level cache.
const uint32_t kCpuidCacheEax = 0x03020101;
const uint32_t kCpuidCacheEdx = 0x0C040881;

// The MXCSR bits the Pentium III has (FXSAVE's MXCSR_MASK): all of the low 16 but DAZ (bit 6),
// which came with the Pentium 4. LDMXCSR or FXRSTOR of a value with another bit set is a
// general-protection fault.
const uint32_t kConsoleMxcsrMask = 0x0000FFBF;
const uint32_t kMxcsrDaz = 1u << 6;
// Where FXSAVE's 512-byte area holds MXCSR and MXCSR_MASK.
const uint32_t kFxsaveMxcsrOffset = 24;
const uint32_t kFxsaveMxcsrMaskOffset = 28;

struct CpuidAnswer {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// What the console's CPU answers for the leaf in EAX. A leaf past the highest basic one, the
// extended leaves (0x80000000 and up) among them, gets the highest basic leaf's answer, as an
// Intel CPU of its time gives it: the Pentium III has no extended leaves.
CpuidAnswer ConsoleCpuid(uint32_t leaf);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_CPUID_H

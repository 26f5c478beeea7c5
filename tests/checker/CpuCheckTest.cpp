// The CPU check on single instructions: what a Pentium III runs passes, anything later fails,
// and bytes that are no 32-bit instruction are counted.

#include "CpuCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using varnel::pe::CpuScan;
using varnel::pe::ScanCode;

struct InstructionCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool runs;  // on the console's CPU
    const char* mnemonic;
};

const InstructionCase kInstructions[] = {
    {"i386 base", {0x01, 0xC8}, true, "add"},
    {"i486 bswap", {0x0F, 0xC8}, true, "bswap"},
    {"Pentium cmpxchg8b", {0x0F, 0xC7, 0x08}, true, "cmpxchg8b"},
    {"Pentium rdtsc", {0x0F, 0x31}, true, "rdtsc"},
    {"P6 cmov", {0x0F, 0x44, 0xC1}, true, "cmovz"},
    {"P6 fcomi", {0xDF, 0xE9}, true, "fucomip"},
    {"P6 ud2", {0x0F, 0x0B}, true, "ud2"},
    {"x87 fld", {0xD9, 0xC0}, true, "fld"},
    {"MMX paddb", {0x0F, 0xFC, 0xC1}, true, "paddb"},
    {"SSE integer pshufw", {0x0F, 0x70, 0xC1, 0x1B}, true, "pshufw"},
    {"SSE addps", {0x0F, 0x58, 0xC1}, true, "addps"},
    {"SSE ldmxcsr", {0x0F, 0xAE, 0x10}, true, "ldmxcsr"},
    {"SSE prefetchnta", {0x0F, 0x18, 0x00}, true, "prefetchnta"},
    {"SSE sfence", {0x0F, 0xAE, 0xF8}, true, "sfence"},
    {"fxsave", {0x0F, 0xAE, 0x00}, true, "fxsave"},
    {"SSE2 paddq xmm", {0x66, 0x0F, 0xD4, 0xC1}, false, "paddq"},
    {"SSE2 paddq mm", {0x0F, 0xD4, 0xC1}, false, "paddq"},
    {"SSE2 lfence", {0x0F, 0xAE, 0xE8}, false, "lfence"},
    {"SSE2 movnti", {0x0F, 0xC3, 0x00}, false, "movnti"},
    {"clflush", {0x0F, 0xAE, 0x38}, false, "clflush"},
    {"SSE3 addsubps", {0xF2, 0x0F, 0xD0, 0xC1}, false, "addsubps"},
    {"SSSE3 pshufb", {0x66, 0x0F, 0x38, 0x00, 0xC1}, false, "pshufb"},
    {"SSE4.1 pminsd", {0x66, 0x0F, 0x38, 0x39, 0xC1}, false, "pminsd"},
    {"popcnt", {0xF3, 0x0F, 0xB8, 0xC1}, false, "popcnt"},
    {"AVX vaddps", {0xC5, 0xF8, 0x58, 0xC1}, false, "vaddps"},
    {"3DNow! prefetch", {0x0F, 0x0D, 0x00}, false, "prefetch"},
    {"AMD syscall", {0x0F, 0x05}, false, "syscall"},
    {"xgetbv", {0x0F, 0x01, 0xD0}, false, "xgetbv"},
};

TEST(CpuCheck, AllowsWhatAPentiumIIIRunsAndNothingLater) {
    for (const InstructionCase& c : kInstructions) {
        SCOPED_TRACE(c.what);
        const CpuScan scan = ScanCode(c.bytes.data(), c.bytes.size(), 0x1000);
        EXPECT_EQ(scan.undecodableBytes, 0u);
        EXPECT_EQ(scan.decodedInstructions, 1u);
        EXPECT_EQ(scan.Clean(), c.runs);
        if (!c.runs) {
            ASSERT_EQ(scan.findings.size(), 1u);
            EXPECT_EQ(scan.findings[0].mnemonic, c.mnemonic);
            EXPECT_EQ(scan.findings[0].rva, 0x1000u);
        }
    }
}

TEST(CpuCheck, AlignmentPaddingIsClean) {
    const std::vector<uint8_t> padding = {0xC3, 0xCC, 0xCC, 0x90, 0x66, 0x90, 0x0F, 0x1F, 0x40, 0x00};
    const CpuScan scan = ScanCode(padding.data(), padding.size(), 0);
    EXPECT_TRUE(scan.Clean());
    EXPECT_EQ(scan.decodedInstructions, 6u);
}

TEST(CpuCheck, CountsUndecodableBytesAndGoesOn) {
    // 0f 0a is no opcode; a truncated mov at the end is no instruction either.
    const std::vector<uint8_t> code = {0x90, 0x0F, 0x0A, 0xC3, 0x66, 0x0F, 0xD4, 0xC1, 0xB8, 0x01};
    const CpuScan scan = ScanCode(code.data(), code.size(), 0x2000);
    EXPECT_EQ(scan.undecodableBytes, 3u);
    EXPECT_EQ(scan.unsupportedInstructions, 1u);
    ASSERT_FALSE(scan.findings.empty());
    EXPECT_EQ(scan.findings[0].mnemonic, "(undecodable)");
    EXPECT_EQ(scan.findings[0].rva, 0x2001u);
    bool paddqNamed = false;
    for (const auto& finding : scan.findings) paddqNamed |= finding.mnemonic == "paddq" && finding.rva == 0x2004u;
    EXPECT_TRUE(paddqNamed);
}

TEST(CpuCheck, KeepsTheFirstFindingsAndCountsAll) {
    std::vector<uint8_t> code;
    for (int i = 0; i < 40; ++i) code.insert(code.end(), {0x66, 0x0F, 0xD4, 0xC1});
    const CpuScan scan = ScanCode(code.data(), code.size(), 0);
    EXPECT_EQ(scan.unsupportedInstructions, 40u);
    EXPECT_EQ(scan.findings.size(), CpuScan::kKeptFindings);
    EXPECT_EQ(varnel::pe::Describe(scan.findings[1]), "RVA 0x4 paddq xmm0, xmm1 (SSE2)");
}

}  // namespace

namespace {

TEST(CpuCheck, SkipsGnuConstructorListsOnlyWhenTheyPointIntoTheImage) {
    // ret; padding; a list with one entry at 0x10001000; an empty list.
    const std::vector<uint8_t> code = {0xC3, 0x90, 0x90, 0x90, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0x00, 0x10,
                                       0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    const CpuScan inImage = ScanCode(code.data(), code.size(), 0x1000, {0x10000000, 0x4000});
    EXPECT_TRUE(inImage.Clean()) << Describe(inImage.findings.at(0));
    EXPECT_EQ(inImage.constructorListBytes, 20u);

    const CpuScan outside = ScanCode(code.data(), code.size(), 0x1000, {0x20000000, 0x4000});
    EXPECT_FALSE(outside.Clean());
    EXPECT_GE(outside.undecodableBytes, 4u);  // the first list's start word
}

}  // namespace

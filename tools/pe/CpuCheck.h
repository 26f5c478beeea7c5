// The CPU-instruction check: decodes machine code as the console's 32-bit CPU would and reports
// every instruction it cannot execute and every byte that decodes as no instruction at all.
//
// Called by varnel-cpu-check and by varnel-check's `cpu` check; any tool may reuse it on any
// PE file. Decoding is a linear sweep from each executable section's start over its virtual size,
// and then follows the code from every entry point a caller can reach (the entry function, every
// exported function, every address in the code that a base relocation holds, such as a dispatch
// table's), along jumps and calls, so that code that the sweep decodes as part of another
// instruction is judged too. Functions are pure; results are values owned by the caller.
#ifndef VARNEL_PE_CPU_CHECK_H
#define VARNEL_PE_CPU_CHECK_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace llvm::object {
class COFFObjectFile;
}

namespace varnel::pe {

// One instruction the console's CPU lacks, or one undecodable byte.
struct CpuFinding {
    uint32_t rva = 0;  // relative virtual address (from the image base)
    std::string mnemonic;  // e.g. "paddq"; "(undecodable)" for a byte that is no instruction
    std::string text;  // the whole instruction, e.g. "paddq xmm0, xmm1", or the byte in hex
    std::string isaSet;  // Zydis's ISA set, e.g. "SSE2"; empty for an undecodable byte
};

struct CpuScan {
    static constexpr size_t kKeptFindings = 16;  // findings kept in detail; the rest are counted

    std::vector<CpuFinding> findings;  // the first kKeptFindings, in address order
    size_t unsupportedInstructions = 0;
    size_t undecodableBytes = 0;
    size_t decodedInstructions = 0;
    size_t executableSections = 0;
    size_t constructorListBytes = 0;  // GNU ld's constructor/destructor lists, data not code
    // Damaged tables of entry points (exports, base relocations), whose code was not followed.
    std::vector<std::string> unreadTables;

    bool Clean() const { return unsupportedInstructions == 0 && undecodableBytes == 0; }
    // Adds another scan's counts and findings (keeping the first kKeptFindings).
    void Merge(const CpuScan& other);
};

// Where the scanned code lies: a list entry must point into [imageBase, imageBase + imageSize).
struct ImageRange {
    uint64_t imageBase = 0;
    uint32_t imageSize = 0;
};

// Scans code that the image maps at rva. GNU ld places its constructor and destructor lists
// (a 0xFFFFFFFF word, pointers into the image, a zero word) in the code section; such a list at
// a 4-byte boundary is skipped as data and counted in constructorListBytes.
// starts, when given, receives the RVA of every instruction decoded.
CpuScan ScanCode(const uint8_t* code, size_t size, uint32_t rva, ImageRange image = {},
                 std::vector<uint32_t>* starts = nullptr);

// Scans every executable section (IMAGE_SCN_MEM_EXECUTE or IMAGE_SCN_CNT_CODE) of a PE image, up
// to its virtual size or its data in the file, whichever is smaller, then follows the code from
// its entry points; an instruction reached that way which the sweep did not decode is judged and
// counted as well. Sections whose data cannot be read are skipped: the sections check reports
// them.
CpuScan ScanModule(const llvm::object::COFFObjectFile& module);

// "RVA 0x1004 paddq xmm0, xmm1 (SSE2)", for messages.
std::string Describe(const CpuFinding& finding);

// "2 instructions the console's CPU lacks and 0 undecodable bytes: RVA 0x1004 paddq ... ; ..."
// with at most `shown` findings, each followed by ", " and what `place` says of its RVA (where
// it lies in the module) when that is not empty.
std::string Summarize(const CpuScan& scan, size_t shown,
                      const std::function<std::string(uint32_t rva)>& place = nullptr);

}  // namespace varnel::pe

#endif  // VARNEL_PE_CPU_CHECK_H

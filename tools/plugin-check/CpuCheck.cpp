#include "CpuCheck.h"

#include "ConsoleCpu.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>

#include <algorithm>
#include <cstdio>

namespace varnel::check {
namespace {

std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    return buffer;
}

void keep(CpuScan& scan, CpuFinding finding) {
    if (scan.findings.size() < CpuScan::kKeptFindings) scan.findings.push_back(std::move(finding));
}

}  // namespace

void CpuScan::merge(const CpuScan& other) {
    for (const CpuFinding& finding : other.findings) keep(*this, finding);
    unsupportedInstructions += other.unsupportedInstructions;
    undecodableBytes += other.undecodableBytes;
    decodedInstructions += other.decodedInstructions;
    executableSections += other.executableSections;
}

CpuScan scanCode(const uint8_t* code, size_t size, uint32_t rva) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);

    CpuScan scan;
    size_t offset = 0;
    while (offset < size) {
        const uint32_t address = rva + static_cast<uint32_t>(offset);
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code + offset, size - offset, &instruction,
                                                 operands))) {
            // Not an instruction in 32-bit mode: a 64-bit-only form, a truncated instruction or
            // data among the code. Count it and go on with the next byte.
            ++scan.undecodableBytes;
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", code[offset]);
            keep(scan, {address, "(undecodable)", std::string("byte ") + byte, ""});
            ++offset;
            continue;
        }
        ++scan.decodedInstructions;
        if (!consoleCpuExecutes(instruction)) {
            ++scan.unsupportedInstructions;
            char text[256];
            ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                            instruction.operand_count_visible, text, sizeof text,
                                            address, ZYAN_NULL);
            keep(scan, {address, ZydisMnemonicGetString(instruction.mnemonic), text,
                        ZydisISASetGetString(instruction.meta.isa_set)});
        }
        offset += instruction.length;
    }
    return scan;
}

CpuScan scanModule(const llvm::object::COFFObjectFile& module) {
    CpuScan scan;
    for (const llvm::object::SectionRef& sectionRef : module.sections()) {
        const llvm::object::coff_section* section = module.getCOFFSection(sectionRef);
        if (!(section->Characteristics &
              (llvm::COFF::IMAGE_SCN_MEM_EXECUTE | llvm::COFF::IMAGE_SCN_CNT_CODE)))
            continue;
        llvm::ArrayRef<uint8_t> contents;
        if (llvm::Error error = module.getSectionContents(section, contents)) {
            llvm::consumeError(std::move(error));
            continue;
        }
        // Past the virtual size the file holds only padding that the loader does not map as code.
        size_t size = contents.size();
        if (section->VirtualSize != 0) size = std::min<size_t>(size, section->VirtualSize);
        CpuScan part = scanCode(contents.data(), size, section->VirtualAddress);
        part.executableSections = 1;
        scan.merge(part);
    }
    return scan;
}

std::string describe(const CpuFinding& finding) {
    std::string text = "RVA " + hex(finding.rva) + " " + finding.text;
    if (!finding.isaSet.empty()) text += " (" + finding.isaSet + ")";
    return text;
}

std::string summarize(const CpuScan& scan, size_t shown) {
    std::string text = std::to_string(scan.unsupportedInstructions) +
                       (scan.unsupportedInstructions == 1 ? " instruction" : " instructions") +
                       " the console's CPU lacks and " + std::to_string(scan.undecodableBytes) +
                       (scan.undecodableBytes == 1 ? " undecodable byte" : " undecodable bytes");
    const size_t count = std::min(shown, scan.findings.size());
    for (size_t i = 0; i < count; ++i) text += (i == 0 ? ": " : "; ") + describe(scan.findings[i]);
    if (scan.unsupportedInstructions + scan.undecodableBytes > count && count > 0) text += "; ...";
    return text;
}

}  // namespace varnel::check

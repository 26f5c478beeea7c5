#include "CpuCheck.h"

#include "ConsoleCpu.h"
#include "PeModule.h"
#include "VarnelText.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace varnel::pe {
namespace {

using text::Escaped;
using text::Hex;
using text::Quoted;

void Keep(CpuScan& scan, CpuFinding finding) {
    if (scan.findings.size() < CpuScan::kKeptFindings) scan.findings.push_back(std::move(finding));
}

uint32_t Word(const uint8_t* bytes) { return LittleEndianWord(bytes); }

// The length of a GNU constructor or destructor list at offset, or 0 when there is none.
size_t ConstructorListLength(const uint8_t* code, size_t size, size_t offset, uint32_t rva, ImageRange image) {
    constexpr uint32_t kListStart = 0xFFFFFFFF;
    constexpr size_t kMostEntries = 1024;
    if ((rva + offset) % 4 != 0 || offset + 8 > size || Word(code + offset) != kListStart) return 0;
    for (size_t entry = 1; entry <= kMostEntries && offset + 4 * entry + 4 <= size; ++entry) {
        const uint32_t value = Word(code + offset + 4 * entry);
        if (value == 0) return 4 * entry + 4;
        if (value < image.imageBase || value >= image.imageBase + image.imageSize) return 0;
    }
    return 0;
}

// An executable section's code as the image maps it.
struct CodeSection {
    uint32_t rva = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

const CodeSection* SectionAt(const std::vector<CodeSection>& sections, uint32_t rva) {
    for (const CodeSection& section : sections) {
        if (rva >= section.rva && rva - section.rva < section.size) return &section;
    }
    return nullptr;
}

// Where a caller can enter the code: the entry function, the exported functions and every
// address in the code that a base relocation holds (dispatch tables, function pointers).
std::vector<uint32_t> EntryPoints(const llvm::object::COFFObjectFile& module, const std::vector<CodeSection>& sections,
                                  std::vector<std::string>& problems) {
    std::vector<uint32_t> entries;
    if (const llvm::object::pe32_header* header = module.getPE32Header()) {
        if (header->AddressOfEntryPoint != 0) entries.push_back(header->AddressOfEntryPoint);
    }
    const ExportTable exports = ReadExports(module);
    problems.insert(problems.end(), exports.problems.begin(), exports.problems.end());
    for (const ExportedSymbol& symbol : exports.symbols) {
        if (!symbol.forwarded && !symbol.data) entries.push_back(symbol.rva);
    }
    const uint64_t base = module.getImageBase();
    for (const RelocatedWord& word : ReadRelocatedWords(module, &problems)) {
        if (word.value >= base && SectionAt(sections, static_cast<uint32_t>(word.value - base)) != nullptr) {
            entries.push_back(static_cast<uint32_t>(word.value - base));
        }
    }
    return entries;
}

// Follows the code from each entry along jumps and calls, to the end of each path (a return, an
// unconditional jump, an instruction that ends execution, or bytes that decode as none), and
// judges each instruction that the linear sweep did not decode at that address.
CpuScan FollowCode(const std::vector<CodeSection>& sections, std::vector<uint32_t> pending,
                   const std::set<uint32_t>& swept) {
    constexpr size_t kMostInstructions = 1 << 20;
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    CpuScan scan;
    std::set<uint32_t> visited;
    std::map<uint32_t, CpuFinding> found;  // in address order
    while (!pending.empty() && visited.size() < kMostInstructions) {
        uint32_t address = pending.back();
        pending.pop_back();
        for (;;) {
            const CodeSection* section = SectionAt(sections, address);
            if (section == nullptr || !visited.insert(address).second) break;
            const size_t offset = address - section->rva;
            ZydisDecodedInstruction instruction;
            ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
            if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, section->bytes + offset, section->size - offset,
                                                     &instruction, operands)))
                break;
            if (swept.count(address) == 0) {
                ++scan.decodedInstructions;
                if (!ConsoleCpuExecutes(instruction)) {
                    ++scan.unsupportedInstructions;
                    char text[256];
                    ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                                    instruction.operand_count_visible, text, sizeof text, address,
                                                    ZYAN_NULL);
                    found[address] = {address, ZydisMnemonicGetString(instruction.mnemonic), text,
                                      ZydisISASetGetString(instruction.meta.isa_set)};
                }
            }
            const ZydisInstructionCategory category = instruction.meta.category;
            const bool branch = category == ZYDIS_CATEGORY_COND_BR || category == ZYDIS_CATEGORY_UNCOND_BR ||
                                category == ZYDIS_CATEGORY_CALL;
            ZyanU64 target = 0;
            if (branch && instruction.operand_count_visible > 0 && operands[0].type == ZYDIS_OPERAND_TYPE_IMMEDIATE &&
                ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&instruction, &operands[0], address, &target)) &&
                target <= UINT32_MAX) {
                pending.push_back(static_cast<uint32_t>(target));
            }
            if (category == ZYDIS_CATEGORY_UNCOND_BR || category == ZYDIS_CATEGORY_RET ||
                instruction.mnemonic == ZYDIS_MNEMONIC_INT3 || instruction.mnemonic == ZYDIS_MNEMONIC_UD2 ||
                instruction.mnemonic == ZYDIS_MNEMONIC_HLT)
                break;
            address += instruction.length;
        }
    }
    for (auto& [address, finding] : found) Keep(scan, std::move(finding));
    return scan;
}

}  // namespace

void CpuScan::Merge(const CpuScan& other) {
    for (const CpuFinding& finding : other.findings) Keep(*this, finding);
    unsupportedInstructions += other.unsupportedInstructions;
    undecodableBytes += other.undecodableBytes;
    decodedInstructions += other.decodedInstructions;
    executableSections += other.executableSections;
    constructorListBytes += other.constructorListBytes;
}

CpuScan ScanCode(const uint8_t* code, size_t size, uint32_t rva, ImageRange image, std::vector<uint32_t>* starts) {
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
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code + offset, size - offset, &instruction, operands))) {
            if (const size_t list = ConstructorListLength(code, size, offset, rva, image)) {
                scan.constructorListBytes += list;
                offset += list;
                continue;
            }
            // Not an instruction in 32-bit mode: a 64-bit-only form, a truncated instruction or
            // other data among the code. Count it and go on with the next byte.
            ++scan.undecodableBytes;
            Keep(scan, {address, "(undecodable)", "byte " + Hex(code[offset], 2), ""});
            ++offset;
            continue;
        }
        ++scan.decodedInstructions;
        if (starts != nullptr) starts->push_back(address);
        if (!ConsoleCpuExecutes(instruction)) {
            ++scan.unsupportedInstructions;
            char text[256];
            ZydisFormatterFormatInstruction(&formatter, &instruction, operands, instruction.operand_count_visible, text,
                                            sizeof text, address, ZYAN_NULL);
            Keep(scan, {address, ZydisMnemonicGetString(instruction.mnemonic), text,
                        ZydisISASetGetString(instruction.meta.isa_set)});
        }
        offset += instruction.length;
    }
    return scan;
}

CpuScan ScanModule(const llvm::object::COFFObjectFile& module) {
    CpuScan scan;
    std::vector<uint32_t> starts;
    std::vector<CodeSection> sections;
    for (const llvm::object::SectionRef& sectionRef : module.sections()) {
        const llvm::object::coff_section* section = module.getCOFFSection(sectionRef);
        if (!(section->Characteristics & (llvm::COFF::IMAGE_SCN_MEM_EXECUTE | llvm::COFF::IMAGE_SCN_CNT_CODE)))
            continue;
        llvm::ArrayRef<uint8_t> contents;
        if (llvm::Error error = module.getSectionContents(section, contents)) {
            llvm::consumeError(std::move(error));
            continue;
        }
        // Past the virtual size the file holds only padding that the loader does not map as code.
        size_t size = contents.size();
        if (section->VirtualSize != 0) size = std::min<size_t>(size, section->VirtualSize);
        const ImageRange image{module.getImageBase(),
                               module.getPE32Header() ? uint32_t(module.getPE32Header()->SizeOfImage) : 0u};
        CpuScan part = ScanCode(contents.data(), size, section->VirtualAddress, image, &starts);
        part.executableSections = 1;
        scan.Merge(part);
        sections.push_back({section->VirtualAddress, contents.data(), size});
    }
    const std::set<uint32_t> swept(starts.begin(), starts.end());
    CpuScan reached = FollowCode(sections, EntryPoints(module, sections, scan.unreadTables), swept);
    // What only the reached code shows comes after the sweep's findings, in address order.
    scan.Merge(reached);
    return scan;
}

std::string Describe(const CpuFinding& finding) {
    std::string text = "RVA " + Hex(finding.rva) + " " + finding.text;
    if (!finding.isaSet.empty()) text += " (" + finding.isaSet + ")";
    return text;
}

std::string Summarize(const CpuScan& scan, size_t shown, const std::function<std::string(uint32_t rva)>& place) {
    std::string text = std::to_string(scan.unsupportedInstructions) +
                       (scan.unsupportedInstructions == 1 ? " instruction" : " instructions") +
                       " the console's CPU lacks and " + std::to_string(scan.undecodableBytes) +
                       (scan.undecodableBytes == 1 ? " undecodable byte" : " undecodable bytes");
    const size_t count = std::min(shown, scan.findings.size());
    for (size_t i = 0; i < count; ++i) {
        text += (i == 0 ? ": " : "; ") + Describe(scan.findings[i]);
        const std::string where = place ? place(scan.findings[i].rva) : std::string();
        if (!where.empty()) text += ", " + where;
    }
    if (scan.unsupportedInstructions + scan.undecodableBytes > count && count > 0) text += "; ...";
    return text;
}

}  // namespace varnel::pe

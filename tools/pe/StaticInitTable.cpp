/*
 * Looks for the table of static initialisers in a module and returns its range and entries as
 * RVAs. It tries the .CRT section first and, if that yields no pointers, scans the executable
 * sections for a g++ constructor list, using the relocated words to tell pointers from other
 * bytes. Last, it notes whether a relocated word outside the table points into it.
 */
#include "StaticInitTable.h"

#include "PeModule.h"

#include <llvm/BinaryFormat/COFF.h>

#include <map>

namespace varnel::pe {
namespace {

constexpr uint32_t kListMarker = 0xFFFFFFFF;  // where g++'s constructor and destructor lists start
constexpr size_t kMostEntries = 4096;

// The little-endian word at offset of bytes, which holds it.
uint32_t WordAt(llvm::StringRef bytes, size_t offset) {
    return LittleEndianWord(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// The .CRT section's non-null pointers.
std::optional<StaticInitTable> MsvcTable(const llvm::object::COFFObjectFile& coff, const ImageBytes& image) {
    const uint64_t base = coff.getImageBase();
    for (const llvm::object::SectionRef& sectionRef : coff.sections()) {
        const llvm::object::coff_section* section = coff.getCOFFSection(sectionRef);
        if (SectionName(*section) != ".CRT") continue;
        const uint32_t size = std::min<uint32_t>(section->VirtualSize, section->SizeOfRawData);
        const llvm::StringRef bytes = image.Upto(section->VirtualAddress, size);
        StaticInitTable table{".CRT section",
                              section->VirtualAddress,
                              section->VirtualAddress + static_cast<uint32_t>(bytes.size()),
                              {},
                              false};
        // Null words are skipped rather than taken as an end, because the pointers may have gaps
        // between them.
        for (size_t offset = 0; offset + 4 <= bytes.size() && table.initialisers.size() < kMostEntries; offset += 4) {
            const uint32_t value = WordAt(bytes, offset);
            // Drops zeros along with any word at or below the image base, so the subtraction
            // cannot wrap: with base 0x400000, 0x401000 gives RVA 0x1000.
            if (value > base) table.initialisers.push_back(static_cast<uint32_t>(value - base));
        }
        // A section without pointers does not count as a table, which leaves the way open for
        // GnuTable.
        if (!table.initialisers.empty()) return table;
    }
    return std::nullopt;
}

// g++'s list in an executable section: -1, one or more relocated pointers, 0, and the destructor
// list's -1 right after it, as MinGW's linker script lays them out.
std::optional<StaticInitTable> GnuTable(const llvm::object::COFFObjectFile& coff, const ImageBytes& image,
                                        const std::map<uint32_t, uint32_t>& relocated) {
    const uint64_t base = coff.getImageBase();
    for (const llvm::object::SectionRef& sectionRef : coff.sections()) {
        const llvm::object::coff_section* section = coff.getCOFFSection(sectionRef);
        if (!(section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE)) continue;
        const llvm::StringRef bytes = image.Upto(section->VirtualAddress, section->SizeOfRawData);
        // Starts at the first offset whose RVA is a multiple of 4: for a section at 0x1002 that is
        // offset 2.
        for (size_t offset = (4 - section->VirtualAddress % 4) % 4; offset + 12 <= bytes.size(); offset += 4) {
            if (WordAt(bytes, offset) != kListMarker) continue;
            const uint32_t start = section->VirtualAddress + static_cast<uint32_t>(offset);
            StaticInitTable table{"constructor list", start, start, {}, false};
            size_t entry = offset + 4;
            // Asking for 8 bytes keeps room for the closing zero and the next marker, which are
            // read after the loop.
            for (; entry + 8 <= bytes.size() && table.initialisers.size() < kMostEntries; entry += 4) {
                const auto word = relocated.find(section->VirtualAddress + static_cast<uint32_t>(entry));
                // A word without a relocation ends the run. That is how the closing zero stops it,
                // and how a chance -1 among code bytes is told from a real list.
                if (word == relocated.end() || word->second <= base) break;
                table.initialisers.push_back(static_cast<uint32_t>(word->second - base));
            }
            // The size test must come before the two reads. A list longer than the cap fails here
            // too, as the word after its last accepted entry is not zero.
            if (table.initialisers.empty() || entry + 8 > bytes.size() || WordAt(bytes, entry) != 0 ||
                WordAt(bytes, entry + 4) != kListMarker)
                continue;
            // The range takes in the closing zero but not the destructor list's marker: a list at
            // 0x1100 with two pointers ends at 0x1110.
            table.end = section->VirtualAddress + static_cast<uint32_t>(entry) + 4;
            return table;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<StaticInitTable> FindStaticInitTable(const llvm::object::COFFObjectFile& coff) {
    std::map<uint32_t, uint32_t> relocated;
    // Keyed by RVA, so GnuTable can ask about a single address; if an RVA occurs twice, the later
    // value stays.
    for (const RelocatedWord& word : ReadRelocatedWords(coff)) relocated[word.rva] = word.value;
    const ImageBytes image(coff);
    std::optional<StaticInitTable> table = MsvcTable(coff, image);
    if (!table) table = GnuTable(coff, image, relocated);
    if (!table) return std::nullopt;
    const uint64_t base = coff.getImageBase();
    for (const auto& [rva, value] : relocated) {
        if (rva >= table->start && rva < table->end) continue;  // the table's own entries
        // The values are VAs, so the table's bounds are raised by the base. A pointer to the exact
        // end does not count.
        if (value >= base + table->start && value < base + table->end) table->referenced = true;
    }
    return table;
}

}  // namespace varnel::pe

// A module's tables (exports, imports, delay-load imports, TLS callbacks, base relocations, the
// debug directory), read
// with every directory, RVA, count, name and array checked against the image and the file before
// a byte of it is read. LLVM 14's accessors for these tables trust the RVAs and counts they find,
// so a damaged file would make them read past it, fault or loop; here LLVM only parses the headers
// and the section table, and a damaged table is a problem in words that names it ("its export
// table's name pointer 0x... lies outside the file"), which the checks fail on and the loaders
// refuse.
//
// Every reader is pure, returns values owned by the caller and does work bounded by the file's
// size and the caps below, whatever the file holds.
#ifndef VARNEL_PE_PE_TABLES_H
#define VARNEL_PE_PE_TABLES_H

#include <llvm/ADT/StringRef.h>
#include <llvm/Object/COFF.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::pe {

// Entries of one table read at most: an ordinal is 16 bits, so no module names more exports, and
// no real module imports more functions. Past them a table is damaged, not read for ever.
constexpr uint64_t kMostTableEntries = 65536;
// The longest name read from a table (an export's, an import's or a DLL's).
constexpr uint64_t kMostNameBytes = 4096;

// The file's bytes as the image maps them: the headers and each section's data.
class ImageBytes {
public:
    explicit ImageBytes(const llvm::object::COFFObjectFile& coff);

    // The `size` bytes at rva, when all of them lie in the headers or in one section's data
    // within the file; nothing otherwise.
    std::optional<llvm::StringRef> At(uint64_t rva, uint64_t size) const;
    // At most `size` bytes at rva: as many of them as the headers' or the section's data that
    // holds rva has in the file; empty when none does.
    llvm::StringRef Upto(uint64_t rva, uint64_t size) const;
    std::optional<uint32_t> Word(uint64_t rva) const;
    std::optional<uint16_t> Half(uint64_t rva) const;
    // The NUL-terminated string at rva, when it ends within the same data and within
    // kMostNameBytes.
    std::optional<std::string> String(uint64_t rva) const;

    uint32_t ImageSize() const { return imageSize_; }
    uint32_t ImageBase() const { return imageBase_; }
    // The data directory of this index, or nothing when the module has none (RVA or size 0).
    std::optional<llvm::object::data_directory> Directory(uint32_t index) const;

private:
    struct Region {
        uint64_t rva, size, offset;
    };
    llvm::StringRef file_;
    std::vector<Region> regions_;
    const llvm::object::COFFObjectFile& coff_;
    uint32_t imageSize_ = 0;
    uint32_t imageBase_ = 0;
};

struct ImportedFunction {
    std::string name;  // empty when imported by ordinal
    std::optional<uint16_t> ordinal;  // set when imported by ordinal
};

struct ImportedDll {
    std::string name;  // as the module names it
    std::vector<ImportedFunction> functions;
    uint32_t addressTable = 0;  // the RVA of the slots the loader fills, one word per function
};

struct ImportTable {
    std::vector<ImportedDll> dlls;  // in the order of the import directory, then delay-load
    std::vector<std::string> problems;  // entries that cannot be read, in words
};

// The import directory, and the delay-load directory when `withDelayLoad`.
ImportTable ReadImports(const llvm::object::COFFObjectFile& coff, bool withDelayLoad);

struct ExportedSymbol {
    uint32_t ordinal = 0;
    std::string name;  // empty when exported by ordinal only
    uint32_t rva = 0;
    bool forwarded = false;
    bool data = false;  // the address lies in a section that is not executable
};

struct ExportTable {
    // The exports in ordinal order; a slot of the address table without an address exports
    // nothing and is left out.
    std::vector<ExportedSymbol> symbols;
    // The name table in its own order: each name and the address-table slot it leads to.
    std::vector<std::pair<std::string, uint32_t>> names;
    uint32_t ordinalBase = 0;  // the ordinal of slot 0
    std::vector<std::string> problems;  // parts of the table that cannot be read, in words
};

ExportTable ReadExports(const llvm::object::COFFObjectFile& coff);

// The export a name leads to as the Windows loader finds it: by binary search of the name table,
// which it takes to be sorted, so a table out of order can miss a name it holds. Null when the
// search finds none.
const ExportedSymbol* FindExportByName(const ExportTable& table, const std::string& name);

// Why the name table is out of the order the Windows loader's search needs ("\"b\" comes before
// \"a\""), or empty when it is sorted.
std::string NameOrderProblem(const ExportTable& table);

struct TlsCallbacks {
    bool directory = false;  // the module has a TLS directory
    uint32_t listAddress = 0;  // the VA of the callback list, 0 when it has none
    std::vector<uint32_t> callbacks;  // their VAs, every one up to the closing zero
    std::vector<std::string> problems;
};

TlsCallbacks ReadTlsCallbacks(const llvm::object::COFFObjectFile& coff);

struct BaseRelocation {
    uint32_t rva = 0;
    uint8_t type = 0;
    uint16_t parameter = 0;  // HIGHADJ: the low half of the value, from the slot after it
};

struct BaseRelocations {
    uint32_t blocks = 0;
    std::vector<BaseRelocation> entries;  // in table order, padding (ABSOLUTE) included
    std::vector<std::string> problems;
};

BaseRelocations ReadBaseRelocations(const llvm::object::COFFObjectFile& coff);

// The CodeView record (RSDS) of the debug directory: the PDB the linker wrote with the module and
// the signature by which the two know each other.
struct CodeViewRecord {
    std::array<uint8_t, 16> guid{};
    uint32_t age = 0;
    std::string pdbPath;  // as the linker wrote it: often a bare name, sometimes a path of the build machine
};

struct DebugDirectory {
    std::optional<CodeViewRecord> codeView;  // the first RSDS record
    std::string problem;  // why a debug directory present cannot be read, in words
};

// The debug directory's first CodeView record; a module without a debug directory has neither a
// record nor a problem.
DebugDirectory ReadDebugDirectory(const llvm::object::COFFObjectFile& coff);

// The bytes a base relocation of this type changes (0 for ABSOLUTE, the padding), or nothing for
// a type that a PE32 image does not use.
std::optional<uint32_t> RelocatedBytes(uint8_t type);

}  // namespace varnel::pe

#endif  // VARNEL_PE_PE_TABLES_H

// The one reader of PE files in the checking tools: opens a file with LLVM's Object library, says
// what kind of file it is, and reads the tables the checks and the module descriptions need.
//
// A PeModule owns the file's bytes and the parsed object; `coff` stays valid as long as it lives.
// The table readers are pure and return values owned by the caller.
#ifndef VARNEL_PLUGIN_CHECK_PE_MODULE_H
#define VARNEL_PLUGIN_CHECK_PE_MODULE_H

#include <llvm/Object/Binary.h>
#include <llvm/Object/COFF.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

enum class PeKind {
    Unreadable,     // missing, not a regular file, or unreadable
    NotPe,          // readable, but no PE image LLVM can parse (text, ELF, a bare COFF object)
    NotPe32I386,    // a PE image, but not PE32 for i386 (e.g. a 64-bit module)
    Pe32I386,       // a PE32 image for i386: a program or a DLL
    DamagedDll,     // a PE32 i386 DLL by its headers that LLVM cannot parse: damaged inside
};

struct PeModule {
    PeKind kind = PeKind::Unreadable;
    std::string problem;  // why the file is not a PE32 i386 image, in words
    llvm::object::OwningBinary<llvm::object::Binary> binary;
    const llvm::object::COFFObjectFile* coff = nullptr;  // set for NotPe32I386 and Pe32I386
    std::string bytes;  // DamagedDll: the file, for the checks that read its headers themselves
};

PeModule OpenPeModule(const std::string& path);

// What the Windows loader makes of a file's headers, read from its bytes with the loader's own
// bounds. LLVM refuses a damaged file outright; the loader tells a cut file from one that is no
// module at all, and that decides the exit status.
enum class HeaderKind { NotPe, NotI386, NotDll, Damaged, I386Dll };

struct LoaderHeaders {
    HeaderKind kind = HeaderKind::NotPe;
    // For NotDll and I386Dll: the section table and the optional header, within the bytes, and
    // the data directories the optional header holds.
    const llvm::object::coff_section* sections = nullptr;
    uint32_t sectionCount = 0;
    const llvm::object::pe32_header* optional = nullptr;
    const llvm::object::data_directory* directories = nullptr;
    uint32_t directoryCount = 0;
};

LoaderHeaders ReadLoaderHeaders(llvm::StringRef bytes);

// The first section (in table order) whose data runs past the end of the file, or null.
const llvm::object::coff_section* FindSectionPastEnd(const LoaderHeaders& headers, uint64_t fileSize);

// A section's name as the table holds it (up to 8 bytes).
std::string SectionName(const llvm::object::coff_section& section);

struct ImportedFunction {
    std::string name;                 // empty when imported by ordinal
    std::optional<uint16_t> ordinal;  // set when imported by ordinal
};

struct ImportedDll {
    std::string name;  // as the module names it
    std::vector<ImportedFunction> functions;
};

struct ImportTable {
    std::vector<ImportedDll> dlls;      // in the order of the import directory, then delay-load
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

// The exports in ordinal order; a slot of the address table without an address exports nothing
// and is left out.
std::vector<ExportedSymbol> ReadExports(const llvm::object::COFFObjectFile& coff);

// How the module may be placed in memory: the flags DYNAMIC_BASE and NX_COMPAT, and its base
// relocations.
struct LoadingFlags {
    bool dynamicBase = false;
    bool nxCompatible = false;
    bool relocationsStripped = false;  // IMAGE_FILE_RELOCS_STRIPPED
    bool baseRelocations = false;      // the module has at least one block of them
};

LoadingFlags ReadLoadingFlags(const llvm::object::COFFObjectFile& coff);

// size bytes of the image at rva, from the file's data of the section that holds them; fewer when
// the file does not hold them all.
std::vector<uint8_t> ReadImageBytes(const llvm::object::COFFObjectFile& coff, uint32_t rva, uint32_t size);

// A 32-bit word of the image that a base relocation covers: where it lies and the address (VA at
// the preferred base) it holds.
struct RelocatedWord {
    uint32_t rva = 0;
    uint32_t value = 0;
};

// Every word the base relocations cover, in the table's order, read with every bound checked
// (LLVM's own walk of the blocks trusts their sizes); a damaged block ends the walk.
std::vector<RelocatedWord> ReadRelocatedWords(const llvm::object::COFFObjectFile& coff);

// A little-endian 32-bit word.
inline uint32_t LittleEndianWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A library error as one line, consuming it.
std::string ErrorText(llvm::Error error);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_PE_MODULE_H

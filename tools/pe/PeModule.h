// The one reader of PE files in the checking tools: opens a file with LLVM's Object library, says
// what kind of file it is and reads its headers; its tables are read by PeTables.h.
//
// A PeModule owns the file's bytes and the parsed object; `coff` stays valid as long as it lives.
#ifndef VARNEL_PE_PE_MODULE_H
#define VARNEL_PE_PE_MODULE_H

#include <llvm/Object/Binary.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/MemoryBuffer.h>

#include "PeTables.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::pe {

enum class PeKind {
    Unreadable,  // missing, not a regular file, or unreadable
    NotPe,  // readable, but no PE image LLVM can parse (text, ELF, a bare COFF object)
    NotPe32I386,  // a PE image, but not PE32 for i386 (e.g. a 64-bit module)
    Pe32I386,  // a PE32 image for i386: a program or a DLL
    DamagedDll,  // a PE32 i386 DLL by its headers that LLVM cannot parse: damaged inside
};

struct DirectoryDamage {
    uint32_t index = 0;  // of the data directory (llvm::COFF::IMPORT_TABLE, ...)
    std::string problem;  // "the import directory (RVA 0x100000, 0x28 bytes) lies outside the image (...)"
};

struct PeModule {
    PeKind kind = PeKind::Unreadable;
    std::string problem;  // why the file is not a PE32 i386 image, in words
    llvm::object::OwningBinary<llvm::object::Binary> binary;
    const llvm::object::COFFObjectFile* coff = nullptr;  // set for NotPe32I386 and Pe32I386
    std::string bytes;  // DamagedDll: the file, for the checks that read its headers themselves
    // DamagedDll: the data directory that leads out of the image or the file, when one does (the
    // usual reason LLVM refuses a DLL), named; otherwise empty.
    std::optional<DirectoryDamage> damage;
};

// Opens the file at path: a path that is missing, not a regular file (a folder, a FIFO, a device,
// a socket: refused before anything reads it) or unreadable is Unreadable.
PeModule OpenPeModule(const std::string& path);
// The same for bytes already read, which the PeModule keeps.
PeModule OpenPeBytes(std::unique_ptr<llvm::MemoryBuffer> file);

// What a path of this st_mode is, when it is not a regular file: "a FIFO, not a regular file".
std::string NotRegularFile(unsigned mode);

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

// Why the Windows loader refuses this section of a file of fileSize bytes and an image of
// imageSize, in words ("its section \".data\" lies past the end of the file ..."), or empty.
std::string SectionRefusal(const llvm::object::coff_section& section, uint64_t fileSize, uint32_t imageSize);

// Why the Windows loader refuses the section table, in words ("its section \".data\" ..."), or empty.
std::string SectionTableRefusal(const LoaderHeaders& headers, uint64_t fileSize);

// The first data directory that a loader follows (exports, imports, base relocations, debug, TLS,
// load configuration, delay-load imports) whose table lies outside the image or starts outside the
// file's data, or nothing.
std::optional<DirectoryDamage> FindDirectoryDamage(const LoaderHeaders& headers, llvm::StringRef bytes);

// A section's name as the table holds it (up to 8 bytes).
std::string SectionName(const llvm::object::coff_section& section);

// How the module may be placed in memory: the flags DYNAMIC_BASE and NX_COMPAT, and its base
// relocations.
struct LoadingFlags {
    bool dynamicBase = false;
    bool nxCompatible = false;
    bool relocationsStripped = false;  // IMAGE_FILE_RELOCS_STRIPPED
    bool baseRelocations = false;  // the module has at least one block of them
};

LoadingFlags ReadLoadingFlags(const llvm::object::COFFObjectFile& coff);

// A 32-bit word of the image that a base relocation covers: where it lies and the address (VA at
// the preferred base) it holds.
struct RelocatedWord {
    uint32_t rva = 0;
    uint32_t value = 0;
};

// Every word the base relocations cover, in the table's order, read with every bound checked
// (LLVM's own walk of the blocks trusts their sizes); a damaged block ends the walk, and what
// is wrong with the table goes into `problems` when it is given.
std::vector<RelocatedWord> ReadRelocatedWords(const llvm::object::COFFObjectFile& coff,
                                              std::vector<std::string>* problems = nullptr);

// A little-endian 32-bit word.
inline uint32_t LittleEndianWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A library error as one line, consuming it.
std::string ErrorText(llvm::Error error);

}  // namespace varnel::pe

#endif  // VARNEL_PE_PE_MODULE_H

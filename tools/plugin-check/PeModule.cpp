#include "PeModule.h"

#include "Text.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Support/Error.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace varnel::check {
namespace {

using llvm::object::COFFObjectFile;
using llvm::object::coff_section;

// Copies a T from offset when all of it lies within the bytes.
template <typename T>
bool ReadAt(llvm::StringRef bytes, uint64_t offset, T& value) {
    if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

template <typename Directories>
void ReadImportDirectories(const Directories& directories, ImportTable& table) {
    for (const auto& directory : directories) {
        ImportedDll dll;
        llvm::StringRef name;
        if (llvm::Error error = directory.getName(name)) {
            table.problems.push_back("an import directory entry cannot be read (" + ErrorText(std::move(error)) + ")");
            continue;
        }
        dll.name = name.str();
        const std::string unreadable = "an import from " + Escaped(dll.name) + " cannot be read (";
        for (const auto& symbol : directory.imported_symbols()) {
            bool byOrdinal = false;
            ImportedFunction function;
            llvm::Error error = symbol.isOrdinal(byOrdinal);
            if (!error && byOrdinal) {
                uint16_t ordinal = 0;
                error = symbol.getOrdinal(ordinal);
                function.ordinal = ordinal;
            } else if (!error) {
                llvm::StringRef functionName;
                error = symbol.getSymbolName(functionName);
                function.name = functionName.str();
            }
            if (error) table.problems.push_back(unreadable + ErrorText(std::move(error)) + ")");
            else dll.functions.push_back(std::move(function));
        }
        table.dlls.push_back(std::move(dll));
    }
}

// Whether the address lies in a section that holds code.
bool InExecutableSection(const COFFObjectFile& coff, uint32_t rva) {
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        const uint32_t size = std::max(section->VirtualSize, section->SizeOfRawData);
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < size)
            return (section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE) != 0;
    }
    return false;
}

}  // namespace

std::string ErrorText(llvm::Error error) {
    std::string text = llvm::toString(std::move(error));
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

PeModule OpenPeModule(const std::string& path) {
    PeModule module;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        module.problem = "cannot read " + path + ": no such file";
        return module;
    }
    if (!S_ISREG(status.st_mode) || ::access(path.c_str(), R_OK) != 0) {
        module.problem = "cannot read " + path + ": not a readable file";
        return module;
    }
    llvm::Expected<llvm::object::OwningBinary<llvm::object::Binary>> binary =
        llvm::object::createBinary(path);
    if (!binary) {
        module.kind = PeKind::NotPe;
        const std::string why = ErrorText(binary.takeError());
        module.problem = "not a PE file (" + why + ")";
        // A file that is a PE32 i386 DLL by its headers is damaged inside; the checks that exist
        // for what is wrong read it themselves.
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (ReadLoaderHeaders(bytes).kind == HeaderKind::I386Dll) {
            module.kind = PeKind::DamagedDll;
            module.problem = "LLVM's Object library cannot read the module (" + why + ")";
            module.bytes = std::move(bytes);
        }
        return module;
    }
    module.binary = std::move(*binary);
    const auto* coff = llvm::dyn_cast<COFFObjectFile>(module.binary.getBinary());
    if (coff == nullptr || coff->getDOSHeader() == nullptr) {
        module.kind = PeKind::NotPe;
        module.problem = "not a PE file";
        return module;
    }
    module.coff = coff;
    if (coff->getMachine() != llvm::COFF::IMAGE_FILE_MACHINE_I386 || coff->getPE32Header() == nullptr) {
        char machine[16];
        std::snprintf(machine, sizeof machine, "0x%04X", static_cast<unsigned>(coff->getMachine()));
        module.kind = PeKind::NotPe32I386;
        module.problem = std::string("not a PE32 image for i386 (") +
                         (coff->getPE32Header() ? "PE32" : "PE32+") + ", machine " + machine + ")";
        return module;
    }
    module.kind = PeKind::Pe32I386;
    return module;
}

LoaderHeaders ReadLoaderHeaders(llvm::StringRef bytes) {
    LoaderHeaders headers;
    llvm::object::dos_header dos;
    uint32_t signature = 0;
    if (!ReadAt(bytes, 0, dos) || std::memcmp(dos.Magic, "MZ", 2) != 0) return headers;
    const uint64_t ntHeaders = dos.AddressOfNewExeHeader;
    if (!ReadAt(bytes, ntHeaders, signature)) {
        // A DOS header whose pointer leads past the bytes: a cut module, or none at all.
        if (bytes.size() > sizeof dos && ntHeaders >= sizeof dos) headers.kind = HeaderKind::Damaged;
        return headers;
    }
    if (std::memcmp(&signature, llvm::COFF::PEMagic, sizeof signature) != 0) return headers;
    const uint64_t fileHeaderAt = ntHeaders + sizeof signature;
    const uint64_t optionalAt = fileHeaderAt + sizeof(llvm::object::coff_file_header);
    llvm::object::coff_file_header file;
    uint16_t magic = 0;
    if (!ReadAt(bytes, fileHeaderAt, file) || !ReadAt(bytes, optionalAt, magic)) {
        headers.kind = HeaderKind::Damaged;
        return headers;
    }
    if (file.Machine != llvm::COFF::IMAGE_FILE_MACHINE_I386 || magic != llvm::COFF::PE32Header::PE32) {
        headers.kind = HeaderKind::NotI386;
        return headers;
    }
    const uint64_t optionalSize = file.SizeOfOptionalHeader;
    // The fixed part of the optional header, before its data directories.
    constexpr uint64_t kFixedOptionalHeader = sizeof(llvm::object::pe32_header);
    const uint64_t sectionTable = optionalAt + optionalSize;
    if (optionalSize < kFixedOptionalHeader || sectionTable > bytes.size() ||
        sectionTable + uint64_t(file.NumberOfSections) * sizeof(coff_section) > bytes.size()) {
        headers.kind = HeaderKind::Damaged;
        return headers;
    }
    headers.sections = reinterpret_cast<const coff_section*>(bytes.data() + sectionTable);
    headers.sectionCount = file.NumberOfSections;
    headers.optional = reinterpret_cast<const llvm::object::pe32_header*>(bytes.data() + optionalAt);
    headers.directories = reinterpret_cast<const llvm::object::data_directory*>(bytes.data() + optionalAt +
                                                                                  kFixedOptionalHeader);
    headers.directoryCount = static_cast<uint32_t>(
        std::min<uint64_t>(headers.optional->NumberOfRvaAndSize,
                           (optionalSize - kFixedOptionalHeader) / sizeof(llvm::object::data_directory)));
    headers.kind = file.Characteristics & llvm::COFF::IMAGE_FILE_DLL ? HeaderKind::I386Dll : HeaderKind::NotDll;
    return headers;
}

const coff_section* FindSectionPastEnd(const LoaderHeaders& headers, uint64_t fileSize) {
    for (uint32_t i = 0; i < headers.sectionCount; ++i) {
        const coff_section& section = headers.sections[i];
        if (section.SizeOfRawData != 0 && uint64_t(section.PointerToRawData) + section.SizeOfRawData > fileSize)
            return &section;
    }
    return nullptr;
}

std::string SectionName(const coff_section& section) {
    return std::string(section.Name, strnlen(section.Name, sizeof section.Name));
}

ImportTable ReadImports(const COFFObjectFile& coff, bool withDelayLoad) {
    ImportTable table;
    ReadImportDirectories(coff.import_directories(), table);
    if (withDelayLoad) ReadImportDirectories(coff.delay_import_directories(), table);
    return table;
}

std::vector<ExportedSymbol> ReadExports(const COFFObjectFile& coff) {
    std::vector<ExportedSymbol> exports;
    for (const auto& entry : coff.export_directories()) {
        ExportedSymbol symbol;
        llvm::StringRef name;
        if (llvm::Error error = entry.getOrdinal(symbol.ordinal)) { llvm::consumeError(std::move(error)); continue; }
        if (llvm::Error error = entry.getExportRVA(symbol.rva)) { llvm::consumeError(std::move(error)); continue; }
        if (llvm::Error error = entry.getSymbolName(name)) llvm::consumeError(std::move(error));
        if (llvm::Error error = entry.isForwarder(symbol.forwarded)) llvm::consumeError(std::move(error));
        if (symbol.rva == 0) continue;
        symbol.name = name.str();
        symbol.data = !symbol.forwarded && !InExecutableSection(coff, symbol.rva);
        exports.push_back(std::move(symbol));
    }
    std::stable_sort(exports.begin(), exports.end(),
                     [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.ordinal < b.ordinal; });
    return exports;
}

LoadingFlags ReadLoadingFlags(const COFFObjectFile& coff) {
    LoadingFlags flags;
    const uint16_t dllCharacteristics = coff.getPE32Header()->DLLCharacteristics;
    flags.dynamicBase = dllCharacteristics & llvm::COFF::IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE;
    flags.nxCompatible = dllCharacteristics & llvm::COFF::IMAGE_DLL_CHARACTERISTICS_NX_COMPAT;
    flags.relocationsStripped = coff.getCharacteristics() & llvm::COFF::IMAGE_FILE_RELOCS_STRIPPED;
    flags.baseRelocations = !coff.base_relocs().empty();
    return flags;
}

}  // namespace varnel::check

namespace varnel::check {

std::vector<uint8_t> ReadImageBytes(const COFFObjectFile& coff, uint32_t rva, uint32_t size) {
    for (const llvm::object::SectionRef& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        if (rva < section->VirtualAddress || rva - section->VirtualAddress >= section->SizeOfRawData) continue;
        llvm::ArrayRef<uint8_t> contents;
        if (llvm::Error error = coff.getSectionContents(section, contents)) {
            llvm::consumeError(std::move(error));
            return {};
        }
        const size_t offset = rva - section->VirtualAddress;
        if (offset >= contents.size()) return {};
        const size_t count = std::min<size_t>(size, contents.size() - offset);
        return std::vector<uint8_t>(contents.begin() + offset, contents.begin() + offset + count);
    }
    return {};
}

std::vector<RelocatedWord> ReadRelocatedWords(const COFFObjectFile& coff) {
    std::vector<RelocatedWord> words;
    const llvm::object::data_directory* directory = coff.getDataDirectory(llvm::COFF::BASE_RELOCATION_TABLE);
    if (directory == nullptr || directory->RelativeVirtualAddress == 0) return words;
    const std::vector<uint8_t> table = ReadImageBytes(coff, directory->RelativeVirtualAddress, directory->Size);
    for (size_t block = 0; block + 8 <= table.size();) {
        const uint32_t page = LittleEndianWord(table.data() + block);
        const uint32_t blockSize = LittleEndianWord(table.data() + block + 4);
        if (blockSize < 8 || blockSize > table.size() - block) break;
        for (size_t entry = block + 8; entry + 2 <= block + blockSize; entry += 2) {
            const uint16_t value = uint16_t(table[entry] | table[entry + 1] << 8);
            if ((value >> 12) != llvm::COFF::IMAGE_REL_BASED_HIGHLOW) continue;
            const uint32_t rva = page + (value & 0x0FFF);
            const std::vector<uint8_t> word = ReadImageBytes(coff, rva, 4);
            if (word.size() == 4) words.push_back({rva, LittleEndianWord(word.data())});
        }
        block += blockSize;
    }
    return words;
}

}  // namespace varnel::check

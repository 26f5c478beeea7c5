#include "PeModule.h"

#include "VarnelText.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace varnel::pe {
namespace {

using text::Escaped;
using text::Hex;
using text::Quoted;

using llvm::object::coff_section;
using llvm::object::COFFObjectFile;

// Copies a T from offset when all of it lies within the bytes.
template <typename T>
bool ReadAt(llvm::StringRef bytes, uint64_t offset, T& value) {
    if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

}  // namespace

std::string ErrorText(llvm::Error error) {
    std::string text = llvm::toString(std::move(error));
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

PeModule OpenPeModule(const std::string& path) {
    PeModule module;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        module.problem = "cannot read " + path + ": no such file";
        return module;
    }
    // A FIFO, a device or a socket is no module, and reading one could wait for ever.
    if (!S_ISREG(status.st_mode)) {
        module.problem = "cannot read " + path + ": " + NotRegularFile(status.st_mode);
        return module;
    }
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
        llvm::MemoryBuffer::getFile(path, /*IsText=*/false, /*RequiresNullTerminator=*/false);
    if (::access(path.c_str(), R_OK) != 0 || !file) {
        module.problem = "cannot read " + path + ": not a readable file";
        return module;
    }
    return OpenPeBytes(std::move(*file));
}

PeModule OpenPeBytes(std::unique_ptr<llvm::MemoryBuffer> file) {
    PeModule module;
    llvm::Expected<std::unique_ptr<llvm::object::Binary>> binary = llvm::object::createBinary(file->getMemBufferRef());
    if (!binary) {
        module.kind = PeKind::NotPe;
        const std::string why = ErrorText(binary.takeError());
        module.problem = "not a PE file (" + why + ")";
        // A file that is a PE32 i386 DLL by its headers is damaged inside; the checks that exist
        // for what is wrong read it themselves.
        const LoaderHeaders headers = ReadLoaderHeaders(file->getBuffer());
        if (headers.kind == HeaderKind::I386Dll) {
            module.kind = PeKind::DamagedDll;
            module.problem = "LLVM's Object library cannot read the module (" + why + ")";
            module.damage = FindDirectoryDamage(headers, file->getBuffer());
            module.bytes = file->getBuffer().str();
        }
        return module;
    }
    module.binary = llvm::object::OwningBinary<llvm::object::Binary>(std::move(*binary), std::move(file));
    const auto* coff = llvm::dyn_cast<COFFObjectFile>(module.binary.getBinary());
    if (coff == nullptr || coff->getDOSHeader() == nullptr) {
        module.kind = PeKind::NotPe;
        module.problem = "not a PE file";
        return module;
    }
    module.coff = coff;
    if (coff->getMachine() != llvm::COFF::IMAGE_FILE_MACHINE_I386 || coff->getPE32Header() == nullptr) {
        module.kind = PeKind::NotPe32I386;
        module.problem = std::string("not a PE32 image for i386 (") + (coff->getPE32Header() ? "PE32" : "PE32+") +
                         ", machine " + Hex(coff->getMachine(), 4) + ")";
        return module;
    }
    module.kind = PeKind::Pe32I386;
    return module;
}

std::string NotRegularFile(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder, not a file";
    if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    return "not a regular file";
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
    headers.directories =
        reinterpret_cast<const llvm::object::data_directory*>(bytes.data() + optionalAt + kFixedOptionalHeader);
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

std::string SectionRefusal(const coff_section& section, uint64_t fileSize, uint32_t imageSize) {
    if (section.SizeOfRawData != 0 && uint64_t(section.PointerToRawData) + section.SizeOfRawData > fileSize)
        return "its section " + Quoted(SectionName(section)) + " lies past the end of the file (data at " +
               Hex(section.PointerToRawData) + ", " + std::to_string(section.SizeOfRawData) + " bytes; the file has " +
               std::to_string(fileSize) + " bytes)";
    const uint64_t size = section.VirtualSize != 0 ? section.VirtualSize : section.SizeOfRawData;
    if (uint64_t(section.VirtualAddress) + size > imageSize)
        return "its section " + Quoted(SectionName(section)) + " (RVA " + Hex(section.VirtualAddress) + ", " +
               std::to_string(size) + " bytes) " +
               (section.VirtualAddress >= imageSize ? "lies outside" : "ends past the end of") +
               " its image (SizeOfImage " + Hex(imageSize) + ")";
    return "";
}

std::string SectionTableRefusal(const LoaderHeaders& headers, uint64_t fileSize) {
    // Data past the end of the file first, in table order, as the loader reads the data first.
    if (const coff_section* section = FindSectionPastEnd(headers, fileSize))
        return SectionRefusal(*section, fileSize, headers.optional->SizeOfImage);
    for (uint32_t i = 0; i < headers.sectionCount; ++i) {
        const std::string refusal = SectionRefusal(headers.sections[i], fileSize, headers.optional->SizeOfImage);
        if (!refusal.empty()) return refusal;
    }
    return "";
}

std::optional<DirectoryDamage> FindDirectoryDamage(const LoaderHeaders& headers, llvm::StringRef bytes) {
    static constexpr struct {
        uint32_t index;
        const char* name;
    } kFollowed[] = {
        {llvm::COFF::EXPORT_TABLE, "export directory"},
        {llvm::COFF::IMPORT_TABLE, "import directory"},
        {llvm::COFF::BASE_RELOCATION_TABLE, "base relocation table"},
        {llvm::COFF::DEBUG_DIRECTORY, "debug directory"},
        {llvm::COFF::TLS_TABLE, "TLS directory"},
        {llvm::COFF::LOAD_CONFIG_TABLE, "load configuration"},
        {llvm::COFF::DELAY_IMPORT_DESCRIPTOR, "delay-load import directory"},
    };
    if (headers.optional == nullptr) return std::nullopt;
    const uint64_t imageSize = headers.optional->SizeOfImage;
    for (const auto& followed : kFollowed) {
        if (followed.index >= headers.directoryCount) continue;
        llvm::object::data_directory directory;
        std::memcpy(&directory, &headers.directories[followed.index], sizeof directory);
        if (directory.RelativeVirtualAddress == 0) continue;
        const uint64_t rva = directory.RelativeVirtualAddress;
        const std::string what = std::string("the ") + followed.name + " (RVA " + Hex(rva) + ", " +
                                 Hex(directory.Size) + " bytes) lies outside the ";
        if (rva + directory.Size > imageSize)
            return DirectoryDamage{followed.index, what + "image (SizeOfImage " + Hex(imageSize) + ")"};
        bool inFile = rva < std::min<uint64_t>(headers.optional->SizeOfHeaders, bytes.size());
        for (uint32_t i = 0; i < headers.sectionCount && !inFile; ++i) {
            llvm::object::coff_section section;
            std::memcpy(&section, &headers.sections[i], sizeof section);
            inFile = rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData &&
                     uint64_t(section.PointerToRawData) + (rva - section.VirtualAddress) < bytes.size();
        }
        if (!inFile) return DirectoryDamage{followed.index, what + "file's data"};
    }
    return std::nullopt;
}

std::string SectionName(const coff_section& section) {
    return std::string(section.Name, strnlen(section.Name, sizeof section.Name));
}

LoadingFlags ReadLoadingFlags(const COFFObjectFile& coff) {
    LoadingFlags flags;
    const uint16_t dllCharacteristics = coff.getPE32Header()->DLLCharacteristics;
    flags.dynamicBase = dllCharacteristics & llvm::COFF::IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE;
    flags.nxCompatible = dllCharacteristics & llvm::COFF::IMAGE_DLL_CHARACTERISTICS_NX_COMPAT;
    flags.relocationsStripped = coff.getCharacteristics() & llvm::COFF::IMAGE_FILE_RELOCS_STRIPPED;
    flags.baseRelocations = ReadBaseRelocations(coff).blocks != 0;
    return flags;
}

}  // namespace varnel::pe

namespace varnel::pe {

std::vector<RelocatedWord> ReadRelocatedWords(const COFFObjectFile& coff, std::vector<std::string>* problems) {
    std::vector<RelocatedWord> words;
    const ImageBytes image(coff);
    const BaseRelocations relocations = ReadBaseRelocations(coff);
    if (problems != nullptr)
        problems->insert(problems->end(), relocations.problems.begin(), relocations.problems.end());
    for (const BaseRelocation& relocation : relocations.entries) {
        if (relocation.type != llvm::COFF::IMAGE_REL_BASED_HIGHLOW) continue;
        if (const std::optional<uint32_t> value = image.Word(relocation.rva)) words.push_back({relocation.rva, *value});
    }
    return words;
}

}  // namespace varnel::pe

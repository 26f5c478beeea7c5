// Writes a copy of a PE file with one field changed, for the fixtures of damaged modules. Sections
// and tables are found with the checking tools' PE reader.
//
//   patch-section INPUT OUTPUT SECTION FIELD VALUE
//       FIELD of SECTION's header: raw-size, raw-offset or virtual-address
//   patch-section INPUT OUTPUT - FIELD VALUE
//       import-rva             the import directory's RVA
//       image-size             SizeOfImage
//       TABLE+OFFSET           the word at OFFSET into a table: export (its directory), export-names
//                              (its name pointers), import (the first descriptor), tls (the TLS
//                              directory) or reloc (the base relocation table)
//       TABLE16+OFFSET         the same, a 16-bit half word
//   patch-section INPUT OUTPUT - SPECIAL 0
//       rotate-export-names    the name table's last entry made its first, so that it is out of order
//       api-set-import         the first imported DLL renamed to an API set, the name in the headers
//       highadj-relocation     the first block's first HIGHLOW made the HIGHADJ of its upper half
//       low-high-relocation    the first block's first HIGHLOW made a LOW and a HIGH
//   patch-section INPUT OUTPUT - tls-callbacks N
//       the TLS callback list made N copies of its first callback, in the headers' free bytes

#include "PeModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace varnel::pe;

constexpr const char* kApiSetName = "api-ms-win-core-heap-l1-1-0.dll";
constexpr uint64_t kApiSetNameRva = 0x380;  // in the headers' free bytes after the section table

class Patcher {
public:
    Patcher(const PeModule& module) : module_(module), image_(*module.coff), bytes_(module.coff->getData().str()) {}

    // The file offset of the bytes at rva, or -1.
    int64_t Offset(uint64_t rva, uint64_t size) const {
        const std::optional<llvm::StringRef> at = image_.At(rva, size);
        return at ? at->data() - module_.coff->getData().data() : -1;
    }
    void Put(uint64_t offset, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    uint64_t Get(uint64_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint64_t(uint8_t(bytes_[offset + i])) << (8 * i);
        return value;
    }
    uint64_t DirectoryRva(uint32_t index) const {
        const llvm::object::data_directory* directory = module_.coff->getDataDirectory(index);
        return directory ? directory->RelativeVirtualAddress : 0;
    }
    int Write(const char* path) const {
        std::ofstream out(path, std::ios::binary);
        out << bytes_;
        if (out.flush()) return 0;
        std::fprintf(stderr, "patch-section: error: cannot write %s\n", path);
        return 3;
    }
    const char* Data() const { return module_.coff->getData().data(); }

    const PeModule& module_;
    const ImageBytes image_;
    std::string bytes_;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "patch-section: error: %s\n", what.c_str());
    return 1;
}

int PatchTable(Patcher& patch, const std::string& field, uint64_t value) {
    const size_t plus = field.find('+');
    std::string table = field.substr(0, plus);
    size_t width = 4;
    if (table.size() > 2 && table.substr(table.size() - 2) == "16") {
        width = 2;
        table.resize(table.size() - 2);
    }
    const uint64_t offset = std::strtoull(field.c_str() + plus + 1, nullptr, 0);
    uint64_t rva = 0;
    if (table == "export") rva = patch.DirectoryRva(llvm::COFF::EXPORT_TABLE);
    else if (table == "import") rva = patch.DirectoryRva(llvm::COFF::IMPORT_TABLE);
    else if (table == "tls") rva = patch.DirectoryRva(llvm::COFF::TLS_TABLE);
    else if (table == "reloc") rva = patch.DirectoryRva(llvm::COFF::BASE_RELOCATION_TABLE);
    else if (table == "export-names") {
        const int64_t directory = patch.Offset(patch.DirectoryRva(llvm::COFF::EXPORT_TABLE), 40);
        if (directory < 0) return Fail("no export directory");
        rva = patch.Get(directory + 32, 4);
    } else return Fail("no table " + table);
    const int64_t at = patch.Offset(rva + offset, width);
    if (rva == 0 || at < 0)
        return Fail("the module has no " + table + " table that holds offset " + std::to_string(offset));
    patch.Put(at, value, width);
    return 0;
}

int PatchSpecial(Patcher& patch, const std::string& field, uint64_t value) {
    if (field == "tls-callbacks") {
        const int64_t directory = patch.Offset(patch.DirectoryRva(llvm::COFF::TLS_TABLE), 24);
        const uint64_t base = patch.module_.coff->getImageBase();
        const uint64_t list = directory < 0 ? 0 : patch.Get(directory + 12, 4);
        const int64_t first = list < base ? -1 : patch.Offset(list - base, 4);
        // After the section table, on a 16-byte boundary.
        const llvm::object::COFFObjectFile& coff = *patch.module_.coff;
        const uint64_t tableEnd = coff.getDOSHeader()->AddressOfNewExeHeader + 4 +
                                  sizeof(llvm::object::coff_file_header) + coff.getSizeOfOptionalHeader() +
                                  sizeof(llvm::object::coff_section) * coff.getNumberOfSections();
        const uint64_t at = (tableEnd + 15) / 16 * 16;
        const int64_t free = patch.Offset(at, 4 * (value + 1));
        if (first < 0 || free < 0 || static_cast<uint64_t>(free) != at)
            return Fail("no TLS callback or no room for the list");
        for (uint64_t i = 0; i < 4 * (value + 1); ++i)
            if (patch.bytes_[at + i] != 0) return Fail("the headers' bytes after the section table are not free");
        const uint64_t callback = patch.Get(first, 4);
        for (uint64_t i = 0; i < value; ++i) patch.Put(at + 4 * i, callback, 4);
        patch.Put(directory + 12, base + at, 4);
        return 0;
    }
    if (field == "rotate-export-names") {
        const int64_t directory = patch.Offset(patch.DirectoryRva(llvm::COFF::EXPORT_TABLE), 40);
        if (directory < 0) return Fail("no export directory");
        const uint64_t count = patch.Get(directory + 24, 4);
        const int64_t names = patch.Offset(patch.Get(directory + 32, 4), 4 * count);
        const int64_t ordinals = patch.Offset(patch.Get(directory + 36, 4), 2 * count);
        if (count < 2 || names < 0 || ordinals < 0) return Fail("fewer than two export names");
        const uint64_t lastName = patch.Get(names + 4 * (count - 1), 4),
                       lastOrdinal = patch.Get(ordinals + 2 * (count - 1), 2);
        for (uint64_t i = count - 1; i > 0; --i) {
            patch.Put(names + 4 * i, patch.Get(names + 4 * (i - 1), 4), 4);
            patch.Put(ordinals + 2 * i, patch.Get(ordinals + 2 * (i - 1), 2), 2);
        }
        patch.Put(names, lastName, 4);
        patch.Put(ordinals, lastOrdinal, 2);
        return 0;
    }
    if (field == "api-set-import") {
        const int64_t descriptor = patch.Offset(patch.DirectoryRva(llvm::COFF::IMPORT_TABLE), 20);
        const int64_t free = patch.Offset(kApiSetNameRva, std::strlen(kApiSetName) + 1);
        if (descriptor < 0 || free < 0) return Fail("no import descriptor or no room in the headers");
        std::memcpy(&patch.bytes_[free], kApiSetName, std::strlen(kApiSetName) + 1);
        patch.Put(descriptor + 12, kApiSetNameRva, 4);
        return 0;
    }
    if (field == "highadj-relocation" || field == "low-high-relocation") {
        const int64_t table = patch.Offset(patch.DirectoryRva(llvm::COFF::BASE_RELOCATION_TABLE), 8);
        if (table < 0) return Fail("no base relocations");
        const uint64_t page = patch.Get(table, 4), size = patch.Get(table + 4, 4);
        const uint64_t slots = (size - 8) / 2;
        const uint64_t first = patch.Get(table + 8, 2), last = patch.Get(table + 8 + 2 * (slots - 1), 2);
        if (slots < 2 || first >> 12 != llvm::COFF::IMAGE_REL_BASED_HIGHLOW || last != 0)
            return Fail("the first block does not start with a HIGHLOW and end with padding");
        const uint64_t rva = page + (first & 0xFFF);
        const int64_t target = patch.Offset(rva, 4);
        if (target < 0) return Fail("the relocated word is not in the file");
        // Every slot after the first moves up one, over the padding.
        for (uint64_t i = slots - 1; i > 1; --i) patch.Put(table + 8 + 2 * i, patch.Get(table + 8 + 2 * (i - 1), 2), 2);
        if (field == "highadj-relocation") {
            patch.Put(table + 8, llvm::COFF::IMAGE_REL_BASED_HIGHADJ << 12 | ((rva + 2) & 0xFFF), 2);
            patch.Put(table + 10, patch.Get(target, 2), 2);
        } else {
            patch.Put(table + 8, llvm::COFF::IMAGE_REL_BASED_LOW << 12 | (rva & 0xFFF), 2);
            patch.Put(table + 10, llvm::COFF::IMAGE_REL_BASED_HIGH << 12 | ((rva + 2) & 0xFFF), 2);
        }
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "patch-section: error: usage: patch-section INPUT OUTPUT SECTION FIELD VALUE\n");
        return 2;
    }
    const std::string field = argv[4];
    const uint64_t value = std::strtoull(argv[5], nullptr, 0);
    const PeModule module = OpenPeModule(argv[1]);
    if (module.coff == nullptr || module.coff->getPE32Header() == nullptr) return Fail(module.problem);
    Patcher patch(module);
    const char* data = patch.Data();
    if (std::string(argv[3]) == "-") {
        int status = 0;
        if (field == "import-rva") {
            const llvm::object::data_directory* imports = module.coff->getDataDirectory(llvm::COFF::IMPORT_TABLE);
            if (imports == nullptr) return 1;
            patch.Put(reinterpret_cast<const char*>(&imports->RelativeVirtualAddress) - data, value, 4);
        } else if (field == "image-size") {
            patch.Put(reinterpret_cast<const char*>(&module.coff->getPE32Header()->SizeOfImage) - data, value, 4);
        } else if (field.find('+') != std::string::npos) {
            status = PatchTable(patch, field, value);
        } else if ((status = PatchSpecial(patch, field, value)) < 0) {
            return Fail("no field " + field);
        }
        return status != 0 ? status : patch.Write(argv[2]);
    }
    for (const auto& sectionRef : module.coff->sections()) {
        const llvm::object::coff_section* section = module.coff->getCOFFSection(sectionRef);
        if (SectionName(*section) != argv[3]) continue;
        const char* fieldAt = field == "raw-size"          ? reinterpret_cast<const char*>(&section->SizeOfRawData)
                              : field == "raw-offset"      ? reinterpret_cast<const char*>(&section->PointerToRawData)
                              : field == "virtual-address" ? reinterpret_cast<const char*>(&section->VirtualAddress)
                                                           : nullptr;
        if (fieldAt == nullptr) return Fail("no field " + field + " (raw-size, raw-offset, virtual-address)");
        patch.Put(fieldAt - data, value, 4);
        return patch.Write(argv[2]);
    }
    return Fail(std::string("no section ") + argv[3] + " in " + argv[1]);
}

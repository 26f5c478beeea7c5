// Writes a copy of a PE file with one field of one section header changed, for the sections
// check's fixtures. The section is found with the checking tools' PE reader.
//
//   patch-section INPUT OUTPUT SECTION FIELD VALUE     (FIELD: raw-size, raw-offset or virtual-address)
//   patch-section INPUT OUTPUT - import-rva VALUE       (the import directory's RVA)

#include "PeModule.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    using namespace varnel::check;
    if (argc != 6) {
        std::fprintf(stderr, "patch-section: error: usage: patch-section INPUT OUTPUT SECTION FIELD VALUE\n");
        return 2;
    }
    const std::string field = argv[4];
    const uint32_t value = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0));
    const PeModule module = OpenPeModule(argv[1]);
    if (module.coff == nullptr) {
        std::fprintf(stderr, "patch-section: error: %s\n", module.problem.c_str());
        return 3;
    }
    std::string bytes = module.coff->getData().str();
    auto write = [&bytes, &argv, value](const char* fieldAt, const char* data) {
        const size_t offset = static_cast<size_t>(fieldAt - data);
        for (size_t i = 0; i < sizeof value; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        std::ofstream out(argv[2], std::ios::binary);
        out << bytes;
        if (out.flush()) return 0;
        std::fprintf(stderr, "patch-section: error: cannot write %s\n", argv[2]);
        return 3;
    };
    if (field == "import-rva") {
        const llvm::object::data_directory* imports = module.coff->getDataDirectory(llvm::COFF::IMPORT_TABLE);
        if (imports == nullptr) return 1;
        return write(reinterpret_cast<const char*>(&imports->RelativeVirtualAddress), module.coff->getData().data());
    }
    for (const auto& sectionRef : module.coff->sections()) {
        const llvm::object::coff_section* section = module.coff->getCOFFSection(sectionRef);
        if (SectionName(*section) != argv[3]) continue;
        const char* fieldAt = field == "raw-size"          ? reinterpret_cast<const char*>(&section->SizeOfRawData)
                              : field == "raw-offset"      ? reinterpret_cast<const char*>(&section->PointerToRawData)
                              : field == "virtual-address" ? reinterpret_cast<const char*>(&section->VirtualAddress)
                                                           : nullptr;
        if (fieldAt == nullptr) {
            std::fprintf(stderr, "patch-section: error: no field %s (raw-size, raw-offset, virtual-address)\n",
                         field.c_str());
            return 2;
        }
        return write(fieldAt, module.coff->getData().data());
    }
    std::fprintf(stderr, "patch-section: error: no section %s in %s\n", argv[3], argv[1]);
    return 1;
}

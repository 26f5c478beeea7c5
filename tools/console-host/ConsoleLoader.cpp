#include "ConsoleLoader.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <cstring>

#include "Format.h"
#include "PeModule.h"
#include "StaticInitTable.h"
#include "RunFailure.h"

namespace varnel::console {
namespace {

const uint8_t kRelocationPadding = llvm::COFF::IMAGE_REL_BASED_ABSOLUTE;
const uint8_t kRelocationWhole32 = llvm::COFF::IMAGE_REL_BASED_HIGHLOW;

std::string Hex(uint32_t value) {
    return host::Hex(value, 1);
}

std::string SectionName(const llvm::object::coff_section& section) {
    return std::string(section.Name, strnlen(section.Name, sizeof section.Name));
}

// Whether a call of LLVM's reader failed; the error is consumed either way.
bool Failed(llvm::Error error) {
    if (!error) return false;
    llvm::consumeError(std::move(error));
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

class Loader {
public:
    Loader(const std::string& path, GuestSpace& space, ImportResolver& imports)
        : path_(path), space_(space), imports_(imports) {}

    LoadedModule Load(const LoadOptions& options) {
        shown_ = options.shownAs.empty() ? path_ : options.shownAs;
        check::PeModule pe = check::OpenPeModule(path_);
        switch (pe.kind) {
        case check::PeKind::Unreadable: throw RunFailure{host::kExitCannotOpen, pe.problem};
        case check::PeKind::NotPe: RefuseUnparsed(pe.problem);
        case check::PeKind::NotPe32I386: Fail(host::kExitNotA32BitDll, "not a 32-bit x86 module (" + pe.problem + ")");
        case check::PeKind::DamagedDll: Refuse("it is damaged inside (" + pe.problem + ")");
        case check::PeKind::Pe32I386: break;
        }
        coff_ = pe.coff;
        if ((coff_->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL) == 0) {
            Fail(host::kExitNotA32BitDll, "a program, not a DLL");
        }
        const llvm::object::pe32_header& header = *coff_->getPE32Header();
        file_ = coff_->getData();
        module_.preferredBase = header.ImageBase;
        module_.size = header.SizeOfImage;
        if (header.SectionAlignment < kPageBytes || header.SizeOfHeaders > header.SizeOfImage ||
            header.SizeOfHeaders > file_.size()) {
            Refuse("its headers or its section alignment (" + std::to_string(header.SectionAlignment) +
                   " bytes) do not let it be mapped by pages");
        }
        RefuseWhatNoConsoleGives();
        Map(header, options);
        Relocate();
        BindImports();
        FindFactory();
        module_.entry = header.AddressOfEntryPoint != 0 ? module_.base + header.AddressOfEntryPoint : 0;
        if (const std::optional<check::StaticInitTable> table = check::FindStaticInitTable(*coff_)) {
            for (uint32_t rva : table->initialisers) module_.staticInitialisers.push_back(module_.base + rva);
        }
        return module_;
    }

private:
    [[noreturn]] void Fail(unsigned status, const std::string& what) {
        throw RunFailure{status, host::Quoted(shown_) + ": " + what};
    }
    [[noreturn]] void Refuse(const std::string& what) {
        Fail(host::kExitLoadFailed, "the console host's loader would refuse the module: " + what);
    }

    [[noreturn]] void RefusePastEnd(const llvm::object::coff_section& section, uint64_t fileSize) {
        Refuse("its section \"" + SectionName(section) + "\" lies past the end of the file (data at " +
               Hex(section.PointerToRawData) + ", " + std::to_string(section.SizeOfRawData) + " bytes; the file has " +
               std::to_string(fileSize) + " bytes)");
    }

    // A file LLVM's reader refuses outright: read with a loader's own bounds, a module whose
    // headers or sections are cut short is damaged (5), as the Windows engine says, and only a
    // file that is no module at all is not a DLL (4).
    [[noreturn]] void RefuseUnparsed(const std::string& problem) {
        llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
            llvm::MemoryBuffer::getFile(path_, /*IsText=*/false, /*RequiresNullTerminator=*/false);
        if (file) {
            const llvm::StringRef bytes = (*file)->getBuffer();
            const check::LoaderHeaders headers = check::ReadLoaderHeaders(bytes);
            if (headers.kind == check::HeaderKind::Damaged) Refuse("its headers are cut short or damaged");
            if (const llvm::object::coff_section* section = check::FindSectionPastEnd(headers, bytes.size())) {
                RefusePastEnd(*section, bytes.size());
            }
        }
        Fail(host::kExitNotA32BitDll, "not a Windows module (" + problem + ")");
    }

    const llvm::object::data_directory* Directory(uint32_t index) const {
        const llvm::object::data_directory* directory = coff_->getDataDirectory(index);
        return directory != nullptr && directory->RelativeVirtualAddress != 0 && directory->Size != 0 ? directory
                                                                                                       : nullptr;
    }

    void RefuseWhatNoConsoleGives() {
        if (Directory(llvm::COFF::TLS_TABLE) != nullptr) {
            Refuse("it has thread-local storage (a TLS directory, with any callbacks), which a console host "
                   "neither sets up nor runs");
        }
        if (Directory(llvm::COFF::DELAY_IMPORT_DESCRIPTOR) != nullptr) {
            Refuse("it delay-loads DLLs, which needs a runtime that a console host does not give");
        }
    }

    void Map(const llvm::object::pe32_header& header, const LoadOptions& options) {
        if (options.avoidPreferredBase) {
            // The preferred range kept taken, as by a host that uses it for something else, so that
            // the image cannot land there by chance and must be relocated.
            space_.Map(header.ImageBase, header.SizeOfImage, "the host's memory at the module's preferred base");
        }
        module_.base = space_.Map(options.avoidPreferredBase ? 0 : header.ImageBase, header.SizeOfImage,
                                  "the plug-in's image");
        if (module_.base == 0) Refuse("there is no room for its image of " + std::to_string(header.SizeOfImage) + " bytes");
        uint8_t* image = GuestSpace::Host(module_.base);
        std::memcpy(image, file_.data(), header.SizeOfHeaders);
        space_.SetAccess(module_.base, header.SizeOfHeaders, kGuestRead);
        for (const llvm::object::SectionRef& ref : coff_->sections()) {
            const llvm::object::coff_section& section = *coff_->getCOFFSection(ref);
            const uint64_t rawEnd = uint64_t(section.PointerToRawData) + section.SizeOfRawData;
            if (section.SizeOfRawData != 0 && rawEnd > file_.size()) RefusePastEnd(section, file_.size());
            const uint32_t virtualSize = section.VirtualSize != 0 ? section.VirtualSize : section.SizeOfRawData;
            if (section.VirtualAddress % kPageBytes != 0 || uint64_t(section.VirtualAddress) + virtualSize > module_.size) {
                Refuse("its section \"" + SectionName(section) + "\" does not lie on whole pages inside its image");
            }
            const uint32_t copied = section.SizeOfRawData < virtualSize ? section.SizeOfRawData : virtualSize;
            std::memcpy(image + section.VirtualAddress, file_.data() + section.PointerToRawData, copied);
            uint32_t access = 0;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_READ) access |= kGuestRead;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) access |= kGuestWrite | kGuestRead;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE) access |= kGuestExecute | kGuestRead;
            space_.SetAccess(module_.base + section.VirtualAddress, virtualSize, access);
        }
    }

    void Relocate() {
        const uint32_t delta = module_.base - module_.preferredBase;
        if (delta == 0) return;
        if (Directory(llvm::COFF::BASE_RELOCATION_TABLE) == nullptr ||
            (coff_->getCharacteristics() & llvm::COFF::IMAGE_FILE_RELOCS_STRIPPED) != 0) {
            Refuse("it loads only at its preferred base " + Hex(module_.preferredBase) +
                   ", which is taken, and has no base relocations");
        }
        for (const llvm::object::BaseRelocRef& relocation : coff_->base_relocs()) {
            uint8_t type = 0;
            uint32_t rva = 0;
            if (Failed(relocation.getType(type)) || Failed(relocation.getRVA(rva))) Refuse("its base relocations are damaged");
            if (type == kRelocationPadding) continue;
            if (type != kRelocationWhole32 || uint64_t(rva) + 4 > module_.size) {
                Refuse("base relocation of type " + std::to_string(type) + " at RVA " + Hex(rva) +
                       ", which a 32-bit image does not use");
            }
            uint32_t value;
            std::memcpy(&value, GuestSpace::Host(module_.base + rva), 4);
            value += delta;
            std::memcpy(GuestSpace::Host(module_.base + rva), &value, 4);
        }
    }

    void BindImports() {
        for (const llvm::object::ImportDirectoryEntryRef& directory : coff_->import_directories()) {
            llvm::StringRef dll;
            uint32_t table = 0;
            if (Failed(directory.getName(dll)) || Failed(directory.getImportAddressTableRVA(table))) Refuse("its import table is damaged");
            uint32_t index = 0;
            for (const llvm::object::ImportedSymbolRef& symbol : directory.imported_symbols()) {
                bool byOrdinal = false;
                if (Failed(symbol.isOrdinal(byOrdinal))) Refuse("its import table is damaged");
                std::string name;
                if (byOrdinal) {
                    uint16_t ordinal = 0;
                    if (Failed(symbol.getOrdinal(ordinal))) Refuse("its import table is damaged");
                    name = "ordinal " + std::to_string(ordinal);
                } else {
                    llvm::StringRef text;
                    if (Failed(symbol.getSymbolName(text))) Refuse("its import table is damaged");
                    name = text.str();
                }
                const uint32_t function = byOrdinal ? 0 : imports_.Resolve(Lower(dll.str()), name);
                if (function == 0) {
                    Refuse("it imports " + dll.str() + "!" + name + ", which a console host does not give (a plug-in "
                           "may import only " + imports_.Offered() + ")");
                }
                const uint32_t slot = table + 4 * index++;
                if (uint64_t(slot) + 4 > module_.size) Refuse("its import address table lies outside its image");
                std::memcpy(GuestSpace::Host(module_.base + slot), &function, 4);
            }
        }
    }

    void FindFactory() {
        for (const llvm::object::ExportDirectoryEntryRef& entry : coff_->export_directories()) {
            uint32_t ordinal = 0;
            uint32_t rva = 0;
            bool forwarded = false;
            llvm::StringRef name;
            if (Failed(entry.getOrdinal(ordinal)) || Failed(entry.getExportRVA(rva)) || Failed(entry.isForwarder(forwarded))) {
                Refuse("its export table is damaged");
            }
            if (forwarded || rva == 0) continue;  // a console host resolves no forwarders
            if (ordinal == 1) module_.factoryByOrdinal = module_.base + rva;
            if (!Failed(entry.getSymbolName(name)) && name == "LoaderPluginFactory") module_.factoryByName = module_.base + rva;
        }
    }

    const std::string& path_;
    std::string shown_;  // the name messages give the file
    GuestSpace& space_;
    ImportResolver& imports_;
    const llvm::object::COFFObjectFile* coff_ = nullptr;
    llvm::StringRef file_;
    LoadedModule module_;
};

}  // namespace

LoadedModule LoadConsoleModule(const std::string& path, GuestSpace& space, ImportResolver& imports,
                               const LoadOptions& options) {
    return Loader(path, space, imports).Load(options);
}

}  // namespace varnel::console

/*
 * Turns a DLL file on disk into a mapped, relocated and bound image in the guest's address space,
 * or throws RunFailure with the reason it cannot be. One Load call drives the private steps in a
 * fixed order: checks on the headers and the section table come first, then mapping, relocation,
 * import binding and the factory lookup, each relying on the bounds checked before it. The steps
 * share the opened file (coff_, file_) and build up the result in module_. None of the module's
 * code runs here; the result only carries the addresses from which the caller starts it.
 */
#include "ConsoleLoader.h"

#include <llvm/BinaryFormat/COFF.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <cstring>
#include <optional>

#include "Format.h"
#include "ConsoleMemory.h"
#include "PeModule.h"
#include "StaticInitTable.h"
#include "RunFailure.h"

namespace varnel::console {
namespace {

const char* const kFactoryName = "LoaderPluginFactory";
const uint32_t kFactoryOrdinal = 1;
const uint32_t kImageAlignment = 0x10000;  // the loader's allocation granularity: 64 KiB

std::string Hex(uint32_t value) { return host::Hex(value, 1); }

// A section name fills all 8 bytes without a terminating NUL when it is that long, as ".textbss"
// is, so the length is bounded by the field.
std::string SectionName(const llvm::object::coff_section& section) {
    return std::string(section.Name, strnlen(section.Name, sizeof section.Name));
}

// Copied rather than read through a cast pointer, because a relocation may name an odd address.
uint16_t HalfAt(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// Folds ASCII letters only, so the result does not depend on the process's locale.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Serves a single Load: module_ is filled step by step and the static initialisers are appended,
// so a second call would start from the first one's results.
class Loader {
public:
    Loader(const std::string& path, GuestSpace& space, ImportResolver& imports)
        : path_(path), space_(space), imports_(imports) {}

    LoadedModule Load(const LoadOptions& options) {
        // Set before anything can fail, since Fail and Refuse quote it.
        shown_ = options.shownAs.empty() ? path_ : options.shownAs;
        pe::PeModule pe = pe::OpenPeModule(path_);
        // Fail, Refuse and the two other Refuse functions called here do not return, so no case
        // falls through to the next and only a Pe32I386 module gets past the switch.
        switch (pe.kind) {
            case pe::PeKind::Unreadable: throw RunFailure{host::kExitCannotOpen, pe.problem};
            case pe::PeKind::NotPe: RefuseUnparsed(pe.problem);
            case pe::PeKind::NotPe32I386: Fail(host::kExitNotA32BitDll, "not a 32-bit x86 module (" + pe.problem + ")");
            case pe::PeKind::DamagedDll: RefuseDamaged(pe);
            case pe::PeKind::Pe32I386: break;
        }
        coff_ = pe.coff;
        if ((coff_->getCharacteristics() & llvm::COFF::IMAGE_FILE_DLL) == 0) {
            Fail(host::kExitNotA32BitDll, "a program, not a DLL");
        }
        const llvm::object::pe32_header& header = *coff_->getPE32Header();
        file_ = coff_->getData();
        module_.preferredBase = header.ImageBase;
        module_.size = header.SizeOfImage;
        if (header.SizeOfImage > pe::kConsoleMemoryBytes) {
            Refuse("its image of " + std::to_string(header.SizeOfImage) +
                   " bytes (SizeOfImage) is larger than the console's " +
                   std::to_string(pe::kConsoleMemoryBytes >> 20) + " MiB of memory");
        }
        // Access is given by whole pages, so sections aligned to less than a page could share one
        // and not each have their own. The two bounds on SizeOfHeaders are what lets Map copy the
        // headers without reading past the file or writing past the image.
        if (header.SectionAlignment < kPageBytes || header.SizeOfHeaders > header.SizeOfImage ||
            header.SizeOfHeaders > file_.size()) {
            Refuse("its headers or its section alignment (" + std::to_string(header.SectionAlignment) +
                   " bytes) do not let it be mapped by pages");
        }
        RefuseWhatNoConsoleGives();
        RefuseSectionTable();
        Map(header, options);
        Relocate();
        BindImports();
        FindFactory();
        // An entry point of RVA 0 means the DLL has none. It has to stay 0 rather than become the
        // image's base, which the caller would then call as code.
        module_.entry = header.AddressOfEntryPoint != 0 ? module_.base + header.AddressOfEntryPoint : 0;
        // The table's order is kept, because the caller takes the last initialiser that ran as the
        // place of a failure at load. Without a table the list stays empty.
        if (const std::optional<pe::StaticInitTable> table = pe::FindStaticInitTable(*coff_)) {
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

    // A DLL by its headers that LLVM's reader refuses: the cause the Windows loader names first (a
    // section outside the file or the image), else the directory that leads out of them.
    [[noreturn]] void RefuseDamaged(const pe::PeModule& pe) {
        const std::string sections = pe::SectionTableRefusal(pe::ReadLoaderHeaders(pe.bytes), pe.bytes.size());
        if (!sections.empty()) Refuse(sections);
        // The general wording is used only when the reader named no particular damage.
        Refuse(pe.damage ? pe.damage->problem : "it is damaged inside (" + pe.problem + ")");
    }

    // A file LLVM's reader refuses outright: read with a loader's own bounds, a module whose
    // headers or sections are cut short is damaged (5), as the Windows engine says, and only a
    // file that is no module at all is not a DLL (4).
    [[noreturn]] void RefuseUnparsed(const std::string& problem) {
        // Reads the file again as plain bytes. If that fails, the answer falls through to the
        // reader's own problem and the "not a Windows module" status.
        llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
            llvm::MemoryBuffer::getFile(path_, /*IsText=*/false, /*RequiresNullTerminator=*/false);
        if (file) {
            const llvm::StringRef bytes = (*file)->getBuffer();
            const pe::LoaderHeaders headers = pe::ReadLoaderHeaders(bytes);
            if (headers.kind == pe::HeaderKind::Damaged) Refuse("its headers are cut short or damaged");
            // A program is looked at as well as a DLL: either one with a section out of bounds is
            // reported as damaged. With sound sections, both go on to the failure below.
            if (headers.kind == pe::HeaderKind::I386Dll || headers.kind == pe::HeaderKind::NotDll) {
                const std::string sections = pe::SectionTableRefusal(headers, bytes.size());
                if (!sections.empty()) Refuse(sections);
            }
        }
        Fail(host::kExitNotA32BitDll, "not a Windows module (" + problem + ")");
    }

    // Null when the header has no such entry, or when its address or size is 0, so callers need
    // only one test for "the module has none".
    const llvm::object::data_directory* Directory(uint32_t index) const {
        const llvm::object::data_directory* directory = coff_->getDataDirectory(index);
        return directory != nullptr && directory->RelativeVirtualAddress != 0 && directory->Size != 0 ? directory
                                                                                                      : nullptr;
    }

    void RefuseWhatNoConsoleGives() {
        if (Directory(llvm::COFF::TLS_TABLE) != nullptr) {
            Refuse(
                "it has thread-local storage (a TLS directory, with any callbacks), which a console host "
                "neither sets up nor runs");
        }
        if (Directory(llvm::COFF::DELAY_IMPORT_DESCRIPTOR) != nullptr) {
            Refuse("it delay-loads DLLs, which needs a runtime that a console host does not give");
        }
    }

    // Sets module_.base, then copies in the headers and each section and gives them their access.
    // Passing 0 as the address leaves the choice of place to the space, and a result of 0 means
    // there was no room.
    void Map(const llvm::object::pe32_header& header, const LoadOptions& options) {
        if (options.avoidPreferredBase) {
            // The preferred range kept taken, as by a host that uses it for something else, so that
            // the image cannot land there by chance and must be relocated.
            space_.Map(header.ImageBase, header.SizeOfImage, "the host's memory at the module's preferred base");
        }
        module_.base =
            space_.Map(options.avoidPreferredBase ? 0 : header.ImageBase, header.SizeOfImage, "the plug-in's image");
        // A failed mapping gives 0, which counts as aligned here, skips this block and is refused
        // below.
        if (module_.base % kImageAlignment != 0) {
            // Placed elsewhere, the image starts on a 64 KiB boundary as the loader places it, so
            // that a relocation that moves only a half (HIGH, LOW, HIGHADJ) moves it as there.
            space_.Unmap(module_.base);
            // The probe asks for 64 KiB more than the image, so that the free range it finds must
            // contain an aligned start with the whole image after it. It is unmapped before the
            // real mapping, which needs the same range.
            const uint32_t probe = space_.Map(0, header.SizeOfImage + kImageAlignment, "the plug-in's image");
            space_.Unmap(probe);
            // Rounds up to the next boundary: a probe at 0x00453000 gives 0x00460000, which skips
            // 0xD000 bytes, less than the 0x10000 added. A probe already on a boundary stays where
            // it is.
            const uint32_t aligned = (probe + kImageAlignment - 1) / kImageAlignment * kImageAlignment;
            module_.base = probe == 0 ? 0 : space_.Map(aligned, header.SizeOfImage, "the plug-in's image");
            // An image placed anywhere but at the aligned address is no use, so it is treated as
            // no room.
            if (module_.base != aligned) module_.base = 0;
        }
        if (module_.base == 0)
            Refuse("there is no room for its image of " + std::to_string(header.SizeOfImage) + " bytes");
        uint8_t* image = GuestSpace::Host(module_.base);
        std::memcpy(image, file_.data(), header.SizeOfHeaders);
        space_.SetAccess(module_.base, header.SizeOfHeaders, kGuestRead);
        for (const llvm::object::SectionRef& ref : coff_->sections()) {
            const llvm::object::coff_section& section = *coff_->getCOFFSection(ref);
            // Each section as it is mapped, whatever table the headers' own reading found.
            const std::string refusal = pe::SectionRefusal(section, file_.size(), module_.size);
            if (!refusal.empty()) Refuse(refusal);
            // A section with a VirtualSize of 0 takes its size in memory from its raw data.
            const uint32_t virtualSize = section.VirtualSize != 0 ? section.VirtualSize : section.SizeOfRawData;
            // An unaligned section would begin inside a page whose access belongs to what lies
            // before it.
            if (section.VirtualAddress % kPageBytes != 0) {
                Refuse("its section \"" + SectionName(section) + "\" does not start on a page of its image");
            }
            // The smaller of the two sizes is copied. With 0x200 raw bytes and a virtual size of
            // 0x1800, the other 0x1600 bytes are left as the mapping gave them; with 0x1000 raw
            // and 0xF34 virtual, the file's padding is left out.
            const uint32_t copied = section.SizeOfRawData < virtualSize ? section.SizeOfRawData : virtualSize;
            if (copied != 0)
                std::memcpy(image + section.VirtualAddress, file_.data() + section.PointerToRawData, copied);
            // Writable and executable pages are made readable too, since 32-bit x86 paging has no
            // write-only page and no execute-only one. A section that asks for nothing gets no
            // access.
            uint32_t access = 0;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_READ) access |= kGuestRead;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) access |= kGuestWrite | kGuestRead;
            if (section.Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE) access |= kGuestExecute | kGuestRead;
            space_.SetAccess(module_.base + section.VirtualAddress, virtualSize, access);
        }
    }

    // The section table as the Windows loader bounds it: each section's data within the file and
    // its pages within the image.
    void RefuseSectionTable() {
        const pe::LoaderHeaders headers = pe::ReadLoaderHeaders(file_);
        if (headers.kind != pe::HeaderKind::I386Dll) Refuse("its headers are cut short or damaged");
        const std::string sections = pe::SectionTableRefusal(headers, file_.size());
        if (!sections.empty()) Refuse(sections);
    }

    // Adds the distance moved to every place the relocation table names. Map has already set the
    // sections' access by now, so this step and BindImports, which write through GuestSpace::Host
    // even into read-only sections, count on that access binding only the guest.
    void Relocate() {
        // Unsigned, so a move downwards wraps: from 0x10000000 to 0x00400000 the delta is
        // 0xF0400000, and adding it to 0x10001234 gives 0x00401234.
        const uint32_t delta = module_.base - module_.preferredBase;
        if (delta == 0) return;
        if (Directory(llvm::COFF::BASE_RELOCATION_TABLE) == nullptr ||
            (coff_->getCharacteristics() & llvm::COFF::IMAGE_FILE_RELOCS_STRIPPED) != 0) {
            Refuse("it loads only at its preferred base " + Hex(module_.preferredBase) +
                   ", which is taken, and has no base relocations");
        }
        const pe::BaseRelocations relocations = pe::ReadBaseRelocations(*coff_);
        if (!relocations.problems.empty()) Refuse(relocations.problems.front());
        for (const pe::BaseRelocation& relocation : relocations.entries) {
            const std::optional<uint32_t> bytes = pe::RelocatedBytes(relocation.type);
            if (!bytes) {
                Refuse("its base relocation at RVA " + Hex(relocation.rva) + " has type " +
                       std::to_string(relocation.type) + ", which a 32-bit x86 image does not use");
            }
            // Skipped before the bounds check, so that a padding entry is not refused for where it
            // points.
            if (*bytes == 0) continue;  // ABSOLUTE: padding
            // Summed in 64 bits, so that an RVA near 4 GiB cannot wrap round and pass.
            if (uint64_t(relocation.rva) + *bytes > module_.size) {
                Refuse("its base relocation at RVA " + Hex(relocation.rva) + " lies outside its image of " +
                       std::to_string(module_.size) + " bytes");
            }
            ApplyBaseRelocation(relocation, GuestSpace::Host(module_.base + relocation.rva), delta);
        }
    }

    // Writes the address of each imported function into its DLL's address table. It comes after
    // Relocate, so that a relocation naming one of these slots cannot shift an address already
    // resolved.
    void BindImports() {
        const pe::ImportTable table = pe::ReadImports(*coff_, false);
        if (!table.problems.empty()) Refuse(table.problems.front());
        for (const pe::ImportedDll& dll : table.dlls) {
            uint32_t index = 0;
            for (const pe::ImportedFunction& imported : dll.functions) {
                const std::string name =
                    imported.ordinal ? "ordinal " + std::to_string(*imported.ordinal) : imported.name;
                // An import by ordinal is never put to the resolver and is refused like an unknown
                // name. The DLL's name is lowered because Windows ignores its case ("KERNEL32.dll"
                // is asked for as "kernel32.dll"), while the function's name keeps its case.
                const uint32_t function = imported.ordinal ? 0 : imports_.Resolve(Lower(dll.name), name);
                if (function == 0) {
                    Refuse("it imports " + dll.name + "!" + name +
                           ", which a console host does not give (a plug-in "
                           "may import only " +
                           imports_.Offered() + ")");
                }
                // The slots follow the order of the DLL's functions, 4 bytes each: with a table at
                // 0x2000, the third function's slot is 0x2008. The sum is in 64 bits, so the check
                // below sees an overflow.
                const uint64_t slot = dll.addressTable + 4ull * index++;
                if (slot + 4 > module_.size) Refuse("its import address table lies outside its image");
                std::memcpy(GuestSpace::Host(module_.base + static_cast<uint32_t>(slot)), &function, 4);
            }
        }
    }

    // The factory as a console host's loader finds it, which searches the export names as the
    // Windows loader does, by halves: a name table out of order can hide the factory from both.
    void FindFactory() {
        const pe::ExportTable exports = pe::ReadExports(*coff_);
        if (!exports.problems.empty()) Refuse(exports.problems.front());
        for (const pe::ExportedSymbol& symbol : exports.symbols) {
            // A console host resolves no forwarders.
            if (!symbol.forwarded && symbol.ordinal == kFactoryOrdinal)
                module_.factoryByOrdinal = module_.base + symbol.rva;
        }
        // Looked up apart from the ordinal, so the two addresses may differ or either may be 0. A
        // module without a factory still loads, and the caller decides what that means. A
        // forwarder's RVA leads to a string naming another DLL's function, not to code, so it is
        // not taken.
        const pe::ExportedSymbol* byName = pe::FindExportByName(exports, kFactoryName);
        if (byName != nullptr && !byName->forwarded) module_.factoryByName = module_.base + byName->rva;
    }

    const std::string& path_;
    std::string shown_;  // the name messages give the file
    GuestSpace& space_;
    ImportResolver& imports_;
    // This and file_ only refer to the module opened in Load, whose local pe stays in scope until
    // Load returns.
    const llvm::object::COFFObjectFile* coff_ = nullptr;
    llvm::StringRef file_;
    LoadedModule module_;
};

}  // namespace

// The caller must have checked that the bytes at the address lie within the image: 4 for HIGHLOW,
// 2 for the other types that change anything.
void ApplyBaseRelocation(const pe::BaseRelocation& relocation, uint8_t* at, uint32_t delta) {
    switch (relocation.type) {
        case llvm::COFF::IMAGE_REL_BASED_HIGHLOW: {
            uint32_t value;
            std::memcpy(&value, at, 4);
            value += delta;
            std::memcpy(at, &value, 4);
            return;
        }
        case llvm::COFF::IMAGE_REL_BASED_HIGH: {
            // The stored half is the top of a 32-bit value whose low half is taken as 0. With a
            // delta of 0xF0400000, 0x1000 becomes 0x0040.
            const uint16_t high = static_cast<uint16_t>(((uint32_t(HalfAt(at)) << 16) + delta) >> 16);
            std::memcpy(at, &high, 2);
            return;
        }
        case llvm::COFF::IMAGE_REL_BASED_LOW: {
            // Only the low 16 bits of the sum are kept, so a move by a multiple of 64 KiB leaves
            // this half as it was.
            const uint16_t low = static_cast<uint16_t>(HalfAt(at) + delta);
            std::memcpy(at, &low, 2);
            return;
        }
        case llvm::COFF::IMAGE_REL_BASED_HIGHADJ: {
            // The whole value is the high half here and the (signed) low half in the next slot; the
            // sum is rounded to the nearest high half.
            const uint32_t whole = (uint32_t(HalfAt(at)) << 16) + uint32_t(int32_t(int16_t(relocation.parameter)));
            // Adding 0x8000 makes up for the low half being signed. With 0x1001 here, a parameter
            // of 0x8000 (-0x8000) and a delta of 0xF0400000, the whole value is 0x10008000, which
            // moves to 0x00408000 and gives 0x0041. The code's later addition of -0x8000 then
            // reaches 0x00408000; a plain cut to 0x0040 would land 64 KiB too low.
            const uint16_t high = static_cast<uint16_t>((whole + delta + 0x8000u) >> 16);
            std::memcpy(at, &high, 2);
            return;
        }
        default: return;
    }
}

LoadedModule LoadConsoleModule(const std::string& path, GuestSpace& space, ImportResolver& imports,
                               const LoadOptions& options) {
    // The loader lives only for this call, and it does not unmap the image when a later step
    // refuses the module: the space keeps it.
    return Loader(path, space, imports).Load(options);
}

}  // namespace varnel::console

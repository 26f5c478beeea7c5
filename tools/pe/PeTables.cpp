/*
 * Reads the tables of a PE module into plain values and turns damage it meets into sentences
 * instead of failing. An ImageBytes maps RVAs to file bytes through a list of regions, the headers
 * first and then the sections. Each reader builds one, asks it for its data directory and fetches
 * table bytes through its checked lookups; WordOf and HalfOf then decode fields without checks of
 * their own, so the lookup must come first. The import walks also share one running count of
 * functions, which caps their combined work. What was read before a problem stays in the result.
 */
#include "PeTables.h"

#include "VarnelText.h"

#include <llvm/BinaryFormat/COFF.h>

#include <algorithm>
#include <cstring>

namespace varnel::pe {
namespace {

using text::Escaped;
using text::Hex;
using text::Quoted;

using llvm::object::coff_section;
using llvm::object::COFFObjectFile;

// The fixed sizes of the tables' records, as the PE format lays them out.
constexpr uint64_t kExportDirectoryBytes = 40;
// The record sizes serve as the stride of a walk and as the length asked of At, so a field offset
// used on a record must stay below them.
constexpr uint64_t kImportDescriptorBytes = 20;
constexpr uint64_t kDelayDescriptorBytes = 32;
constexpr uint64_t kTlsDirectoryBytes = 24;
constexpr uint64_t kRelocationBlockHeaderBytes = 8;
// The top bit of a lookup word marks an import by ordinal, so 0x80000011 means ordinal 17 while
// 0x00002040 is the RVA of a hint and a name.
constexpr uint32_t kImportByOrdinal = 0x80000000;
constexpr uint32_t kDelayAttributeRvas = 1;  // dlattrRva: the delay descriptor holds RVAs, not VAs
constexpr uint64_t kDebugEntryBytes = 28;
constexpr uint64_t kMostDebugEntries = 64;
constexpr uint64_t kRsdsHeaderBytes = 24;  // "RSDS", the GUID, the age

// Does no bounds check: the caller must already hold four bytes at this offset. The copy through
// memcpy is there because table data in a file need not be aligned for a direct 32-bit load.
uint32_t WordOf(llvm::StringRef bytes, uint64_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Has the same precondition as WordOf, for two bytes.
uint16_t HalfOf(llvm::StringRef bytes, uint64_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::string Entries(uint64_t count) { return std::to_string(count) + (count == 1 ? " entry" : " entries"); }

// Whether the address lies in a section that holds code.
bool InExecutableSection(const COFFObjectFile& coff, uint32_t rva) {
    // The first section whose range holds the address decides. The range is the larger of the
    // virtual and the raw size, so an address in a zero-filled tail still counts as inside.
    // Comparing with the start first keeps the unsigned subtraction from wrapping.
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        const uint32_t size = std::max(section->VirtualSize, section->SizeOfRawData);
        if (rva >= section->VirtualAddress && rva - section->VirtualAddress < size)
            return (section->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE) != 0;
    }
    // An address in no section, such as one in the headers, counts as not executable.
    return false;
}

// One import or delay-load lookup table: words until a zero, each an ordinal or the RVA of a hint
// and a name. `total` counts the functions of every table read so far, against the cap.
void ReadLookupTable(const ImageBytes& image, const std::string& table, uint64_t rva, uint64_t& total, ImportedDll& dll,
                     std::vector<std::string>& problems) {
    const std::string shown = Quoted(dll.name);
    for (uint64_t index = 0;; ++index) {
        // The index is 64 bits wide, so the sum cannot wrap back to the start of the image. The
        // walk ends at the latest where the region's data ends, because Word then returns nothing.
        const std::optional<uint32_t> entry = image.Word(rva + 4 * index);
        if (!entry) {
            problems.push_back(
                "its " + table + " for " + shown + " (RVA " + Hex(rva) + ") " +
                (index == 0 ? "lies outside the file" : "runs past the end of its data without its closing zero"));
            return;
        }
        if (*entry == 0) return;
        // The count goes up before the entry is decoded, so a function whose name cannot be read
        // uses up the cap too. With a cap of 65536 the entry that makes the total 65537 is
        // refused. The total then stays above the cap, so a later table with a first entry stops
        // at once with the same problem.
        if (++total > kMostTableEntries) {
            problems.push_back("its import tables name more than " + std::to_string(kMostTableEntries) + " functions");
            return;
        }
        ImportedFunction function;
        if (*entry & kImportByOrdinal) {
            function.ordinal = static_cast<uint16_t>(*entry & 0xFFFF);
        } else {
            // A hint (two bytes), then the name.
            const std::optional<std::string> name = image.String(uint64_t(*entry) + 2);
            if (!name) {
                problems.push_back("its " + table + " for " + shown + " names a function at RVA " + Hex(*entry) +
                                   " (entry " + std::to_string(index) + "), which lies outside the file");
                // One bad name costs only its own entry; the words after it can still be read.
                continue;
            }
            function.name = *name;
        }
        dll.functions.push_back(std::move(function));
    }
}

// Only the directory's RVA is used here. Its size does not bound the walk, which runs until a
// closing entry, a failed read or the cap.
void ReadImportDirectory(const ImageBytes& image, uint64_t& total, ImportTable& table) {
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::IMPORT_TABLE);
    if (!directory) return;
    const uint64_t start = directory->RelativeVirtualAddress;
    for (uint64_t index = 0;; ++index) {
        const uint64_t at = start + index * kImportDescriptorBytes;
        // The whole descriptor is fetched before a field is decoded, so the offsets up to 16 below
        // stay within its 20 bytes.
        const std::optional<llvm::StringRef> entry = image.At(at, kImportDescriptorBytes);
        if (!entry) {
            table.problems.push_back(
                "its import directory (RVA " + Hex(start) + ") " +
                (index == 0 ? "lies outside the file" : "runs past the end of its data without its closing entry"));
            return;
        }
        const uint32_t lookup = WordOf(*entry, 0), nameRva = WordOf(*entry, 12), addresses = WordOf(*entry, 16);
        // The Windows loader stops at the first entry without a name or an address table.
        if (nameRva == 0 || addresses == 0) return;
        // Tested after the closing entry, so a directory of exactly 65536 DLLs followed by its end
        // is still accepted.
        if (index >= kMostTableEntries) {
            table.problems.push_back("its import directory has more than " + std::to_string(kMostTableEntries) +
                                     " entries");
            return;
        }
        const std::optional<std::string> name = image.String(nameRva);
        if (!name) {
            table.problems.push_back("its import directory's DLL name at RVA " + Hex(nameRva) + " (entry " +
                                     std::to_string(index) + ") lies outside the file");
            // A DLL without a readable name is left out and its lookup table is not walked, so its
            // functions do not count toward the total.
            continue;
        }
        ImportedDll dll;
        dll.name = *name;
        dll.addressTable = addresses;
        // The lookup table, or the address table itself when the module has none.
        ReadLookupTable(image, "import lookup table", lookup != 0 ? lookup : addresses, total, dll, table.problems);
        // Added even when its lookup table broke off, with the functions read up to that point.
        table.dlls.push_back(std::move(dll));
    }
}

// Works like ReadImportDirectory and appends to the same table with the same running total, but
// must first bring each descriptor's fields to RVAs.
void ReadDelayImportDirectory(const ImageBytes& image, uint64_t& total, ImportTable& table) {
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::DELAY_IMPORT_DESCRIPTOR);
    if (!directory) return;
    const uint64_t start = directory->RelativeVirtualAddress;
    for (uint64_t index = 0;; ++index) {
        const uint64_t at = start + index * kDelayDescriptorBytes;
        const std::optional<llvm::StringRef> entry = image.At(at, kDelayDescriptorBytes);
        if (!entry) {
            table.problems.push_back(
                "its delay-load import directory (RVA " + Hex(start) + ") " +
                (index == 0 ? "lies outside the file" : "runs past the end of its data without its closing entry"));
            return;
        }
        const uint32_t attributes = WordOf(*entry, 0);
        // Old modules hold addresses (VAs) where newer ones hold RVAs.
        const uint64_t bias = attributes & kDelayAttributeRvas ? 0 : image.ImageBase();
        // With the RVA attribute set the bias is 0 and the fields pass unchanged. Otherwise, with
        // an image base of 0x10000000, a name field of 0x10002000 becomes RVA 0x2000.
        const uint32_t nameField = WordOf(*entry, 4), addresses = WordOf(*entry, 12), names = WordOf(*entry, 16);
        // Here a missing name alone closes the directory; the address table is not consulted as it
        // is for ordinary imports.
        if (nameField == 0) return;
        if (index >= kMostTableEntries) {
            table.problems.push_back("its delay-load import directory has more than " +
                                     std::to_string(kMostTableEntries) + " entries");
            return;
        }
        // A field below the bias would wrap to a huge value when the bias is subtracted, so it is
        // compared first and treated like a name that cannot be read.
        const std::optional<std::string> name = nameField >= bias ? image.String(nameField - bias) : std::nullopt;
        // The message names whichever field failed: if the DLL name was read, the fault is in the
        // name table's address, and otherwise in the name itself.
        if (!name || names < bias) {
            table.problems.push_back("its delay-load import directory's " +
                                     std::string(name ? "name table" : "DLL name") + " at " + (bias ? "VA " : "RVA ") +
                                     Hex(name ? names : nameField) + " (entry " + std::to_string(index) +
                                     ") lies outside the file");
            continue;
        }
        ImportedDll dll;
        dll.name = *name;
        dll.addressTable = static_cast<uint32_t>(addresses - bias);
        ReadLookupTable(image, "delay-load name table", names - bias, total, dll, table.problems);
        table.dlls.push_back(std::move(dll));
    }
}

}  // namespace

// Keeps a reference to coff and a view of its data, so the COFFObjectFile must outlive this
// object. Without a PE32 header, as in a PE32+ module, size and base stay 0 and no header region
// is added.
ImageBytes::ImageBytes(const COFFObjectFile& coff) : file_(coff.getData()), coff_(coff) {
    if (const llvm::object::pe32_header* header = coff.getPE32Header()) {
        imageSize_ = header->SizeOfImage;
        imageBase_ = header->ImageBase;
        regions_.push_back({0, std::min<uint64_t>(header->SizeOfHeaders, file_.size()), 0});
    }
    // Sections follow the headers in the list, and the lookups go through it in order, so the
    // earlier region wins where two overlap.
    for (const auto& sectionRef : coff.sections()) {
        const coff_section* section = coff.getCOFFSection(sectionRef);
        // A section's readable part is the smaller of its two sizes. With a virtual size of 0x1234
        // and 0x1400 raw bytes, 0x1234 are mapped and the file padding is not. With 0x3000 and
        // 0x200 only 0x200 are, since the zero-filled tail has no bytes in the file. A virtual
        // size of 0 means the raw size counts.
        const uint64_t mapped =
            section->VirtualSize != 0 ? std::min(section->VirtualSize, section->SizeOfRawData) : section->SizeOfRawData;
        const uint64_t offset = section->PointerToRawData;
        // Skipping a section that starts at or past the end of the file also keeps the subtraction
        // on the next line from wrapping.
        if (offset >= file_.size()) continue;
        regions_.push_back({section->VirtualAddress, std::min<uint64_t>(mapped, file_.size() - offset), offset});
    }
}

// The result is a view into the file's data, not a copy. A run that starts in one section and ends
// in the next is refused even if the two are adjacent, since one region must hold it whole.
std::optional<llvm::StringRef> ImageBytes::At(uint64_t rva, uint64_t size) const {
    // The tests subtract rather than add, so a huge size or RVA cannot overflow past them. For a
    // region at 0x1000 of 0x200 bytes, RVA 0x11FC has 4 bytes left: a size of 4 passes and a size
    // of 5 does not.
    for (const Region& region : regions_)
        if (rva >= region.rva && rva - region.rva < region.size && size <= region.size - (rva - region.rva))
            return file_.substr(region.offset + (rva - region.rva), size);
    // An empty run lies anywhere a byte does.
    if (size == 0) return llvm::StringRef();
    return std::nullopt;
}

llvm::StringRef ImageBytes::Upto(uint64_t rva, uint64_t size) const {
    // Differs from At in cutting the run at the region's end rather than refusing it, so the
    // caller must go by the length it gets back.
    for (const Region& region : regions_)
        if (rva >= region.rva && rva - region.rva < region.size)
            return file_.substr(region.offset + (rva - region.rva), std::min(size, region.size - (rva - region.rva)));
    return llvm::StringRef();
}

std::optional<uint32_t> ImageBytes::Word(uint64_t rva) const {
    const std::optional<llvm::StringRef> bytes = At(rva, 4);
    if (!bytes) return std::nullopt;
    return WordOf(*bytes, 0);
}

std::optional<uint16_t> ImageBytes::Half(uint64_t rva) const {
    const std::optional<llvm::StringRef> bytes = At(rva, 2);
    if (!bytes) return std::nullopt;
    return HalfOf(*bytes, 0);
}

std::optional<std::string> ImageBytes::String(uint64_t rva) const {
    for (const Region& region : regions_) {
        // Only the first region that holds the address is searched. If the string does not end
        // there, the result is nothing, even if a later region overlaps it.
        if (rva < region.rva || rva - region.rva >= region.size) continue;
        // The extra byte is for the terminator: a name of 4096 characters is accepted and one of
        // 4097 is not.
        const uint64_t available = std::min(region.size - (rva - region.rva), kMostNameBytes + 1);
        const char* start = file_.data() + region.offset + (rva - region.rva);
        const void* end = std::memchr(start, 0, available);
        if (end == nullptr) return std::nullopt;
        return std::string(start, static_cast<const char*>(end));
    }
    return std::nullopt;
}

std::optional<llvm::object::data_directory> ImageBytes::Directory(uint32_t index) const {
    const llvm::object::data_directory* directory = coff_.getDataDirectory(index);
    // The null test covers an index beyond the directories the header declares, so callers treat
    // that just like an empty directory.
    if (directory == nullptr || directory->RelativeVirtualAddress == 0 || directory->Size == 0) return std::nullopt;
    return *directory;
}

ImportTable ReadImports(const COFFObjectFile& coff, bool withDelayLoad) {
    const ImageBytes image(coff);
    ImportTable table;
    // One total for both directories, so the cap applies to all imported functions together. The
    // delay-load walk must come second to keep the DLL order the header promises.
    uint64_t total = 0;
    ReadImportDirectory(image, total, table);
    if (withDelayLoad) ReadDelayImportDirectory(image, total, table);
    return table;
}

ExportTable ReadExports(const COFFObjectFile& coff) {
    const ImageBytes image(coff);
    ExportTable table;
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::EXPORT_TABLE);
    if (!directory) return table;
    const uint64_t start = directory->RelativeVirtualAddress;
    // All fields below come from these 40 bytes, the last of them at offset 36.
    const std::optional<llvm::StringRef> header = image.At(start, kExportDirectoryBytes);
    if (!header) {
        table.problems.push_back("its export directory (RVA " + Hex(start) + ") lies outside the file");
        return table;
    }
    const uint32_t base = table.ordinalBase = WordOf(*header, 16), addressCount = WordOf(*header, 20),
                   nameCount = WordOf(*header, 24);
    const uint32_t addressesRva = WordOf(*header, 28), namesRva = WordOf(*header, 32),
                   ordinalsRva = WordOf(*header, 36);
    // Each array must lie in the file whole before an entry of it is read.
    auto array = [&](const char* what, uint32_t rva, uint64_t count, uint64_t width) -> std::optional<llvm::StringRef> {
        // The count is capped before it is multiplied, so the largest request is 65536 * 4 bytes.
        // A count of 0 passes with whatever RVA, because At grants an empty run anywhere.
        if (count > kMostTableEntries) {
            table.problems.push_back("its export table's " + std::string(what) + " has " + Entries(count) +
                                     ", more than the " + std::to_string(kMostTableEntries) + " ordinals a module has");
            return std::nullopt;
        }
        std::optional<llvm::StringRef> bytes = image.At(rva, count * width);
        if (!bytes)
            table.problems.push_back("its export table's " + std::string(what) + " (RVA " + Hex(rva) + ", " +
                                     Entries(count) + ") lies outside the file");
        return bytes;
    };
    const std::optional<llvm::StringRef> addresses = array("address table", addressesRva, addressCount, 4);
    // Names and ordinals only lead to slots of the address table, so without it there is nothing
    // left to read.
    if (!addresses) return table;
    std::vector<std::string> slotNames(addressCount);
    if (nameCount != 0) {
        const std::optional<llvm::StringRef> names = array("name pointer table", namesRva, nameCount, 4);
        // Fetched even if the name pointers failed, so that damage to both arrays is reported at
        // once. The loop below needs both; if either is missing, the symbols are still listed, but
        // without names.
        const std::optional<llvm::StringRef> ordinals = array("ordinal table", ordinalsRva, nameCount, 2);
        for (uint64_t i = 0; names && ordinals && i < nameCount; ++i) {
            const uint32_t nameRva = WordOf(*names, 4 * i);
            const uint16_t slot = HalfOf(*ordinals, 2 * i);
            const std::optional<std::string> name = image.String(nameRva);
            if (!name) {
                table.problems.push_back("its export table's name pointer " + Hex(nameRva) + " (name " +
                                         std::to_string(i) + ") lies outside the file");
                continue;
            }
            // The ordinal table holds slots counted from 0, not ordinals with the base added, so
            // the slot is compared with the address count directly. This check also guards the
            // index into slotNames.
            if (slot >= addressCount) {
                table.problems.push_back("its export table's name " + Quoted(*name) + " leads to slot " +
                                         std::to_string(slot) + ", past its address table (" + Entries(addressCount) +
                                         ")");
                continue;
            }
            // Several names can lead to one slot. The symbol keeps the first, while the full set
            // stays in table.names in file order, which the binary search and NameOrderProblem
            // rely on.
            if (slotNames[slot].empty()) slotNames[slot] = *name;
            table.names.emplace_back(*name, slot);
        }
    }
    for (uint32_t slot = 0; slot < addressCount; ++slot) {
        ExportedSymbol symbol;
        symbol.rva = WordOf(*addresses, 4 * uint64_t(slot));
        // The slot number still advances past an empty slot, so later exports keep their ordinals:
        // with base 5 and slot 1 empty, slots 0 and 2 become ordinals 5 and 7.
        if (symbol.rva == 0) continue;
        symbol.ordinal = base + slot;
        symbol.name = slotNames[slot];
        // An address inside the export directory is a forwarder's text, not code.
        symbol.forwarded = symbol.rva >= start && symbol.rva - start < directory->Size;
        // A forwarder is never marked as data, although its text usually lies in a section that is
        // not executable.
        symbol.data = !symbol.forwarded && !InExecutableSection(coff, symbol.rva);
        table.symbols.push_back(std::move(symbol));
    }
    return table;
}

// The pointer leads into table.symbols, so it is valid only while the table lives and that vector
// is unchanged.
const ExportedSymbol* FindExportByName(const ExportTable& table, const std::string& name) {
    // The bounds are signed because high becomes -1 when the table is empty or the name sorts
    // before its first entry.
    int64_t low = 0, high = static_cast<int64_t>(table.names.size()) - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        const int order = name.compare(table.names[middle].first);
        if (order < 0) high = middle - 1;
        else if (order > 0) low = middle + 1;
        else {
            // The name table gives a slot, and empty slots are left out of symbols, so the slot
            // cannot serve as an index there. Subtracting the base from each ordinal gives its
            // slot back.
            for (const ExportedSymbol& symbol : table.symbols)
                if (symbol.ordinal - table.ordinalBase == table.names[middle].second) return &symbol;
            // The name exists, but its slot has no address and therefore no symbol.
            return nullptr;
        }
    }
    return nullptr;
}

std::string NameOrderProblem(const ExportTable& table) {
    // Comparing neighbours is enough to prove the whole order. Equal names pass, and only the
    // first pair out of order is reported.
    for (size_t i = 1; i < table.names.size(); ++i)
        if (table.names[i].first < table.names[i - 1].first)
            return "its export name table is out of order (" + Quoted(table.names[i - 1].first) + " comes before " +
                   Quoted(table.names[i].first) + "), and the Windows loader finds names in it by binary search";
    return "";
}

TlsCallbacks ReadTlsCallbacks(const COFFObjectFile& coff) {
    const ImageBytes image(coff);
    TlsCallbacks tls;
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::TLS_TABLE);
    if (!directory) return tls;
    // Set before the directory is read, so a module whose TLS directory is damaged still shows
    // that it has one.
    tls.directory = true;
    const std::optional<llvm::StringRef> fields = image.At(directory->RelativeVirtualAddress, kTlsDirectoryBytes);
    if (!fields) {
        tls.problems.push_back("its TLS directory (RVA " + Hex(directory->RelativeVirtualAddress) +
                               ") lies outside the file");
        return tls;
    }
    tls.listAddress = WordOf(*fields, 12);
    if (tls.listAddress == 0) return tls;
    const std::string list = "the TLS callback list at VA " + Hex(tls.listAddress);
    // The lower bound is tested first, since an address below the image base would wrap in the
    // subtraction.
    if (tls.listAddress < image.ImageBase() || tls.listAddress - image.ImageBase() >= image.ImageSize()) {
        tls.problems.push_back(list + " lies outside the image");
        return tls;
    }
    // The directory stores a VA while the lookups take RVAs: with base 0x400000, a list at
    // 0x403010 is read at RVA 0x3010.
    const uint64_t rva = tls.listAddress - image.ImageBase();
    // Needs no cap of its own: each step moves four bytes on, and Word fails once the mapped data
    // ends.
    for (uint64_t index = 0;; ++index) {
        const std::optional<uint32_t> callback = image.Word(rva + 4 * index);
        if (!callback) {
            tls.problems.push_back(list + (index == 0 ? " lies outside the file"
                                                      : " runs past the end of its data without its closing zero"));
            return tls;
        }
        if (*callback == 0) return tls;
        // Stored as found, still a VA and not checked against the image.
        tls.callbacks.push_back(*callback);
    }
}

BaseRelocations ReadBaseRelocations(const COFFObjectFile& coff) {
    const ImageBytes image(coff);
    BaseRelocations relocations;
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::BASE_RELOCATION_TABLE);
    if (!directory) return relocations;
    // The whole table is fetched as one run, so the offsets below are relative to it and need
    // checking only against its size.
    const std::optional<llvm::StringRef> table = image.At(directory->RelativeVirtualAddress, directory->Size);
    if (!table) {
        relocations.problems.push_back("its base relocation table (RVA " + Hex(directory->RelativeVirtualAddress) +
                                       ", " + std::to_string(directory->Size) + " bytes) lies outside the file");
        return relocations;
    }
    // Fewer than 8 bytes left at the end cannot hold a header, so they end the loop without a
    // problem.
    for (uint64_t block = 0; block + kRelocationBlockHeaderBytes <= table->size();) {
        const uint32_t page = WordOf(*table, block), blockSize = WordOf(*table, block + 4);
        // The lower limit also guarantees progress, since a block size of 0 would repeat the same
        // block for ever. The upper limit keeps every slot of the block within the table.
        if (blockSize < kRelocationBlockHeaderBytes || blockSize > table->size() - block) {
            relocations.problems.push_back(
                "its base relocation block for RVA " + Hex(page) + " claims " + std::to_string(blockSize) + " bytes, " +
                (blockSize < kRelocationBlockHeaderBytes ? "less than its own header" : "past the end of the table"));
            return relocations;
        }
        ++relocations.blocks;
        const uint64_t end = block + blockSize;
        // The slots fill the block after its header: a block of 12 bytes has two. An odd last byte
        // is ignored.
        for (uint64_t at = block + kRelocationBlockHeaderBytes; at + 2 <= end; at += 2) {
            const uint16_t value = HalfOf(*table, at);
            BaseRelocation relocation;
            // The top four bits are the type and the low twelve the offset in the page: 0x3014 in
            // the block for page 0x1000 is type 3 at RVA 0x1014.
            relocation.type = static_cast<uint8_t>(value >> 12);
            relocation.rva = page + (value & 0x0FFF);
            if (relocation.type == llvm::COFF::IMAGE_REL_BASED_HIGHADJ) {
                // Its low half takes the next slot.
                at += 2;
                // The second slot must lie in the same block. Without this test the read would
                // take the next block's header, or bytes past the table, as the low half.
                if (at + 2 > end) {
                    relocations.problems.push_back("its base relocation of type HIGHADJ at RVA " + Hex(relocation.rva) +
                                                   " lacks the slot of its low half");
                    return relocations;
                }
                relocation.parameter = HalfOf(*table, at);
            }
            relocations.entries.push_back(relocation);
        }
        block = end;
    }
    return relocations;
}

// HIGHADJ counts as two bytes because its second slot is a parameter in the table, not a further
// place in the image.
std::optional<uint32_t> RelocatedBytes(uint8_t type) {
    switch (type) {
        case llvm::COFF::IMAGE_REL_BASED_ABSOLUTE: return 0;
        case llvm::COFF::IMAGE_REL_BASED_HIGH:
        case llvm::COFF::IMAGE_REL_BASED_LOW:
        case llvm::COFF::IMAGE_REL_BASED_HIGHADJ: return 2;
        case llvm::COFF::IMAGE_REL_BASED_HIGHLOW: return 4;
        default: return std::nullopt;
    }
}

DebugDirectory ReadDebugDirectory(const COFFObjectFile& coff) {
    const ImageBytes image(coff);
    DebugDirectory debug;
    const std::optional<llvm::object::data_directory> directory = image.Directory(llvm::COFF::DEBUG_DIRECTORY);
    if (!directory) return debug;
    // A whole number of entries lets the loop below read each one without a further check: 56
    // bytes make two, 60 are refused. The cap of 64 entries limits the directory to 1792 bytes.
    if (directory->Size % kDebugEntryBytes != 0 || directory->Size / kDebugEntryBytes > kMostDebugEntries) {
        debug.problem = "its debug directory's size is no whole number of entries";
        return debug;
    }
    const std::optional<llvm::StringRef> entries = image.At(directory->RelativeVirtualAddress, directory->Size);
    if (!entries) {
        debug.problem = "its debug directory lies outside the file's sections";
        return debug;
    }
    const llvm::StringRef file = coff.getData();
    for (uint64_t entry = 0; entry < entries->size(); entry += kDebugEntryBytes) {
        // The first entry of CodeView type settles the result. If it is damaged, the reader stops
        // with a problem and does not try a later one.
        if (WordOf(*entries, entry + 12) != llvm::COFF::IMAGE_DEBUG_TYPE_CODEVIEW) continue;
        const uint64_t size = WordOf(*entries, entry + 16);
        const uint64_t offset = WordOf(*entries, entry + 24);  // PointerToRawData: in the file, not the image
        // The record needs its 24-byte header and at least one byte for the name's terminator, so
        // 25 is the least size. The offset is compared with the file size before it is subtracted
        // from it. These tests must precede the unchecked reads below.
        if (size < kRsdsHeaderBytes + 1 || offset > file.size() || size > file.size() - offset ||
            file.substr(offset, 4) != "RSDS") {
            debug.problem = "its CodeView record is damaged or lies outside the file";
            return debug;
        }
        CodeViewRecord record;
        // The GUID fills bytes 4 to 19 of the record, the age 20 to 23, and the name starts at 24.
        std::memcpy(record.guid.data(), file.data() + offset + 4, record.guid.size());
        record.age = WordOf(file, offset + 20);
        const llvm::StringRef name = file.substr(offset + kRsdsHeaderBytes, size - kRsdsHeaderBytes);
        // The search stays within the record's stated size, so a name without a terminator cannot
        // run on into the file data behind it.
        const size_t end = name.find('\0');
        if (end == llvm::StringRef::npos) {
            debug.problem = "its CodeView record's PDB name does not end within the record";
            return debug;
        }
        record.pdbPath = name.substr(0, end).str();
        debug.codeView = std::move(record);
        return debug;
    }
    return debug;
}

}  // namespace varnel::pe

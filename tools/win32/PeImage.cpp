/*
 * Classifies PE modules and looks up their sections and imports. ReadPeFile has to come first: it
 * fills the PeFile whose section count, table offset and directories the other lookups use,
 * together with the same bytes and size. In a file, an RVA becomes an offset through the section
 * table, which WalkPeImports does for each table and name it follows. FindImportSlot works on a
 * loaded image instead, where the RVA is already the offset from the base.
 */
#include "PeImage.h"

#include <stddef.h>

#include "Text.h"

namespace {

// Copies a T from offset when all of it lies within size bytes.
template <typename T>
bool ReadAt(const uint8_t* bytes, uint32_t size, uint64_t offset, T* value) {
    // The subtraction cannot wrap once offset is known to be within size. With 100 bytes at hand,
    // a 4-byte read passes at offset 96 and fails at 97.
    if (offset > size || sizeof(T) > size - offset) {
        return false;
    }
    __builtin_memcpy(value, bytes + offset, sizeof(T));
    return true;
}

// The NUL-terminated string at offset, or null when it does not end within size bytes.
const char* StringAt(const uint8_t* bytes, uint32_t size, uint32_t offset) {
    for (uint32_t i = offset; i < size; ++i) {
        if (bytes[i] == 0) {
            return reinterpret_cast<const char*>(bytes + offset);
        }
    }
    return nullptr;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* left, const char* right) {
    while (*left != '\0' && Lower(*left) == Lower(*right)) {
        ++left;
        ++right;
    }
    // The loop also stops at a mismatch or at the end of left, so the strings are equal only if
    // both are at their NUL here. "ab" against "abc" ends with NUL against 'c' and gives false.
    return Lower(*left) == Lower(*right);
}

}  // namespace

PeKind ReadPeFile(const uint8_t* bytes, uint32_t size, PeFile* pe) {
    // Whatever is not reached before an early return stays zero. ReadPeHeaders relies on this when
    // it copies the optional fields of a NotI386 module.
    __builtin_memset(pe, 0, sizeof(*pe));
    PeDosHeader dos;
    uint32_t signature = 0;
    if (!ReadAt(bytes, size, 0, &dos) || dos.magic != kPeDosMagic) {
        return PeKind::NotPe;
    }
    if (!ReadAt(bytes, size, dos.ntHeadersOffset, &signature)) {
        // A DOS header whose pointer leads past the bytes: a cut module, or none at all.
        return size > sizeof(dos) && dos.ntHeadersOffset >= sizeof(dos) ? PeKind::Damaged : PeKind::NotPe;
    }
    if (signature != kPeSignature) {
        return PeKind::NotPe;
    }
    // The sums are made in 64 bits because ntHeadersOffset comes from the file and may be close to
    // 0xFFFFFFFF, where 32 bits would wrap to a small offset.
    uint64_t fileHeaderOffset = static_cast<uint64_t>(dos.ntHeadersOffset) + sizeof(signature);
    uint64_t optionalOffset = fileHeaderOffset + sizeof(PeFileHeader);
    uint16_t magic = 0;
    if (!ReadAt(bytes, size, fileHeaderOffset, &pe->file) || !ReadAt(bytes, size, optionalOffset, &magic)) {
        return PeKind::Damaged;
    }
    // This has to precede the copy of the optional header, whose fields lie at other offsets when
    // the magic is not that of PE32.
    if (pe->file.machine != kPeMachineI386 || magic != kPeOptionalMagic32) {
        return PeKind::NotI386;
    }
    uint32_t optionalSize = pe->file.optionalHeaderSize;
    // The fixed fields, 96 bytes, must all be present, but directories may be missing. An optional
    // header of 104 bytes holds only directory 0, so the import entry stays zero and WalkPeImports
    // finds no imports.
    if (optionalSize < offsetof(PeOptionalHeader32, directories) || optionalOffset + optionalSize > size) {
        return PeKind::Damaged;
    }
    __builtin_memcpy(&pe->optional, bytes + optionalOffset,
           optionalSize < sizeof(pe->optional) ? optionalSize : sizeof(pe->optional));
    // The table follows the optional header at the size the file gives, which may differ from the
    // 224 bytes of the struct.
    uint64_t sectionTable = optionalOffset + optionalSize;
    // The whole table must fit, so that ReadPeSection succeeds for every index below sectionCount.
    // It also means that the offset fits the 32-bit field it is stored in.
    if (sectionTable + static_cast<uint64_t>(pe->file.sectionCount) * sizeof(PeSectionHeader) > size) {
        return PeKind::Damaged;
    }
    pe->sectionTableOffset = static_cast<uint32_t>(sectionTable);
    return (pe->file.characteristics & kPeFileDll) != 0 ? PeKind::I386Dll : PeKind::NotDll;
}

PeKind ClassifyPe(const uint8_t* bytes, uint32_t size) {
    PeFile pe;
    return ReadPeFile(bytes, size, &pe);
}

bool ReadPeHeaders(const uint8_t* bytes, uint32_t size, PeHeaders* headers) {
    PeFile pe;
    PeKind kind = ReadPeFile(bytes, size, &pe);
    // A NotI386 module passes: its machine and characteristics are known, and the fields from the
    // optional header come out as zero.
    if (kind == PeKind::NotPe || kind == PeKind::Damaged) {
        return false;
    }
    headers->machine = pe.file.machine;
    headers->characteristics = pe.file.characteristics;
    headers->optionalMagic = kind == PeKind::NotI386 ? 0 : pe.optional.magic;
    headers->entryPointRva = pe.optional.entryPointRva;
    headers->imageBase = pe.optional.imageBase;
    headers->sizeOfImage = pe.optional.sizeOfImage;
    headers->dllCharacteristics = pe.optional.dllCharacteristics;
    return true;
}

bool ReadPeSection(const uint8_t* bytes, uint32_t size, const PeFile& pe, uint32_t index,
                   PeSectionHeader* section) {
    return index < pe.file.sectionCount &&
           ReadAt(bytes, size, pe.sectionTableOffset + static_cast<uint64_t>(index) * sizeof(PeSectionHeader),
                  section);
}

bool FindSectionPastEnd(const uint8_t* bytes, uint32_t size, const PeFile& pe, PeSectionHeader* section) {
    for (uint32_t i = 0; ReadPeSection(bytes, size, pe, i, section); ++i) {
        // A section without raw data takes nothing from the file, so its offset is ignored. With
        // rawOffset 0x400 and rawSize 0x200 the file must have at least 0x600 bytes. On true,
        // section holds the one that failed.
        if (section->rawSize != 0 && static_cast<uint64_t>(section->rawOffset) + section->rawSize > size) {
            return true;
        }
    }
    return false;
}

bool PeRvaToOffset(const uint8_t* bytes, uint32_t size, const PeFile& pe, uint32_t rva, uint32_t* offset) {
    // Headers lie at the same offsets in the file and in the image, so no section is needed.
    if (rva < pe.optional.sizeOfHeaders) {
        *offset = rva;
        return rva < size;
    }
    PeSectionHeader section;
    for (uint32_t i = 0; ReadPeSection(bytes, size, pe, i, &section); ++i) {
        // The larger size decides which section owns the address; rawSize then decides whether the
        // file holds it. For a section at 0x1000 with virtualSize 0x300, rawSize 0x200 and
        // rawOffset 0x400, RVA 0x1010 gives offset 0x410, while 0x1250 belongs to the section but
        // gives false.
        uint32_t extent = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
            uint32_t within = rva - section.virtualAddress;
            if (within >= section.rawSize) {
                return false;  // In the part of the section that the file does not hold.
            }
            uint64_t at = static_cast<uint64_t>(section.rawOffset) + within;
            *offset = static_cast<uint32_t>(at);
            return at < size;
        }
    }
    return false;
}

PeImportWalk WalkPeImports(const uint8_t* bytes, uint32_t size, const PeFile& pe, PeImportVisitor visitor,
                           void* context) {
    if (pe.optional.directoryCount <= kPeDirectoryImport) {
        return PeImportWalk::Complete;
    }
    const PeDataDirectory& directory = pe.optional.directories[kPeDirectoryImport];
    if (directory.rva == 0) {
        return PeImportWalk::Complete;
    }
    uint32_t tableOffset = 0;
    if (!PeRvaToOffset(bytes, size, pe, directory.rva, &tableOffset)) {
        return PeImportWalk::Damaged;
    }
    // The table ends at an empty descriptor; the size in the directory is not used. Without that
    // end, the walk runs to the end of the bytes and gives Damaged.
    for (uint64_t at = tableOffset;; at += sizeof(PeImportDescriptor)) {
        PeImportDescriptor descriptor;
        if (!ReadAt(bytes, size, at, &descriptor)) {
            return PeImportWalk::Damaged;
        }
        if (descriptor.dllNameRva == 0 && descriptor.nameTableRva == 0 && descriptor.addressTableRva == 0) {
            return PeImportWalk::Complete;
        }
        uint32_t nameOffset = 0;
        uint32_t namesOffset = 0;
        // In a file, the address table normally holds the same entries as the name table, so it
        // stands in when there is no name table.
        uint32_t namesRva = descriptor.nameTableRva != 0 ? descriptor.nameTableRva : descriptor.addressTableRva;
        if (!PeRvaToOffset(bytes, size, pe, descriptor.dllNameRva, &nameOffset) ||
            !PeRvaToOffset(bytes, size, pe, namesRva, &namesOffset)) {
            return PeImportWalk::Damaged;
        }
        // The strings passed to the visitor point into bytes, so they last no longer than that
        // buffer.
        PeImport import = {StringAt(bytes, size, nameOffset), nullptr, 0};
        if (import.dll == nullptr) {
            return PeImportWalk::Damaged;
        }
        for (uint64_t entryAt = namesOffset;; entryAt += sizeof(uint32_t)) {
            uint32_t entry = 0;
            if (!ReadAt(bytes, size, entryAt, &entry)) {
                return PeImportWalk::Damaged;
            }
            if (entry == 0) {
                break;
            }
            // The top bit marks an ordinal, held in the low 16 bits: 0x80000010 is ordinal 16.
            if ((entry & kPeImportByOrdinal) != 0) {
                import.function = nullptr;
                import.ordinal = static_cast<uint16_t>(entry & 0xFFFF);
            } else {
                uint32_t hintOffset = 0;  // A 16-bit hint, then the name.
                if (!PeRvaToOffset(bytes, size, pe, entry, &hintOffset) ||
                    (import.function = StringAt(bytes, size, hintOffset + 2)) == nullptr) {
                    return PeImportWalk::Damaged;
                }
                import.ordinal = 0;
            }
            if (!visitor(context, import)) {
                return PeImportWalk::Stopped;
            }
        }
    }
}

void** FindImportSlot(void* imageBase, const char* dll, const char* function) {
    uint8_t* image = static_cast<uint8_t*>(imageBase);
    PeFile pe;
    // Only the first page is offered, because the size of the image is not known until its headers
    // have been read.
    PeKind kind = ReadPeFile(image, 4096, &pe);
    if (kind != PeKind::I386Dll && kind != PeKind::NotDll) {
        return nullptr;
    }
    uint32_t size = pe.optional.sizeOfImage;  // In memory every address of the image is mapped.
    if (pe.optional.directoryCount <= kPeDirectoryImport || pe.optional.directories[kPeDirectoryImport].rva == 0) {
        return nullptr;
    }
    for (uint64_t at = pe.optional.directories[kPeDirectoryImport].rva;; at += sizeof(PeImportDescriptor)) {
        PeImportDescriptor descriptor;
        if (!ReadAt(image, size, at, &descriptor) || descriptor.dllNameRva == 0) {
            return nullptr;
        }
        const char* name = StringAt(image, size, descriptor.dllNameRva);
        if (name == nullptr || !EqualIgnoringCase(name, dll)) {
            continue;
        }
        // The name and address tables run in parallel, and i counts ordinal entries too, so a name
        // at entry 3 has its slot 12 bytes into the address table. The names come from the name
        // table because the loader has replaced the slots with function addresses.
        for (uint32_t i = 0;; ++i) {
            uint32_t entry = 0;
            // The end of this list goes on to the next descriptor, as the same DLL may be listed
            // more than once.
            if (!ReadAt(image, size, descriptor.nameTableRva + static_cast<uint64_t>(i) * 4, &entry) || entry == 0) {
                break;
            }
            const char* entryName = (entry & kPeImportByOrdinal) != 0 ? nullptr : StringAt(image, size, entry + 2);
            if (entryName != nullptr && TextEqual(entryName, function)) {
                return reinterpret_cast<void**>(image + descriptor.addressTableRva) + i;
            }
        }
    }
}

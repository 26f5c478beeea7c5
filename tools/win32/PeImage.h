// Reading Windows modules (PE32), from a file's bytes or from an image in memory. Pure code: every
// structure is read through its typed layout below, by copying it from an offset that is first
// checked against the bytes at hand, so damaged or hostile files cannot make it read out of bounds.
#ifndef VARNEL_WIN32_PE_IMAGE_H
#define VARNEL_WIN32_PE_IMAGE_H

#include <stdint.h>

const uint16_t kPeDosMagic = 0x5A4D;          // "MZ"
const uint32_t kPeSignature = 0x00004550;     // "PE\0\0"
const uint16_t kPeMachineI386 = 0x014C;
const uint16_t kPeOptionalMagic32 = 0x010B;
const uint16_t kPeFileDll = 0x2000;           // File characteristics: the module is a DLL.
const uint32_t kPeDirectoryImport = 1;        // Index of the import table among the directories.
const uint32_t kPeDirectoryCount = 16;
const uint32_t kPeImportByOrdinal = 0x80000000u;  // A 32-bit name-table entry naming an ordinal.

struct PeDosHeader {
    uint16_t magic;
    uint8_t unused[58];
    uint32_t ntHeadersOffset;
};

struct PeFileHeader {
    uint16_t machine;
    uint16_t sectionCount;
    uint32_t timeStamp;
    uint32_t symbolTableOffset;
    uint32_t symbolCount;
    uint16_t optionalHeaderSize;
    uint16_t characteristics;
};

struct PeDataDirectory {
    uint32_t rva;
    uint32_t size;
};

struct PeOptionalHeader32 {
    uint16_t magic;
    uint8_t linkerMajor, linkerMinor;
    uint32_t codeSize, initializedDataSize, uninitializedDataSize;
    uint32_t entryPointRva, codeBase, dataBase, imageBase;
    uint32_t sectionAlignment, fileAlignment;
    uint16_t osMajor, osMinor, imageMajor, imageMinor, subsystemMajor, subsystemMinor;
    uint32_t win32Version, sizeOfImage, sizeOfHeaders, checksum;
    uint16_t subsystem, dllCharacteristics;
    uint32_t stackReserve, stackCommit, heapReserve, heapCommit, loaderFlags, directoryCount;
    PeDataDirectory directories[kPeDirectoryCount];
};

struct PeSectionHeader {
    char name[8];  // Not NUL-terminated when all eight are used.
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
    uint32_t relocationsOffset, lineNumbersOffset;
    uint16_t relocationCount, lineNumberCount;
    uint32_t characteristics;
};

struct PeImportDescriptor {
    uint32_t nameTableRva, timeStamp, forwarderChain, dllNameRva, addressTableRva;
};

static_assert(sizeof(PeDosHeader) == 64, "DOS header layout");
static_assert(sizeof(PeFileHeader) == 20, "file header layout");
static_assert(sizeof(PeOptionalHeader32) == 224, "PE32 optional header layout");
static_assert(sizeof(PeSectionHeader) == 40, "section header layout");
static_assert(sizeof(PeImportDescriptor) == 20, "import descriptor layout");

// What a file is, as far as loading it as a 32-bit x86 DLL goes. Damaged: it has the Windows
// module signatures but its headers or section table are cut short or point outside the bytes.
enum class PeKind { NotPe, Damaged, NotI386, NotDll, I386Dll };

// The headers of a module. optional holds the PE32 fields; those past the file's own optional
// header size read as zero.
struct PeFile {
    PeFileHeader file;
    PeOptionalHeader32 optional;
    uint32_t sectionTableOffset;
};

// Reads and classifies the headers in the first size bytes of a file or image.
PeKind ReadPeFile(const uint8_t* bytes, uint32_t size, PeFile* pe);
PeKind ClassifyPe(const uint8_t* bytes, uint32_t size);

// The few fields that hosts look at, for a quick look at a file start or a loaded image.
struct PeHeaders {
    uint16_t machine;
    uint16_t characteristics;
    uint16_t optionalMagic;
    uint32_t entryPointRva;
    uint32_t imageBase;
    uint32_t sizeOfImage;
    uint16_t dllCharacteristics;
};
// Returns false when the bytes hold no Windows module headers (or they are cut short).
bool ReadPeHeaders(const uint8_t* bytes, uint32_t size, PeHeaders* headers);

// Section index of the module read by ReadPeFile from bytes (its whole file, size bytes).
bool ReadPeSection(const uint8_t* bytes, uint32_t size, const PeFile& pe, uint32_t index,
                   PeSectionHeader* section);

// The first section whose raw data does not lie wholly within the file, as the Windows loader
// refuses such a module; false when every section's data is there.
bool FindSectionPastEnd(const uint8_t* bytes, uint32_t size, const PeFile& pe, PeSectionHeader* section);

// The file offset of an address in the image (RVA), through the section that holds it, or of a
// header byte; false when no section holds it in the file.
bool PeRvaToOffset(const uint8_t* bytes, uint32_t size, const PeFile& pe, uint32_t rva, uint32_t* offset);

// One imported function: by name (function set, ordinal 0) or by ordinal (function null).
struct PeImport {
    const char* dll;
    const char* function;
    uint16_t ordinal;
};

// Called for each imported function in table order; returns false to stop the walk.
typedef bool (*PeImportVisitor)(void* context, const PeImport& import);

enum class PeImportWalk { Complete, Stopped, Damaged };

// Walks the import table of a module file. Damaged when a descriptor, name table or name lies
// outside the file or a name has no end within it.
PeImportWalk WalkPeImports(const uint8_t* bytes, uint32_t size, const PeFile& pe, PeImportVisitor visitor,
                           void* context);

// In a loaded image: the address of the import slot through which the module calls function of
// dll (names compared without regard to case for the DLL), or null when it imports no such function.
void** FindImportSlot(void* imageBase, const char* dll, const char* function);

#endif  // VARNEL_WIN32_PE_IMAGE_H

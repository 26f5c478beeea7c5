#include "PeImage.h"

#include "Text.h"
#include "Win32Api.h"

namespace {

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char* left, const char* right) {
    while (*left != '\0' && Lower(*left) == Lower(*right)) {
        ++left;
        ++right;
    }
    return Lower(*left) == Lower(*right);
}

const uint32_t kNtSignature = 0x00004550;  // "PE\0\0"
const uint32_t kOptionalHeaderOffset = 24;  // Signature and file header.
const uint32_t kImportDirectoryOffset = 104;  // In the PE32 optional header.

// Offset of the "PE\0\0" signature, or 0 when the bytes do not start a Windows module.
uint32_t NtHeadersOffset(const uint8_t* bytes, uint32_t size) {
    if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') {
        return 0;
    }
    uint32_t offset = Read32(bytes + 60);
    if (offset < 64 || offset > size - kOptionalHeaderOffset || Read32(bytes + offset) != kNtSignature) {
        return 0;
    }
    return offset;
}

}  // namespace

bool ReadPeHeaders(const uint8_t* bytes, uint32_t size, PeHeaders* headers) {
    uint32_t nt = NtHeadersOffset(bytes, size);
    if (nt == 0) {
        return false;
    }
    headers->machine = Read16(bytes + nt + 4);
    headers->characteristics = Read16(bytes + nt + 22);
    uint32_t optional = nt + kOptionalHeaderOffset;
    uint16_t optionalSize = Read16(bytes + nt + 20);
    if (optionalSize < 2 || optional + 2 > size) {
        return false;
    }
    headers->optionalMagic = Read16(bytes + optional);
    headers->entryPointRva = 0;
    headers->imageBase = 0;
    headers->sizeOfImage = 0;
    headers->dllCharacteristics = 0;
    if (headers->optionalMagic == kPeOptionalMagic32 && optionalSize >= 72 && optional + 72 <= size) {
        headers->entryPointRva = Read32(bytes + optional + 16);
        headers->imageBase = Read32(bytes + optional + 28);
        headers->sizeOfImage = Read32(bytes + optional + 56);
        headers->dllCharacteristics = Read16(bytes + optional + 70);
    }
    return true;
}

PeKind ClassifyPe(const uint8_t* bytes, uint32_t size) {
    PeHeaders headers;
    if (!ReadPeHeaders(bytes, size, &headers)) {
        return PeKind::NotPe;
    }
    if (headers.machine != kPeMachineI386 || headers.optionalMagic != kPeOptionalMagic32) {
        return PeKind::NotI386;
    }
    return (headers.characteristics & kPeFileDll) != 0 ? PeKind::I386Dll : PeKind::NotDll;
}

void** FindImportSlot(void* imageBase, const char* dll, const char* function) {
    uint8_t* image = static_cast<uint8_t*>(imageBase);
    uint32_t nt = NtHeadersOffset(image, 4096);
    if (nt == 0) {
        return nullptr;
    }
    uint32_t importRva = Read32(image + nt + kOptionalHeaderOffset + kImportDirectoryOffset);
    if (importRva == 0) {
        return nullptr;
    }
    // Import descriptors: name-table RVA, time stamp, forwarder, DLL name RVA, address-table RVA.
    for (uint8_t* descriptor = image + importRva; Read32(descriptor + 12) != 0; descriptor += 20) {
        if (!EqualIgnoringCase(reinterpret_cast<const char*>(image + Read32(descriptor + 12)), dll)) {
            continue;
        }
        uint32_t* names = reinterpret_cast<uint32_t*>(image + Read32(descriptor));
        void** slots = reinterpret_cast<void**>(image + Read32(descriptor + 16));
        for (uint32_t i = 0; names[i] != 0; ++i) {
            bool byOrdinal = (names[i] & 0x80000000u) != 0;
            if (!byOrdinal && TextEqual(reinterpret_cast<const char*>(image + names[i] + 2), function)) {
                return &slots[i];
            }
        }
    }
    return nullptr;
}

uint32_t ReadFileStart(const char* path, uint8_t* buffer, uint32_t size, uint32_t* read) {
    *read = 0;
    Handle file = CreateFileA(path, kGenericRead, kFileShareRead, nullptr, kOpenExisting, 0, nullptr);
    if (file == kInvalidHandle) {
        return GetLastError();
    }
    uint32_t error = ReadFile(file, buffer, size, read, nullptr) ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

// Reading the headers of a Windows module, from its file's bytes or from its image in memory.
#ifndef VARNEL_WIN32_PE_IMAGE_H
#define VARNEL_WIN32_PE_IMAGE_H

#include <stdint.h>

const uint16_t kPeMachineI386 = 0x014C;
const uint16_t kPeOptionalMagic32 = 0x010B;
const uint16_t kPeFileDll = 0x2000;

struct PeHeaders {
    uint16_t machine;
    uint16_t characteristics;
    uint16_t optionalMagic;
    uint32_t entryPointRva;
    uint32_t imageBase;
    uint32_t sizeOfImage;
    uint16_t dllCharacteristics;
};

// What a file is, as far as loading it as a 32-bit x86 DLL goes.
enum class PeKind { NotPe, NotI386, NotDll, I386Dll };

// Reads the headers from the first size bytes of a file or image. Returns false when the bytes
// are no Windows module or are cut short; every offset is checked against size.
bool ReadPeHeaders(const uint8_t* bytes, uint32_t size, PeHeaders* headers);
PeKind ClassifyPe(const uint8_t* bytes, uint32_t size);

// Reads the first bytes of a file, enough for its headers. Returns 0, or the Windows error code
// when the file cannot be opened or read.
uint32_t ReadFileStart(const char* path, uint8_t* buffer, uint32_t size, uint32_t* read);

// In a loaded image: the address of the import slot through which the module calls function of
// dll (names compared without regard to case for the DLL), or null when it imports no such function.
void** FindImportSlot(void* imageBase, const char* dll, const char* function);

#endif  // VARNEL_WIN32_PE_IMAGE_H

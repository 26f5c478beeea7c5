// Files and modules named by UTF-8 paths, opened through the wide (UTF-16) Windows functions so
// that any name a user can type works, whatever the Windows code page.
#ifndef VARNEL_WIN32_FILES_H
#define VARNEL_WIN32_FILES_H

#include <stdint.h>

#include "Win32Api.h"

// The longest path, in UTF-16 units, that these functions take.
const uint32_t kMaxPathUnits = 32768;

// Reads the first bytes of a file, enough for its headers. Returns 0, or the Windows error code
// when the file cannot be opened or read (123, "invalid name", for a path that is no UTF-8).
uint32_t ReadFileStart(const char* path, uint8_t* buffer, uint32_t size, uint32_t* read);

// Reads a whole file of at most limit bytes into memory from VirtualAlloc, which the caller frees
// with VirtualFree(..., 0, kMemRelease). Returns 0 or a Windows error code; a file over the limit
// gives 8 ("not enough memory").
uint32_t ReadWholeFile(const char* path, uint32_t limit, uint8_t** bytes, uint32_t* size);

// LoadLibraryExW with the path converted to UTF-16; null with the error in GetLastError.
ModuleHandle LoadLibraryUtf8(const char* path, uint32_t flags);

// The file a loaded module came from, as UTF-8; false when it does not fit.
bool ModuleFileNameUtf8(ModuleHandle module, char* name, uint32_t capacity);

#endif  // VARNEL_WIN32_FILES_H

// Reading memory that a plug-in hands the host without trusting it: each page is checked with
// VirtualQuery before it is touched, so a bad pointer becomes a finding instead of a fault.
#ifndef VARNEL_WIN32_GUARDED_MEMORY_H
#define VARNEL_WIN32_GUARDED_MEMORY_H

#include <stdint.h>

// Whether all bytes from address on are committed memory that may be read (or written).
bool IsReadableMemory(const void* address, uint32_t bytes);
bool IsWritableMemory(void* address, uint32_t bytes);

// Measures the NUL-terminated text at address without reading an unreadable byte. Returns false
// when a byte before the NUL cannot be read; otherwise *length is the text's length, or limit when
// it has no NUL within limit bytes.
bool MeasureGuardedText(const char* text, uint32_t limit, uint32_t* length);

#endif  // VARNEL_WIN32_GUARDED_MEMORY_H

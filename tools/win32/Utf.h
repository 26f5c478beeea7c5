// Conversion between the UTF-16 of the Windows wide functions and the UTF-8 that the project's
// programs print and keep internally. Pure code: it builds for Windows and natively alike.
//
// Windows file names may hold unpaired surrogates, so both directions carry them over as the
// three-byte forms that UTF-8 would give them (the "WTF-8" convention): every name a user can
// type survives the round trip to the wide functions unchanged.
#ifndef VARNEL_WIN32_UTF_H
#define VARNEL_WIN32_UTF_H

#include <stdint.h>

// Converts the NUL-terminated text into to, with its NUL, and returns the number of bytes written
// before the NUL; returns -1, with to holding an empty string, when it needs more than capacity.
int32_t Utf16ToUtf8(const char16_t* text, char* to, uint32_t capacity);

// The reverse: NUL-terminated 8-bit text into UTF-16 units. A byte that starts no valid sequence
// becomes U+FFFD. Returns the units written before the NUL, or -1 when it does not fit.
int32_t Utf8ToUtf16(const char* text, char16_t* to, uint32_t capacity);

// The length in bytes of the valid UTF-8 sequence of a printable character (not a C0 or C1
// control, not DEL) at text, or 0 when the bytes there start none. Reads at most 4 bytes and
// never past a NUL.
uint32_t Utf8PrintableLength(const char* text);

#endif  // VARNEL_WIN32_UTF_H

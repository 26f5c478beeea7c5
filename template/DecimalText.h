// Numbers as text without a C library (a plug-in module has no printf).
#ifndef FRAME_FLASHER_DECIMAL_TEXT_H
#define FRAME_FLASHER_DECIMAL_TEXT_H

#include <stdint.h>

// Enough for the 20 digits of the largest 64-bit number and the terminating NUL.
const unsigned kDecimalTextSize = 21;

// Writes value in decimal into text, NUL-terminated; returns the position of the NUL.
char* WriteDecimal(char* text, uint64_t value);

// Copies the NUL-terminated source to text; returns the position of the NUL.
char* WriteText(char* text, const char* source);

#endif  // FRAME_FLASHER_DECIMAL_TEXT_H

// Text for programs without a C runtime: a line buffer that formats numbers, quotes untrusted text
// and writes whole lines to a handle, and the names of result codes. Pure code apart from
// WriteLine, so the formatting is unit-tested natively.
#ifndef VARNEL_WIN32_TEXT_H
#define VARNEL_WIN32_TEXT_H

#include <stdint.h>

#include "VarnelResult.h"

uint32_t TextLength(const char* text);
bool TextEqual(const char* left, const char* right);
// Copies from into to, cutting it to fit capacity bytes with its terminating NUL.
void TextCopy(char* to, uint32_t capacity, const char* from);
// Reads all of text as a whole number from low to high into *value. False, leaving *value alone,
// for null or empty text, a sign or any other character, and a number out of the range.
bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value);

// The name of a result code, such as "S_OK", or null for a code without a name here.
const char* ResultName(HRESULT result);

// One line of output, built piece by piece. Text beyond the capacity is cut, never overrun.
class LineBuffer {
public:
    LineBuffer& Text(const char* text);
    LineBuffer& Char(char c);
    LineBuffer& Decimal(uint32_t value);
    LineBuffer& SignedDecimal(int32_t value);
    LineBuffer& Hex(uint32_t value, unsigned digits);  // "0x" and at least digits digits.
    LineBuffer& Pointer(const void* pointer);
    // text in double quotes, with quotes, backslashes, control characters and every byte that is
    // not part of valid UTF-8 escaped (\n, \xNN), so that nothing a plug-in passes can break the
    // line or steer the terminal; valid UTF-8 stays as it is.
    LineBuffer& Quoted(const char* text);
    // The same for the first count bytes of text (a NUL among them is shown as \x00); text must
    // still end with a NUL somewhere, since a character at the cut may be read to its end.
    LineBuffer& QuotedBytes(const char* text, uint32_t count);
    // A result as its name and its code, e.g. "S_OK (0x00000000)".
    LineBuffer& Result(HRESULT result);

    const char* Data() const { return data_; }
    uint32_t Length() const { return length_; }
    void Clear() { length_ = 0; data_[0] = '\0'; }

    // Writes the line and a line ending to the handle, then clears the buffer. Defined by the
    // Windows side of the runtime (TextOutput.cpp); the rest of the class is pure.
    void WriteLine(void* handle);

private:
    static const uint32_t kCapacity = 512;
    char data_[kCapacity + 1] = {};
    uint32_t length_ = 0;
};

#endif  // VARNEL_WIN32_TEXT_H

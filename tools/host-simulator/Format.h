// How the simulator writes numbers, results and untrusted text into its lines. Pure code.
#ifndef VARNEL_HOST_SIMULATOR_FORMAT_H
#define VARNEL_HOST_SIMULATOR_FORMAT_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "VarnelResult.h"

namespace varnel::host {

// "0x" and at least digits hexadecimal digits, upper case; never cut.
std::string Hex(uint32_t value, unsigned digits);
// A 32-bit address as "0x" and eight digits.
std::string Pointer(const void* pointer);

// text in double quotes, with quotes, backslashes, control characters and every byte that is not
// part of valid UTF-8 escaped (\n, \xNN), so that nothing a plug-in passes can break the line or
// steer the terminal; valid UTF-8 stays as it is. A NUL inside the text is shown as \x00.
std::string Quoted(std::string_view text);

// The length in bytes of the valid UTF-8 sequence of a printable character (not a C0 or C1
// control, not DEL, not a surrogate) at the start of text, or 0 when the bytes there start none.
uint32_t Utf8PrintableLength(std::string_view text);

// The name of a result code, such as "S_OK", or null for a code without a name here.
const char* ResultName(HRESULT result);
// A result as its name and its code, e.g. "S_OK (0x00000000)".
std::string ResultText(HRESULT result);

// Reads all of text as a whole number from low to high into *value. False, leaving *value alone,
// for null or empty text, a sign or any other character, and a number out of the range.
bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value);

}  // namespace varnel::host

#endif  // VARNEL_HOST_SIMULATOR_FORMAT_H

// How the simulator writes numbers, results and untrusted text into its lines. Pure code.
#ifndef VARNEL_HOST_MODEL_FORMAT_H
#define VARNEL_HOST_MODEL_FORMAT_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "VarnelResult.h"
#include "VarnelText.h"

namespace varnel::host {

// "0x" and at least digits hexadecimal digits, upper case; never cut (tools/text).
using text::Hex;
// A 32-bit address as "0x" and eight digits.
std::string Pointer(const void* pointer);

// text in double quotes, so that nothing a plug-in passes can break the line or steer the
// terminal (tools/text).
using text::Quoted;

// The name of a result code, such as "S_OK", or null for a code without a name here.
const char* ResultName(HRESULT result);
// A result as its name and its code, e.g. "S_OK (0x00000000)".
std::string ResultText(HRESULT result);

// Reads all of text as a whole number from low to high into *value. False, leaving *value alone,
// for null or empty text, a sign or any other character, and a number out of the range.
bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_FORMAT_H

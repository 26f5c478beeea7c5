// Text for the checking tools' messages: bytes from a file made printable, and numbers in hex.
#ifndef VARNEL_CHECKER_TEXT_H
#define VARNEL_CHECKER_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "VarnelText.h"

namespace varnel::check {

// The bytes as printable ASCII (tools/text).
using text::Escaped;

// In double quotes as the Windows simulator quotes names in its messages (tools/text).
using text::Quoted;

// "0x" and the value in upper-case hex digits, e.g. 0x63C00000 (tools/text).
using text::Hex;

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_TEXT_H

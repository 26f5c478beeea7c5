// Text for the checking tools' messages: bytes from a file made printable, and numbers in hex.
#ifndef VARNEL_PLUGIN_CHECK_TEXT_H
#define VARNEL_PLUGIN_CHECK_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel::check {

// The bytes as printable ASCII: anything else as \xNN, a backslash as \\.
std::string Escaped(std::string_view bytes);

// In double quotes as the Windows simulator quotes names in its messages: quote, backslash and
// the usual control characters escaped, printable UTF-8 kept, every other byte as \xNN.
std::string Quoted(std::string_view text);

// "0x" and the value in upper-case hex digits, e.g. 0x63C00000.
std::string Hex(uint64_t value);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_TEXT_H

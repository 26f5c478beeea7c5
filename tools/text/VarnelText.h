// How the tools write untrusted text and numbers into their lines. Pure code.
#ifndef VARNEL_TEXT_VARNEL_TEXT_H
#define VARNEL_TEXT_VARNEL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel::text {

// The length in bytes of the valid UTF-8 sequence at text[i]: a Unicode scalar value in its
// shortest form (no overlong form, no surrogate, nothing past U+10FFFF, not cut off), an ASCII
// byte being one; 0 when the bytes there start none.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// As Utf8SequenceLength, but 0 as well for a character that is not printable (a C0 or C1
// control, DEL), so that what is kept cannot break a line or steer a terminal.
size_t Utf8PrintableLength(std::string_view text, size_t i);

// The bytes as printable ASCII, for a name or path in a message that is plain ASCII: every other
// byte as \xNN, a backslash as \\.
std::string Escaped(std::string_view bytes);

// text in double quotes, with quotes, backslashes, \n, \r and \t escaped, printable UTF-8 kept
// and every other byte as \xNN (a NUL inside the text as \x00).
std::string Quoted(std::string_view text);

// The text for another format: each valid UTF-8 character from 0x80 on kept, each byte from 0x80
// on that is no part of one as `invalid`, each ASCII character as `ascii` appends it.
std::string Transcoded(std::string_view text, std::string_view invalid, void (*ascii)(std::string& out, char c));

// The text for XML, in an element or in a quoted attribute: & < > " ' as entities, a line break
// and a tab as character references (so that an attribute keeps them), valid UTF-8 kept, and
// every byte XML 1.0 cannot hold (a control character, a byte that is no part of valid UTF-8) as
// U+FFFD, so that the document stays well-formed whatever the text holds.
std::string XmlText(std::string_view text);

// "0x" and at least digits hexadecimal digits, upper case, never cut: Hex(0x63C00000) is
// "0x63C00000", Hex(0x1F, 8) is "0x0000001F".
std::string Hex(uint64_t value, unsigned digits = 1);

}  // namespace varnel::text

#endif  // VARNEL_TEXT_VARNEL_TEXT_H

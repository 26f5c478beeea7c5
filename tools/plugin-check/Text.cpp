#include "Text.h"

#include <cstdio>

namespace varnel::check {
namespace {

// The length of the printable UTF-8 character at text[i] (no control character, no surrogate,
// no overlong form), or 0 when none starts there.
size_t PrintableUtf8Length(std::string_view text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;
    if (code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string HexByte(unsigned char c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", c);
    return code;
}

}  // namespace

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\\') text += "\\\\";
        else if (c >= 0x20 && c <= 0x7e) text += static_cast<char>(c);
        else text += HexByte(c);
    }
    return text;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        switch (text[i]) {
            case '"':
                quoted += "\\\"";
                ++i;
                continue;
            case '\\':
                quoted += "\\\\";
                ++i;
                continue;
            case '\n':
                quoted += "\\n";
                ++i;
                continue;
            case '\r':
                quoted += "\\r";
                ++i;
                continue;
            case '\t':
                quoted += "\\t";
                ++i;
                continue;
            default: break;
        }
        if (const size_t length = PrintableUtf8Length(text, i)) {
            quoted.append(text, i, length);
            i += length;
        } else {
            quoted += HexByte(static_cast<unsigned char>(text[i++]));
        }
    }
    return quoted + "\"";
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace varnel::check

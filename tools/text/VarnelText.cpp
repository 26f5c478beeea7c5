#include "VarnelText.h"

#include <cstdio>

namespace varnel::text {

size_t Utf8SequenceLength(std::string_view text, size_t i) {
    if (i >= text.size()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || length > text.size() - i) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    return length;
}

size_t Utf8PrintableLength(std::string_view text, size_t i) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return 0;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 0;
    return length;
}

namespace {

std::string HexByte(unsigned char c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", c);
    return code;
}

}  // namespace

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        if (c == '\\') text += "\\\\";
        else if (c >= 0x20 && c <= 0x7E) text += static_cast<char>(c);
        else text += HexByte(c);
    }
    return text;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char* escape = c == '"'    ? "\\\""
                             : c == '\\' ? "\\\\"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                             : c == '\t' ? "\\t"
                                         : nullptr;
        if (escape != nullptr) {
            quoted += escape;
            ++i;
        } else if (const size_t length = Utf8PrintableLength(text, i)) {
            quoted.append(text, i, length);
            i += length;
        } else {
            quoted += HexByte(c);
            ++i;
        }
    }
    return quoted + "\"";
}

std::string Transcoded(std::string_view text, std::string_view invalid, void (*ascii)(std::string& out, char c)) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ascii(out, text[i]);
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += invalid;
        } else {
            out.append(text, i, length);
            i += length - 1;
        }
    }
    return out;
}

namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

void XmlAscii(std::string& xml, char c) {
    switch (c) {
        case '&': xml += "&amp;"; break;
        case '<': xml += "&lt;"; break;
        case '>': xml += "&gt;"; break;
        case '"': xml += "&quot;"; break;
        case '\'': xml += "&apos;"; break;
        case '\n': xml += "&#10;"; break;
        case '\t': xml += "&#9;"; break;
        default:
            if (c < 0x20 || c == 0x7f) xml += kReplacementCharacter;
            else xml += c;
    }
}

}  // namespace

std::string XmlText(std::string_view text) { return Transcoded(text, kReplacementCharacter, XmlAscii); }

std::string Hex(uint64_t value, unsigned digits) {
    std::string reversed;
    do {
        reversed += "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (reversed.size() < digits) reversed.append(digits - reversed.size(), '0');
    return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace varnel::text

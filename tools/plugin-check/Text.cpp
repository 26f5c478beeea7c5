#include "Text.h"

#include <cstdio>

namespace varnel::check {
namespace {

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

}  // namespace varnel::check

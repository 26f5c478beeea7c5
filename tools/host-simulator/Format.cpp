#include "Format.h"

#include <stdio.h>

namespace varnel::host {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one sequence at the start of text; sets *length to the bytes it took and returns the
// code point, or -1 for bytes that start no valid sequence (overlong, past U+10FFFF, cut off).
int32_t Decode(std::string_view text, uint32_t* length) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    *length = 1;
    if (c < 0x80) {
        return c;
    }
    uint32_t count = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (count == 0 || c > 0xF4 || text.size() < count) {
        return -1;
    }
    uint32_t code = c & (0x7F >> count);
    for (uint32_t i = 1; i < count; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            return -1;
        }
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[count] || code > 0x10FFFF) {
        return -1;
    }
    *length = count;
    return static_cast<int32_t>(code);
}

}  // namespace

std::string Hex(uint32_t value, unsigned digits) {
    char text[16];
    snprintf(text, sizeof(text), "0x%0*X", static_cast<int>(digits == 0 ? 1 : digits), value);
    return text;
}

std::string Pointer(const void* pointer) { return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)), 8); }

uint32_t Utf8PrintableLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    uint32_t length = 0;
    int32_t code = Decode(text, &length);
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;  // A lone surrogate is a valid file name unit but no character to show.
    }
    return length;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* escape = c == '"'    ? "\\\""
                             : c == '\\' ? "\\\\"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                             : c == '\t' ? "\\t"
                                         : nullptr;
        if (escape != nullptr) {
            quoted += escape;
            ++i;
            continue;
        }
        uint32_t length = Utf8PrintableLength(text.substr(i));
        if (length != 0) {
            quoted.append(text.substr(i, length));
            i += length;
        } else {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02X", c);
            quoted += hex;
            ++i;
        }
    }
    return quoted + "\"";
}

const char* ResultName(HRESULT result) {
    switch (static_cast<uint32_t>(result)) {
        case 0x00000000u: return "S_OK";
        case 0x00000001u: return "S_FALSE";
        case 0x80004001u: return "E_NOTIMPL";
        case 0x80004002u: return "E_NOINTERFACE";
        case 0x80004003u: return "E_POINTER";
        case 0x80004004u: return "E_ABORT";
        case 0x80004005u: return "E_FAIL";
        case 0x8000FFFFu: return "E_UNEXPECTED";
        case 0x80070005u: return "E_ACCESSDENIED";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80070057u: return "E_INVALIDARG";
        default: return nullptr;
    }
}

std::string ResultText(HRESULT result) {
    const char* name = ResultName(result);
    return std::string(name != nullptr ? name : "HRESULT") + " (" + Hex(static_cast<uint32_t>(result), 8) + ")";
}

bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    uint64_t number = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number > 0xFFFFFFFFu) {
            return false;
        }
    }
    if (number < low || number > high) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace varnel::host

/*
 * Formats text into fixed buffers without a C runtime: string helpers, a strict number parser,
 * result names and the pieces of an output line. The LineBuffer methods return the object, so
 * calls chain, and those here add their bytes through Char, which checks the capacity. Once the
 * line is full, further characters are dropped silently and the text so far stays NUL-terminated.
 */
#include "Text.h"

#include "Utf.h"

uint32_t TextLength(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

bool TextEqual(const char* left, const char* right) {
    // right needs no end check of its own: its NUL differs from any character left still has,
    // which ends the loop.
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

bool ParseWholeNumber(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    uint32_t number = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        uint32_t digit = static_cast<uint32_t>(*text - '0');
        // Tests before multiplying, since the product would wrap. With number at 429496729, digit
        // 5 passes and gives 4294967295, while digit 6 lowers the bound to 429496728 and is
        // refused.
        if (number > (0xFFFFFFFFu - digit) / 10) {
            return false;  // Past 32 bits.
        }
        number = number * 10 + digit;
    }
    if (number < low || number > high) {
        return false;
    }
    *value = number;
    return true;
}

void TextCopy(char* to, uint32_t capacity, const char* from) {
    uint32_t i = 0;
    // capacity must be at least 1, as the NUL is stored in any case. With capacity 4 at most three
    // characters are copied.
    for (; i + 1 < capacity && from[i] != '\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = '\0';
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

LineBuffer& LineBuffer::Char(char c) {
    if (length_ < kCapacity) {
        data_[length_++] = c;
        data_[length_] = '\0';
    }
    return *this;
}

LineBuffer& LineBuffer::Text(const char* text) {
    while (*text != '\0') {
        Char(*text++);
    }
    return *this;
}

LineBuffer& LineBuffer::Decimal(uint32_t value) {
    char digits[10];
    unsigned count = 0;
    // The digits come out lowest first and are added in reverse below. The loop runs once even for
    // 0, and ten places hold the largest value, 4294967295.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        Char(digits[--count]);
    }
    return *this;
}

LineBuffer& LineBuffer::SignedDecimal(int32_t value) {
    if (value < 0) {
        Char('-');
        // Negating as unsigned also handles the smallest value: -2147483648 becomes 2147483648,
        // which int32_t cannot hold.
        return Decimal(0u - static_cast<uint32_t>(value));
    }
    return Decimal(static_cast<uint32_t>(value));
}

LineBuffer& LineBuffer::Hex(uint32_t value, unsigned digits) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    unsigned needed = 1;
    // Stops at 8, as shifting a 32-bit value by 32 is undefined; digits must not exceed 8 for the
    // same reason. 0x1A3 needs three digits, so asking for two still prints 0x1A3.
    while (needed < 8 && (value >> (4 * needed)) != 0) {
        ++needed;
    }
    if (digits < needed) {
        digits = needed;
    }
    Text("0x");
    for (unsigned i = digits; i > 0; --i) {
        Char(kHexDigits[(value >> (4 * (i - 1))) & 0xF]);
    }
    return *this;
}

LineBuffer& LineBuffer::Pointer(const void* pointer) {
    return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)), 8);
}

LineBuffer& LineBuffer::Quoted(const char* text) {
    return QuotedBytes(text, TextLength(text));
}

LineBuffer& LineBuffer::QuotedBytes(const char* text, uint32_t count) {
    static const char kHexDigits[] = "0123456789ABCDEF";
    Char('"');
    for (uint32_t i = 0; i < count;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': Text("\\\""); ++i; continue;
        case '\\': Text("\\\\"); ++i; continue;
        case '\n': Text("\\n"); ++i; continue;
        case '\r': Text("\\r"); ++i; continue;
        case '\t': Text("\\t"); ++i; continue;
        default: break;
        }
        uint32_t length = Utf8PrintableLength(text + i);
        // A character that crosses count is escaped byte by byte: C3 A9 with a count of 1 gives
        // \xC3.
        if (length != 0 && i + length <= count) {
            for (uint32_t b = 0; b < length; ++b) {
                Char(text[i + b]);
            }
            i += length;
        } else {
            Text("\\x").Char(kHexDigits[c >> 4]).Char(kHexDigits[c & 0xF]);
            ++i;
        }
    }
    return Char('"');
}

LineBuffer& LineBuffer::Result(HRESULT result) {
    const char* name = ResultName(result);
    Text(name != nullptr ? name : "HRESULT").Text(" (");
    return Hex(static_cast<uint32_t>(result), 8).Char(')');
}


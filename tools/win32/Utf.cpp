/*
 * Converts text between UTF-16 and UTF-8 and tells which UTF-8 sequences may be shown. Both
 * converters walk to the terminating NUL, turn each piece into a code point and write it in the
 * other form, checking the room first. Utf8ToUtf16 and Utf8PrintableLength both read through
 * Decode, so they agree on what is valid. On overflow the output becomes an empty string, if there
 * is room for one, rather than a partial text.
 */
#include "Utf.h"

namespace {

const uint32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one sequence at text; sets *length to the bytes it took (at least 1) and returns the
// code point, or returns -1 for a byte that starts no valid sequence. Surrogates encoded in three
// bytes are accepted, so that WTF-8 round-trips.
int32_t Decode(const unsigned char* text, uint32_t* length) {
    unsigned char c = text[0];
    *length = 1;
    if (c < 0x80) {
        return c;
    }
    uint32_t count = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (count == 0 || c > 0xF4) {
        return -1;
    }
    // Keeps the payload bits of the lead byte: five for 2 bytes, four for 3, three for 4. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
    uint32_t code = c & (0x7F >> count);
    for (uint32_t i = 1; i < count; ++i) {
        // A NUL is no continuation byte, so a cut sequence stops here before anything past the end
        // is read. *length is still 1, so a caller can go on at the next byte.
        if (!IsContinuation(text[i])) {
            return -1;
        }
        code = (code << 6) | (text[i] & 0x3F);
    }
    // Indexed by count: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, and is refused.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[count] || code > 0x10FFFF) {
        return -1;  // An overlong form or past the last code point.
    }
    *length = count;
    return static_cast<int32_t>(code);
}

}  // namespace

int32_t Utf16ToUtf8(const char16_t* text, char* to, uint32_t capacity) {
    uint32_t used = 0;
    for (uint32_t i = 0; text[i] != 0; ++i) {
        uint32_t code = text[i];
        // text[i + 1] is at worst the NUL, which is no low surrogate. D83D DE00 joins to U+1F600;
        // a unit without its partner keeps its value and takes the three-byte form.
        if (code >= 0xD800 && code <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        unsigned char bytes[4];
        uint32_t count = 0;
        if (code < 0x80) {
            bytes[count++] = static_cast<unsigned char>(code);
        } else if (code < 0x800) {
            bytes[count++] = static_cast<unsigned char>(0xC0 | (code >> 6));
            bytes[count++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[count++] = static_cast<unsigned char>(0xE0 | (code >> 12));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[count++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else {
            bytes[count++] = static_cast<unsigned char>(0xF0 | (code >> 18));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            bytes[count++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[count++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
        if (used + count + 1 > capacity) {
            if (capacity > 0) {
                to[0] = '\0';
            }
            return -1;
        }
        for (uint32_t b = 0; b < count; ++b) {
            to[used++] = static_cast<char>(bytes[b]);
        }
    }
    // The loop has already left room for the NUL after each character, so this fails only for
    // empty text with capacity 0.
    if (used + 1 > capacity) {
        if (capacity > 0) {
            to[0] = '\0';
        }
        return -1;
    }
    to[used] = '\0';
    return static_cast<int32_t>(used);
}

int32_t Utf8ToUtf16(const char* text, char16_t* to, uint32_t capacity) {
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    uint32_t used = 0;
    while (*c != 0) {
        uint32_t length = 0;
        int32_t decoded = Decode(c, &length);
        // Decode takes one byte on failure, so E2 82 41 becomes two U+FFFD and then A.
        uint32_t code = decoded < 0 ? kReplacement : static_cast<uint32_t>(decoded);
        c += length;
        uint32_t units = code >= 0x10000 ? 2 : 1;
        if (used + units + 1 > capacity) {
            if (capacity > 0) {
                to[0] = 0;
            }
            return -1;
        }
        if (units == 2) {
            // 0x1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
            code -= 0x10000;
            to[used++] = static_cast<char16_t>(0xD800 + (code >> 10));
            to[used++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            to[used++] = static_cast<char16_t>(code);
        }
    }
    if (used + 1 > capacity) {
        if (capacity > 0) {
            to[0] = 0;
        }
        return -1;
    }
    to[used] = 0;
    return static_cast<int32_t>(used);
}

uint32_t Utf8PrintableLength(const char* text) {
    uint32_t length = 0;
    int32_t code = Decode(reinterpret_cast<const unsigned char*>(text), &length);
    // The -1 of Decode is below 0x20 too, so invalid bytes also end here.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
        return 0;
    }
    if (code >= 0xD800 && code <= 0xDFFF) {
        return 0;  // A lone surrogate is a valid file name unit but no character to show.
    }
    return length;
}

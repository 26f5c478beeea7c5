// Text for the host's console, formatted into a buffer of the plug-in's own: numbers in decimal
// and hex, texts, characters, floating point with a chosen number of decimals. Type-safe (each
// value is appended by its type, there is no format string to get wrong), never writes past the
// buffer and keeps it NUL-terminated after every step; what does not fit is cut off, and
// Truncated() says so.
//
//     char line[64];
//     varnel::TextBuffer text(line);
//     text << "frame " << frame << ", status " << varnel::Hex(status, 8) << ", "
//          << varnel::Fixed(seconds, 2) << " s";
//     console->Print(text.Text());
//
// Header-only and freestanding: it needs no library, only the runtime's 64-bit division helpers
// on i686 for 64-bit numbers, which every module links.
#ifndef VARNEL_PLUGIN_MODULE_VARNEL_FORMAT_H
#define VARNEL_PLUGIN_MODULE_VARNEL_FORMAT_H

#include <stddef.h>
#include <stdint.h>

namespace varnel {

// An unsigned number in hex, upper case, with at least `digits` digits (1 to 16), no prefix.
struct Hex {
    explicit Hex(uint64_t number, int digits = 1) : value(number), width(digits) {}
    uint64_t value;
    int width;
};

// A floating-point number with `decimals` digits after the point (0 to 9), rounded to nearest
// (halves away from zero);
// beyond 1e18 in the form 1.25e+20; "nan", "inf" and "-inf" as such.
struct Fixed {
    explicit Fixed(double number, int decimals = 6) : value(number), precision(decimals) {}
    double value;
    int precision;
};

class TextBuffer {
public:
    template <size_t kCapacity>
    explicit TextBuffer(char (&storage)[kCapacity]) : TextBuffer(storage, kCapacity) {}
    // storage holds capacity bytes; with none, nothing is ever written and Text() is "".
    TextBuffer(char* storage, size_t capacity) : storage_(storage), capacity_(capacity) { Terminate(); }

    const char* Text() const { return capacity_ != 0 ? storage_ : ""; }
    size_t Length() const { return length_; }
    // Whether something appended did not fit.
    bool Truncated() const { return truncated_; }
    void Clear() {
        length_ = 0;
        truncated_ = false;
        Terminate();
    }

    TextBuffer& Append(const char* text) {
        if (text == nullptr) {
            text = "(null)";
        }
        for (; *text != '\0'; ++text) {
            Append(*text);
        }
        return *this;
    }
    TextBuffer& Append(char character) {
        if (length_ + 1 < capacity_) {
            storage_[length_++] = character;
            storage_[length_] = '\0';
        } else {
            truncated_ = true;
        }
        return *this;
    }
    TextBuffer& Append(bool value) { return Append(value ? "true" : "false"); }
    TextBuffer& Append(int value) { return AppendSigned(value); }
    TextBuffer& Append(long value) { return AppendSigned(value); }
    TextBuffer& Append(long long value) { return AppendSigned(value); }
    TextBuffer& Append(unsigned value) { return AppendUnsigned(value, 10, 1); }
    TextBuffer& Append(unsigned long value) { return AppendUnsigned(value, 10, 1); }
    TextBuffer& Append(unsigned long long value) { return AppendUnsigned(value, 10, 1); }
    TextBuffer& Append(signed char value) { return AppendSigned(value); }
    TextBuffer& Append(unsigned char value) { return AppendUnsigned(value, 10, 1); }
    TextBuffer& Append(short value) { return AppendSigned(value); }
    TextBuffer& Append(unsigned short value) { return AppendUnsigned(value, 10, 1); }
    TextBuffer& Append(const void* pointer) {
        Append("0x");
        return AppendUnsigned(reinterpret_cast<uintptr_t>(pointer), 16, 2 * static_cast<int>(sizeof pointer));
    }
    TextBuffer& Append(Hex hex) { return AppendUnsigned(hex.value, 16, hex.width); }
    TextBuffer& Append(float value) { return Append(Fixed(value)); }
    TextBuffer& Append(double value) { return Append(Fixed(value)); }
    TextBuffer& Append(Fixed number);

    template <typename Value>
    TextBuffer& operator<<(const Value& value) {
        return Append(value);
    }
    // A text given as an array (a literal) is a text, not a pointer.
    TextBuffer& operator<<(const char* text) { return Append(text); }

private:
    static const int kMostHexDigits = 16;
    static const int kMostDecimals = 9;
    static constexpr double kLargestFixed = 1e18;  // below 2^63, so it converts to int64_t

    void Terminate() {
        if (capacity_ != 0) {
            storage_[length_] = '\0';
        }
    }
    template <typename Signed>
    TextBuffer& AppendSigned(Signed value) {
        const long long wide = value;
        if (wide < 0) {
            Append('-');
            // Through unsigned arithmetic, so that the most negative value has its magnitude.
            return AppendUnsigned(0 - static_cast<unsigned long long>(wide), 10, 1);
        }
        return AppendUnsigned(static_cast<unsigned long long>(wide), 10, 1);
    }
    TextBuffer& AppendUnsigned(unsigned long long value, unsigned base, int digits);

    char* storage_;
    size_t capacity_;
    size_t length_ = 0;
    bool truncated_ = false;
};

inline TextBuffer& TextBuffer::AppendUnsigned(unsigned long long value, unsigned base, int digits) {
    const char kDigits[] = "0123456789ABCDEF";
    char reversed[24];
    int count = 0;
    if (digits > kMostHexDigits) {
        digits = kMostHexDigits;
    }
    do {
        reversed[count++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    while (count < digits) {
        reversed[count++] = '0';
    }
    while (count > 0) {
        Append(reversed[--count]);
    }
    return *this;
}

inline TextBuffer& TextBuffer::Append(Fixed number) {
    double value = number.value;
    const int precision = number.precision < 0               ? 0
                          : number.precision > kMostDecimals ? kMostDecimals
                                                             : number.precision;
    if (value != value) {
        return Append("nan");
    }
    if (value < 0) {
        Append('-');
        value = -value;
    }
    if (value > 1.7976931348623157e308) {
        return Append("inf");
    }
    // Beyond what a 64-bit integer holds: the digits of value / 10^exponent, and the exponent.
    int exponent = 0;
    while (value >= kLargestFixed) {
        value /= 10;
        ++exponent;
    }
    if (exponent != 0) {
        while (value >= 10) {
            value /= 10;
            ++exponent;
        }
    }
    long long scale = 1;
    for (int digit = 0; digit < precision; ++digit) {
        scale *= 10;
    }
    // Rounded to nearest: the integer part and the decimals, each with its own digits.
    const double scaled = value * static_cast<double>(scale) + 0.5;
    long long whole = static_cast<long long>(value);
    long long fraction = 0;
    // Too large to scale, the decimals are below the precision of a double anyway: they stay 0.
    if (scaled < kLargestFixed) {
        fraction = static_cast<long long>(scaled) - whole * scale;
        if (fraction >= scale) {
            whole += fraction / scale;
            fraction %= scale;
        }
    }
    AppendUnsigned(static_cast<unsigned long long>(whole), 10, 1);
    if (precision > 0) {
        Append('.');
        AppendUnsigned(static_cast<unsigned long long>(fraction), 10, precision);
    }
    if (exponent != 0) {
        Append("e+");
        AppendUnsigned(static_cast<unsigned>(exponent), 10, 2);
    }
    return *this;
}

}  // namespace varnel

#endif  // VARNEL_PLUGIN_MODULE_VARNEL_FORMAT_H

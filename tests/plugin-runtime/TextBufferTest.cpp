// The formatting header: each kind of value as the C library's printf would write it, and the
// buffer's promise: never past its end, always NUL-terminated, the cut said.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "VarnelFormat.h"

namespace {

template <typename Value>
std::string Formatted(const Value& value) {
    char storage[96];
    varnel::TextBuffer text(storage);
    text << value;
    EXPECT_FALSE(text.Truncated());
    EXPECT_EQ(text.Length(), std::string(text.Text()).size());
    return text.Text();
}

std::string Printf(const char* format, double value) {
    char storage[96];
    snprintf(storage, sizeof storage, format, value);
    return storage;
}

TEST(TextBuffer, WritesIntegersOfEveryWidthInDecimalAndHex) {
    EXPECT_EQ(Formatted(0), "0");
    EXPECT_EQ(Formatted(-42), "-42");
    EXPECT_EQ(Formatted(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(Formatted(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(Formatted(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(Formatted(static_cast<uint8_t>(200)), "200");  // a byte is a number, not a character
    EXPECT_EQ(Formatted(static_cast<int16_t>(-300)), "-300");
    EXPECT_EQ(Formatted('A'), "A");
    EXPECT_EQ(Formatted(true), "true");
    EXPECT_EQ(Formatted(varnel::Hex(0xBEEF)), "BEEF");
    EXPECT_EQ(Formatted(varnel::Hex(0x1F, 8)), "0000001F");
    EXPECT_EQ(Formatted(varnel::Hex(0, 0)), "0");
    EXPECT_EQ(Formatted(varnel::Hex(0xFEDCBA9876543210ull, 40)), "FEDCBA9876543210");
    EXPECT_EQ(Formatted(static_cast<const char*>(nullptr)), "(null)");
}

TEST(TextBuffer, WritesFloatingPointAsPrintfsFixedFormDoes) {
    // No value lies exactly halfway at any of the precisions: printf rounds those to even.
    const double kValues[] = {0.0, 1.4, -2.3, 0.126, 2.999999, 1234.5678, 0.0001, 123456789.0, 1e17, -0.6};
    for (double value : kValues) {
        for (int precision : {0, 1, 2, 3, 6, 9}) {
            char format[8];
            snprintf(format, sizeof format, "%%.%df", precision);
            EXPECT_EQ(Formatted(varnel::Fixed(value, precision)), Printf(format, value))
                << value << " to " << precision;
        }
    }
    EXPECT_EQ(Formatted(2.5f), "2.500000");
    EXPECT_EQ(Formatted(varnel::Fixed(0.125, 2)), "0.13");  // halves away from zero
    EXPECT_EQ(Formatted(varnel::Fixed(-2.5, 0)), "-3");
    EXPECT_EQ(Formatted(varnel::Fixed(std::numeric_limits<double>::quiet_NaN(), 2)), "nan");
    EXPECT_EQ(Formatted(varnel::Fixed(-std::numeric_limits<double>::infinity(), 2)), "-inf");
    EXPECT_EQ(Formatted(varnel::Fixed(1.25e20, 2)), "1.25e+20");
    EXPECT_EQ(Formatted(varnel::Fixed(3.14159, 42)), "3.141590000");  // at most 9 decimals
}

TEST(TextBuffer, NeverWritesPastItsEndAndSaysWhatWasCut) {
    for (size_t capacity : {1u, 2u, 5u, 12u, 13u}) {
        // Exactly capacity bytes on the heap, so that the sanitizer sees a write past them.
        std::vector<char> storage(capacity, '#');
        varnel::TextBuffer text(storage.data(), capacity);
        text << "frame " << 120 << varnel::Hex(0xAB, 2);  // "frame 120AB": 11 characters
        const std::string whole = "frame 120AB";
        EXPECT_EQ(std::string(text.Text()), whole.substr(0, capacity - 1)) << capacity;
        EXPECT_EQ(text.Truncated(), capacity <= whole.size()) << capacity;
        EXPECT_EQ(storage[std::min(capacity, whole.size() + 1) - 1], '\0');
    }
    varnel::TextBuffer none(nullptr, 0);
    none << "anything" << 12345;
    EXPECT_STREQ(none.Text(), "");
    EXPECT_TRUE(none.Truncated());

    char storage[8];
    varnel::TextBuffer text(storage);
    text << "0123456789";
    text.Clear();
    text << 7;
    EXPECT_STREQ(text.Text(), "7");
    EXPECT_FALSE(text.Truncated());
}

}  // namespace

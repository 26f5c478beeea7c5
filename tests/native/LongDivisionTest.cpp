// The plug-in runtime's 64-bit division (PluginModule/LongDivision.cpp), which stands in for the
// compiler's helpers in every Windows module, against the build machine's own `/` and `%`: every
// pair of a set of edge values (each power of two, one off either side, the extremes, zero as
// dividend) in both signs.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "LongDivision.h"

namespace {

std::vector<uint64_t> EdgeValues() {
    std::vector<uint64_t> values = {0,
                                    1,
                                    2,
                                    3,
                                    7,
                                    10,
                                    0x12345678,
                                    0xFFFFFFFF,
                                    0x100000000,
                                    0x123456789ABCDEF0,
                                    std::numeric_limits<uint64_t>::max()};
    for (int bit = 0; bit < 64; ++bit) {
        uint64_t power = uint64_t{1} << bit;
        values.push_back(power);
        values.push_back(power - 1);
        values.push_back(power + 1);
    }
    return values;
}

TEST(LongDivision, UnsignedMatchesTheOperators) {
    for (uint64_t dividend : EdgeValues()) {
        for (uint64_t divisor : EdgeValues()) {
            if (divisor == 0) {
                continue;
            }
            UnsignedQuotient64 result = DivideUnsigned64(dividend, divisor);
            ASSERT_EQ(result.quotient, dividend / divisor) << dividend << " / " << divisor;
            ASSERT_EQ(result.remainder, dividend % divisor) << dividend << " % " << divisor;
        }
    }
}

TEST(LongDivision, SignedMatchesTheOperators) {
    const int64_t minimum = std::numeric_limits<int64_t>::min();
    for (uint64_t dividendBits : EdgeValues()) {
        for (uint64_t divisorBits : EdgeValues()) {
            for (int64_t dividend : {static_cast<int64_t>(dividendBits), -static_cast<int64_t>(dividendBits >> 1)}) {
                for (int64_t divisor : {static_cast<int64_t>(divisorBits), -static_cast<int64_t>(divisorBits >> 1)}) {
                    if (divisor == 0 || (dividend == minimum && divisor == -1)) {
                        continue;
                    }
                    SignedQuotient64 result = DivideSigned64(dividend, divisor);
                    ASSERT_EQ(result.quotient, dividend / divisor) << dividend << " / " << divisor;
                    ASSERT_EQ(result.remainder, dividend % divisor) << dividend << " % " << divisor;
                }
            }
        }
    }
}

TEST(LongDivision, TheOverflowingQuotientWrapsAsTheProcessorWould) {
    const int64_t minimum = std::numeric_limits<int64_t>::min();
    SignedQuotient64 result = DivideSigned64(minimum, -1);
    EXPECT_EQ(result.quotient, minimum);
    EXPECT_EQ(result.remainder, 0);
}

TEST(LongDivision, DividingByZeroStops) {
    EXPECT_DEATH(DivideUnsigned64(1, 0), "");
    EXPECT_DEATH(DivideSigned64(-1, 0), "");
}

}  // namespace

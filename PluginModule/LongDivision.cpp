#include "LongDivision.h"

namespace {

const int kWordBits = 64;

uint64_t Magnitude(int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    return value < 0 ? 0 - bits : bits;
}

int64_t WithSign(uint64_t magnitude, bool negative) {
    return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

// The dividend's bits are shifted into the remainder one at a time, from the top; each time the
// remainder reaches the divisor, it is taken off and the quotient gains that bit.
UnsignedQuotient64 ShiftAndSubtract(uint64_t dividend, uint64_t divisor) {
    UnsignedQuotient64 result = {0, 0};
    for (int bit = kWordBits - 1; bit >= 0; --bit) {
        result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1);
        if (result.remainder >= divisor) {
            result.remainder -= divisor;
            result.quotient |= uint64_t{1} << bit;
        }
    }
    return result;
}

}  // namespace

UnsignedQuotient64 DivideUnsigned64(uint64_t dividend, uint64_t divisor) {
    if (divisor == 0) {
        __builtin_trap();
    }
    if ((dividend >> 32) == 0 && (divisor >> 32) == 0) {
        // Both fit 32 bits: one division instruction does it.
        uint32_t low = static_cast<uint32_t>(dividend);
        uint32_t by = static_cast<uint32_t>(divisor);
        return UnsignedQuotient64{low / by, low % by};
    }
    return ShiftAndSubtract(dividend, divisor);
}

SignedQuotient64 DivideSigned64(int64_t dividend, int64_t divisor) {
    UnsignedQuotient64 magnitudes = DivideUnsigned64(Magnitude(dividend), Magnitude(divisor));
    // The remainder takes the dividend's sign, the quotient is negative when the signs differ.
    return SignedQuotient64{WithSign(magnitudes.quotient, (dividend < 0) != (divisor < 0)),
                            WithSign(magnitudes.remainder, dividend < 0)};
}

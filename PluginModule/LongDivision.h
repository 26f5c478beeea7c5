// 64-bit division on a 32-bit CPU, for the helper functions that compilers call for `/` and `%` on
// 64-bit integers (the C runtime's job, and a plug-in module links none).
//
// Written with shifts, compares and subtractions only, which the compiler emits inline on i686, so
// that it never turns the division back into a call to the helpers built on it.
#ifndef VARNEL_PLUGIN_MODULE_LONG_DIVISION_H
#define VARNEL_PLUGIN_MODULE_LONG_DIVISION_H

#include <stdint.h>

struct UnsignedQuotient64 {
    uint64_t quotient;
    uint64_t remainder;
};

struct SignedQuotient64 {
    int64_t quotient;
    int64_t remainder;
};

// The quotient rounded towards zero and the remainder, as C++ defines `/` and `%`. A divisor of
// zero stops the module at once, as the processor's own division would fault. The one overflowing
// case, INT64_MIN / -1, gives INT64_MIN and 0.
UnsignedQuotient64 DivideUnsigned64(uint64_t dividend, uint64_t divisor);
SignedQuotient64 DivideSigned64(int64_t dividend, int64_t divisor);

#endif  // VARNEL_PLUGIN_MODULE_LONG_DIVISION_H

// The functions that the compiler calls on its own for 64-bit division and remainder on i686 (it
// emits 64-bit multiplication and shifts inline): a C runtime would bring them, a plug-in module
// links none. They are in the static runtime library, so only a module that divides takes them.
#include <stdint.h>

#include "LongDivision.h"

#if defined(_MSC_VER)

// MSVC's helpers take both operands on the stack, remove them themselves and return in EDX:EAX:
// the __stdcall convention, under undecorated names (the asm labels).
extern "C" {
int64_t __stdcall SignedDivide64(int64_t dividend, int64_t divisor) __asm__("__alldiv");
uint64_t __stdcall UnsignedDivide64(uint64_t dividend, uint64_t divisor) __asm__("__aulldiv");
int64_t __stdcall SignedRemainder64(int64_t dividend, int64_t divisor) __asm__("__allrem");
uint64_t __stdcall UnsignedRemainder64(uint64_t dividend, uint64_t divisor) __asm__("__aullrem");
}

#else

// g++'s helpers (libgcc's names) use the C calling convention. When it needs both results, as it
// does when optimising for size, it calls the forms that store the remainder (when given where).
extern "C" {
int64_t SignedDivide64(int64_t dividend, int64_t divisor) __asm__("___divdi3");
uint64_t UnsignedDivide64(uint64_t dividend, uint64_t divisor) __asm__("___udivdi3");
int64_t SignedRemainder64(int64_t dividend, int64_t divisor) __asm__("___moddi3");
uint64_t UnsignedRemainder64(uint64_t dividend, uint64_t divisor) __asm__("___umoddi3");
int64_t SignedDivideAndRemainder64(int64_t dividend, int64_t divisor, int64_t* remainder) __asm__("___divmoddi4");
uint64_t UnsignedDivideAndRemainder64(uint64_t dividend, uint64_t divisor,
                                      uint64_t* remainder) __asm__("___udivmoddi4");
}

int64_t SignedDivideAndRemainder64(int64_t dividend, int64_t divisor, int64_t* remainder) {
    SignedQuotient64 result = DivideSigned64(dividend, divisor);
    if (remainder != nullptr) {
        *remainder = result.remainder;
    }
    return result.quotient;
}

uint64_t UnsignedDivideAndRemainder64(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    UnsignedQuotient64 result = DivideUnsigned64(dividend, divisor);
    if (remainder != nullptr) {
        *remainder = result.remainder;
    }
    return result.quotient;
}

#endif

int64_t SignedDivide64(int64_t dividend, int64_t divisor) { return DivideSigned64(dividend, divisor).quotient; }

uint64_t UnsignedDivide64(uint64_t dividend, uint64_t divisor) { return DivideUnsigned64(dividend, divisor).quotient; }

int64_t SignedRemainder64(int64_t dividend, int64_t divisor) { return DivideSigned64(dividend, divisor).remainder; }

uint64_t UnsignedRemainder64(uint64_t dividend, uint64_t divisor) {
    return DivideUnsigned64(dividend, divisor).remainder;
}

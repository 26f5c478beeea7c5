#include "DecimalText.h"

char* WriteDecimal(char* text, uint64_t value) {
    char digits[kDecimalTextSize];
    unsigned count = 0;
    do {
        // A 64-bit division: the plug-in runtime brings the helpers the compiler calls for it.
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count != 0) {
        *text++ = digits[--count];
    }
    *text = '\0';
    return text;
}

char* WriteText(char* text, const char* source) {
    while (*source != '\0') {
        *text++ = *source++;
    }
    *text = '\0';
    return text;
}

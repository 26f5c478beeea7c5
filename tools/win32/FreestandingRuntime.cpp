// What the compiler may call on its own in a program linked without a C runtime. The string
// functions use x86 string instructions, so the compiler cannot turn them back into calls.
#include <stddef.h>

extern "C" {

void* memset(void* destination, int value, size_t count) {
    void* cursor = destination;
    __asm__ volatile("rep stosb" : "+D"(cursor), "+c"(count) : "a"(value) : "memory");
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count) {
    void* to = destination;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

// The tables of abstract classes hold this in their pure slots; reaching it is a program fault.
int _purecall() {
    __builtin_trap();
}

// Marks a program that uses floating point; these programs need no runtime support for it.
int _fltused = 0;
}

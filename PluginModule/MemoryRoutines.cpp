// The memory routines that the compiler emits calls to on its own (to clear or copy an object) in
// a module linked without a C runtime. They use the x86 string instructions, so that the compiler
// cannot turn them back into calls to themselves. Nothing exports them.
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
}

// memmove, memcmp and memchr, for a module linked without a C runtime (the compiler may call
// memmove on its own). memmove copies with the x86 string instructions, backwards when the
// destination overlaps the source's end, so that the compiler cannot turn it into a call to
// itself.
#include <stddef.h>

#include "CNames.h"

extern "C" {

void* VARNEL_C_NAME(memmove)(void* destination, const void* source, size_t count) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + count) {
        __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    } else if (count != 0) {
        to += count - 1;
        from += count - 1;
        __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    }
    return destination;
}

int VARNEL_C_NAME(memcmp)(const void* left, const void* right, size_t count) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    for (size_t index = 0; index < count; ++index) {
        if (a[index] != b[index]) {
            return a[index] < b[index] ? -1 : 1;
        }
    }
    return 0;
}

void* VARNEL_C_NAME(memchr)(const void* bytes, int value, size_t count) {
    const unsigned char* cursor = static_cast<const unsigned char*>(bytes);
    for (size_t index = 0; index < count; ++index) {
        if (cursor[index] == static_cast<unsigned char>(value)) {
            return const_cast<unsigned char*>(cursor + index);
        }
    }
    return nullptr;
}
}

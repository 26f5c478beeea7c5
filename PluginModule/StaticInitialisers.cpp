#include "StaticInitialisers.h"

namespace {

typedef void (*Constructor)();
typedef int (*CInitialiser)();

// The pointer as the compiler may not reason about it: the tables' bounds are separate objects,
// and only the linker knows that the entries lie between them.
template <typename Entry>
const Entry volatile* Opaque(const Entry* pointer) {
    __asm__("" : "+r"(pointer));
    return pointer;
}

}  // namespace

#if defined(_MSC_VER)

// The runtime's own markers around each table: the linker sorts .CRT$XIA before the compiler's
// .CRT$XIU and .CRT$XIZ after it (and the same for XC), so the entries lie between them. Null
// entries (padding the linker may add) are skipped.
#pragma section(".CRT$XIA", read)
#pragma section(".CRT$XIZ", read)
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
extern "C" {
__declspec(allocate(".CRT$XIA")) const CInitialiser varnelFirstCInitialiser = nullptr;
__declspec(allocate(".CRT$XIZ")) const CInitialiser varnelLastCInitialiser = nullptr;
__declspec(allocate(".CRT$XCA")) const Constructor varnelFirstConstructor = nullptr;
__declspec(allocate(".CRT$XCZ")) const Constructor varnelLastConstructor = nullptr;
}

void RunStaticInitialisers() {
    const CInitialiser volatile* lastC = Opaque(&varnelLastCInitialiser);
    for (const CInitialiser volatile* entry = Opaque(&varnelFirstCInitialiser) + 1; entry < lastC; ++entry) {
        if (*entry != nullptr && (*entry)() != 0) {
            return;
        }
    }
    const Constructor volatile* last = Opaque(&varnelLastConstructor);
    for (const Constructor volatile* entry = Opaque(&varnelFirstConstructor) + 1; entry < last; ++entry) {
        if (*entry != nullptr) {
            (*entry)();
        }
    }
}

#else

// MinGW's linker script defines the table in .text: -1, the entries, 0.
extern "C" Constructor __CTOR_LIST__[];

void RunStaticInitialisers() {
    const Constructor volatile* table = Opaque(&__CTOR_LIST__[0]);
    unsigned count = 0;
    while (table[count + 1] != nullptr) {
        ++count;
    }
    for (unsigned index = count; index >= 1; --index) {
        table[index]();
    }
}

#endif

// The functions to run when the module is unloaded (StaticInitialisers.h): what atexit and _onexit
// register, the last first, in storage of the module's own, then g++'s .dtors table. A file of
// its own, so that a module whose destructors register here does not take the code that runs the
// initialiser table with it: only the runtime's entry function brings that.
#include "ModuleMemory.h"
#include "StaticInitialisers.h"

namespace {

struct ExitFunction {
    void (*function)();  // atexit's
    int (*onExit)();  // or _onexit's
    ExitFunction* next;
};

ExitFunction* exitFunctions = nullptr;

bool Register(void (*function)(), int (*onExit)()) {
    void* storage = AllocateModuleMemory(sizeof(ExitFunction));
    if (storage == nullptr) {
        return false;
    }
    ExitFunction* entry = static_cast<ExitFunction*>(storage);
    entry->function = function;
    entry->onExit = onExit;
    entry->next = exitFunctions;
    exitFunctions = entry;
    return true;
}

#if defined(_MSC_VER)
void RunDestructorTable() {}
#else
typedef void (*Destructor)();

// MinGW's linker script defines the table in .text: -1, the entries, 0.
extern "C" Destructor __DTOR_LIST__[];

void RunDestructorTable() {
    Destructor const volatile* table = __DTOR_LIST__;
    __asm__("" : "+r"(table));  // the entries lie past the symbol: only the linker knows them
    for (unsigned index = 1; table[index] != nullptr; ++index) {
        table[index]();
    }
}
#endif

}  // namespace

extern "C" int atexit(void (*function)()) { return function != nullptr && Register(function, nullptr) ? 0 : -1; }

extern "C" int (*_onexit(int (*function)()))() {
    return function != nullptr && Register(nullptr, function) ? function : nullptr;
}

void RunExitFunctions() {
    while (exitFunctions != nullptr) {
        ExitFunction* entry = exitFunctions;
        exitFunctions = entry->next;
        if (entry->function != nullptr) {
            entry->function();
        } else {
            entry->onExit();
        }
        FreeModuleMemory(entry);
    }
    RunDestructorTable();
}

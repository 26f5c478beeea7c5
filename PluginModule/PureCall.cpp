// The function that the compiler puts in the pure slots of an abstract class's table, under the
// name that the module's C++ ABI gives it. A module links no C++ runtime, so it brings its own.
//
// A pure slot can only be reached by calling a pure operation on an object under construction,
// which no code does; if it ever is, stop at once rather than run on through a bad table.
#if defined(_MSC_VER)
extern "C" int __cdecl _purecall() { __builtin_trap(); }
#else
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
#endif

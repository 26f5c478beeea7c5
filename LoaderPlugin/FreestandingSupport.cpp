// What the compiler may call on its own in a module linked without the C++ runtime.
//
// The abstract interface's table holds this function in the slot of its pure operation. It can
// only be reached by calling OnInitialize on an object under construction, which no code does; if
// it ever is, stop at once rather than run on through a bad table.
extern "C" void __cxa_pure_virtual() {
    __builtin_trap();
}

// A module's static initialisation and teardown, which a C runtime's entry would do.
//
// The compiler lists what must run when the module is loaded: in the MSVC ABI, pointers in the
// sections .CRT$XIA to .CRT$XIZ (C initialisers, which return 0 for success) and .CRT$XCA to
// .CRT$XCZ (C++ constructors), which the linker sorts by name into one section, .CRT; for g++, the
// .ctors table that MinGW's linker lays out in .text as -1, the pointers, 0 (__CTOR_LIST__), run
// from the last to the first, as libgcc does. The destructors of global and local static objects
// are registered with atexit as their constructors finish (both ABIs), and run in reverse at
// unload. Local statics have no thread-safe guards (-fno-threadsafe-statics): a module's code runs
// on the host's one thread.
#ifndef VARNEL_PLUGIN_MODULE_STATIC_INITIALISERS_H
#define VARNEL_PLUGIN_MODULE_STATIC_INITIALISERS_H

// Runs every initialiser in the compiler's order; stops at a C initialiser that fails.
void RunStaticInitialisers();

// Runs every function registered with atexit (or _onexit), the last registered first (one that
// registers another while they run has it run too), then g++'s .dtors table, and forgets them.
void RunExitFunctions();

#endif  // VARNEL_PLUGIN_MODULE_STATIC_INITIALISERS_H

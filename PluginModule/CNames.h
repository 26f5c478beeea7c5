// The name under which the runtime defines a function of the C library. A module's is the C name;
// the native tests, which link the platform's C library too, build the same code under
// VarnelTest_<name> (VARNEL_RUNTIME_TEST_NAMES) to call it beside the library's own.
#ifndef VARNEL_PLUGIN_MODULE_C_NAMES_H
#define VARNEL_PLUGIN_MODULE_C_NAMES_H

#if defined(VARNEL_RUNTIME_TEST_NAMES)
#define VARNEL_C_NAME(name) VarnelTest_##name
#else
#define VARNEL_C_NAME(name) name
#endif

#endif  // VARNEL_PLUGIN_MODULE_C_NAMES_H

// What the compiler may call on its own in a program linked without a C runtime, besides the
// memory routines and _purecall that every module of the project takes from PluginModule/.
extern "C" {

// Marks a program that uses floating point; these programs need no runtime support for it.
int _fltused = 0;
}

// clang in the MSVC C++ ABI, like MSVC, refers to _fltused from every object that uses floating
// point, for the C runtime to see; a plug-in module has no runtime and nothing to set up for it,
// so the symbol only has to exist. (g++ refers to nothing of the kind.)
extern "C" int _fltused = 0;

#include "ImportPolicy.h"

#include <array>
#include <string_view>

namespace varnel::check {
namespace {

// Name beginnings of DLLs that come with a compiler or its runtime, never with a console.
constexpr std::array<std::string_view, 27> kRuntimeDllPrefixes = {
    "msvcrt",       // Microsoft C runtime (msvcrt, msvcrt20, msvcrtd)
    "msvcr",        // Microsoft C runtime by version (msvcr71, msvcr120)
    "msvcp",        // Microsoft C++ library (msvcp60, msvcp140)
    "msvcirt",      // Microsoft old iostreams
    "vcruntime",    // Microsoft C++ runtime support
    "vccorlib",     // Microsoft C++/CX runtime
    "vcomp",        // Microsoft OpenMP runtime
    "concrt",       // Microsoft concurrency runtime
    "ucrtbase",     // Universal C runtime
    "api-ms-win-",  // API-set contracts (the Universal C runtime's among them)
    "ext-ms-",      // extension API sets
    "mfc",          // Microsoft Foundation Classes
    "atl",          // Active Template Library
    "crtdll",       // the first Windows C runtime
    "libgcc",       // GCC's support library (libgcc_s_dw2-1, libgcc_s_sjlj-1)
    "libstdc++",    // GCC's C++ library
    "libwinpthread",// MinGW-w64 threads
    "libgomp",      // GCC's OpenMP runtime
    "libssp",       // GCC's stack protector
    "libatomic",    // GCC's atomics
    "libquadmath",  // GCC's quad precision
    "libc++",       // LLVM's C++ library
    "libunwind",    // LLVM's unwinder
    "cygwin1",      // Cygwin's runtime
    "msys-",        // MSYS2's runtime
    "cc32",         // Embarcadero (Borland) C runtime
    "borlndmm",     // Embarcadero memory manager
};

}  // namespace

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsRuntimeDll(const std::string& dllName) {
    const std::string name = LowerCase(dllName);
    for (std::string_view prefix : kRuntimeDllPrefixes)
        if (std::string_view(name).substr(0, prefix.size()) == prefix) return true;
    return false;
}

}  // namespace varnel::check

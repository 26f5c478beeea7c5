#include "ImportPolicy.h"

#include <array>
#include <string_view>

namespace varnel::check {
namespace {

// Name beginnings of DLLs that come with a compiler or its runtime, never with a console.
constexpr std::array<std::string_view, 27> kRuntimeDllPrefixes = {
    "msvcrt",  // Microsoft C runtime (msvcrt, msvcrt20, msvcrtd)
    "msvcr",  // Microsoft C runtime by version (msvcr71, msvcr120)
    "msvcp",  // Microsoft C++ library (msvcp60, msvcp140)
    "msvcirt",  // Microsoft old iostreams
    "vcruntime",  // Microsoft C++ runtime support
    "vccorlib",  // Microsoft C++/CX runtime
    "vcomp",  // Microsoft OpenMP runtime
    "concrt",  // Microsoft concurrency runtime
    "ucrtbase",  // Universal C runtime
    "api-ms-win-",  // API-set contracts (the Universal C runtime's among them)
    "ext-ms-",  // extension API sets
    "mfc",  // Microsoft Foundation Classes
    "atl",  // Active Template Library
    "crtdll",  // the first Windows C runtime
    "libgcc",  // GCC's support library (libgcc_s_dw2-1, libgcc_s_sjlj-1)
    "libstdc++",  // GCC's C++ library
    "libwinpthread",  // MinGW-w64 threads
    "libgomp",  // GCC's OpenMP runtime
    "libssp",  // GCC's stack protector
    "libatomic",  // GCC's atomics
    "libquadmath",  // GCC's quad precision
    "libc++",  // LLVM's C++ library
    "libunwind",  // LLVM's unwinder
    "cygwin1",  // Cygwin's runtime
    "msys-",  // MSYS2's runtime
    "cc32",  // Embarcadero (Borland) C runtime
    "borlndmm",  // Embarcadero memory manager
};

// Functions that a plug-in must leave to its host, by the start of their names (LoadLibrary
// covers its A, W, ExA and ExW forms), and what each does.
struct ProcessRiskEntry {
    std::string_view namePrefix;
    std::string_view risk;
};
constexpr ProcessRiskEntry kProcessRisks[] = {
    {"ExitProcess", "ends the host's process"},
    {"TerminateProcess", "ends a process, the host's among them"},
    {"CreateThread", "runs code on a thread that the host does not know of"},
    {"LoadLibrary", "loads more code into the host's process"},
    {"VirtualProtect", "changes the protection of the host's memory"},
};

}  // namespace

std::optional<std::string_view> ProcessRisk(const std::string& functionName) {
    for (const ProcessRiskEntry& entry : kProcessRisks)
        if (std::string_view(functionName).substr(0, entry.namePrefix.size()) == entry.namePrefix) {
            const std::string_view rest = std::string_view(functionName).substr(entry.namePrefix.size());
            // The name itself or its A/W/Ex forms, not a longer name that starts the same.
            if (rest.empty() || rest == "A" || rest == "W" || rest == "Ex" || rest == "ExA" || rest == "ExW")
                return entry.risk;
        }
    return std::nullopt;
}

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsApiSet(const std::string& dllName) {
    const std::string name = LowerCase(dllName);
    return name.rfind("api-ms-win-", 0) == 0 || name.rfind("ext-ms-", 0) == 0;
}

bool IsRuntimeDll(const std::string& dllName) {
    const std::string name = LowerCase(dllName);
    for (std::string_view prefix : kRuntimeDllPrefixes)
        if (std::string_view(name).substr(0, prefix.size()) == prefix) return true;
    return false;
}

}  // namespace varnel::check

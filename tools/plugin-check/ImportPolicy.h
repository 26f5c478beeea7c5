// Which DLLs a console does not have because they belong to a compiler's runtime or toolchain.
//
// Called by the `imports` check for every imported DLL name. Pure.
#pragma once

#include <string>

namespace varnel::check {

// True for a C or C++ runtime DLL of any compiler, a toolchain support DLL, or an API-set DLL
// (compared case-insensitively), e.g. "MSVCRT.dll", "vcruntime140.dll", "libgcc_s_dw2-1.dll".
bool isRuntimeDll(const std::string& dllName);

// The name in lower case, as Windows compares module names.
std::string lowerCase(std::string text);

}  // namespace varnel::check

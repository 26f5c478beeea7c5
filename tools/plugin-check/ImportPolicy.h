// Which DLLs a console does not have because they belong to a compiler's runtime or toolchain.
//
// Called by the `imports` check for every imported DLL name. Pure.
#ifndef VARNEL_PLUGIN_CHECK_IMPORT_POLICY_H
#define VARNEL_PLUGIN_CHECK_IMPORT_POLICY_H

#include <string>

namespace varnel::check {

// True for a C or C++ runtime DLL of any compiler, a toolchain support DLL, or an API-set DLL
// (compared case-insensitively), e.g. "MSVCRT.dll", "vcruntime140.dll", "libgcc_s_dw2-1.dll".
bool IsRuntimeDll(const std::string& dllName);

// The name in lower case, as Windows compares module names.
std::string LowerCase(std::string text);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_IMPORT_POLICY_H

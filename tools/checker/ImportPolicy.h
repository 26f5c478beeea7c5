// Which DLLs a console does not have because they belong to a compiler's runtime or toolchain,
// and which imported functions do what a plug-in must not do in its host's process.
//
// Called by the `imports` check for every imported DLL and function name. Pure.
#ifndef VARNEL_CHECKER_IMPORT_POLICY_H
#define VARNEL_CHECKER_IMPORT_POLICY_H

#include <optional>
#include <string>
#include <string_view>

namespace varnel::check {

// True for a C or C++ runtime DLL of any compiler, a toolchain support DLL, or an API-set DLL
// (compared case-insensitively), e.g. "MSVCRT.dll", "vcruntime140.dll", "libgcc_s_dw2-1.dll".
bool IsRuntimeDll(const std::string& dllName);

// True for an API-set contract (api-ms-win-..., ext-ms-...), which Windows resolves to the DLLs
// that implement it rather than loading a file of that name.
bool IsApiSet(const std::string& dllName);

// What the function does to the host's process, in words, for a function that ends or changes
// the process or loads code into it (ExitProcess, TerminateProcess, CreateThread, LoadLibrary*,
// VirtualProtect); nothing for any other.
std::optional<std::string_view> ProcessRisk(const std::string& functionName);

// The name in lower case, as Windows compares module names.
std::string LowerCase(std::string text);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_IMPORT_POLICY_H

// Which imported DLLs count as a compiler's runtime, which no console has, and which imported
// functions do what only the host may do.

#include "ImportPolicy.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportPolicy, RuntimeDllsOfEveryCompilerAndNothingElse) {
    for (const char* dll :
         {"MSVCRT.dll", "msvcr120.dll", "MSVCP140.dll", "vcruntime140.dll", "ucrtbase.dll",
          "api-ms-win-crt-runtime-l1-1-0.dll", "ext-ms-win-ntuser-l1-1-0.dll", "libgcc_s_dw2-1.dll", "libstdc++-6.dll",
          "libwinpthread-1.dll", "concrt140.dll", "mfc42.dll", "libc++.dll", "cygwin1.dll"})
        EXPECT_TRUE(varnel::check::IsRuntimeDll(dll)) << dll;
    for (const char* dll : {"kernel32.dll", "KERNEL32.DLL", "user32.dll", "ntdll.dll", "xapi.dll"})
        EXPECT_FALSE(varnel::check::IsRuntimeDll(dll)) << dll;
}

TEST(ImportPolicy, FunctionsThatEndOrChangeTheProcessOrLoadCode) {
    for (const char* function : {"ExitProcess", "TerminateProcess", "CreateThread", "LoadLibraryA", "LoadLibraryW",
                                 "LoadLibraryExA", "LoadLibraryExW", "VirtualProtect", "VirtualProtectEx"})
        EXPECT_TRUE(varnel::check::ProcessRisk(function)) << function;
    // Names that merely start the same, and the functions a plug-in module does import.
    for (const char* function :
         {"ExitProcessHook", "CreateThreadpoolWork", "LoadLibraryShim", "HeapAlloc", "GetProcessHeap", ""})
        EXPECT_FALSE(varnel::check::ProcessRisk(function)) << function;
    EXPECT_EQ(varnel::check::ProcessRisk("ExitProcess").value_or(""), "ends the host's process");
}

}  // namespace

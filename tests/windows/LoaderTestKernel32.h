// The kernel32 functions that the Windows loader tests call, declared here: they stand for console
// hosts built by an MSVC-compatible compiler without a Windows SDK or C runtime, and import only
// these, through LoaderTestKernel32.def.
#ifndef VARNEL_WINDOWS_LOADER_TEST_KERNEL32_H
#define VARNEL_WINDOWS_LOADER_TEST_KERNEL32_H

#include <stdint.h>

#define LOADER_TEST_WINAPI extern "C" __declspec(dllimport) __stdcall

typedef void* Handle;
typedef void* ModuleHandle;
typedef uint32_t(__stdcall* ThreadStart)(void* parameter);

const uint32_t kStdOutputHandle = static_cast<uint32_t>(-11);
const uint32_t kGenericRead = 0x80000000u;
const uint32_t kFileShareRead = 1;
const uint32_t kOpenExisting = 3;
const uint32_t kMemCommit = 0x1000;
const uint32_t kMemReserve = 0x2000;
const uint32_t kMemRelease = 0x8000;
const uint32_t kPageReadWrite = 0x04;
const uint32_t kPageNoAccess = 0x01;
const uint32_t kInfinite = 0xFFFFFFFFu;
const uint32_t kSemFailCriticalErrors = 0x0001;
const uint32_t kSemNoGpFaultErrorBox = 0x0002;
const uint32_t kSemNoOpenFileErrorBox = 0x8000;
const uint32_t kCodePageUtf8 = 65001;
const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

LOADER_TEST_WINAPI int CloseHandle(Handle handle);
LOADER_TEST_WINAPI Handle CreateFileW(const wchar_t* name, uint32_t access, uint32_t share, void* security,
                                      uint32_t disposition, uint32_t flags, Handle templateFile);
LOADER_TEST_WINAPI Handle CreateThread(void* security, uint32_t stackSize, ThreadStart start, void* parameter,
                                       uint32_t flags, uint32_t* threadId);
LOADER_TEST_WINAPI __declspec(noreturn) void ExitProcess(uint32_t exitCode);
LOADER_TEST_WINAPI int FreeLibrary(ModuleHandle module);
LOADER_TEST_WINAPI const wchar_t* GetCommandLineW();
LOADER_TEST_WINAPI int GetExitCodeThread(Handle thread, uint32_t* exitCode);
LOADER_TEST_WINAPI uint32_t GetLastError();
LOADER_TEST_WINAPI ModuleHandle GetModuleHandleA(const char* name);
LOADER_TEST_WINAPI void* GetProcAddress(ModuleHandle module, const char* name);
LOADER_TEST_WINAPI Handle GetStdHandle(uint32_t which);
LOADER_TEST_WINAPI ModuleHandle LoadLibraryExW(const wchar_t* name, Handle reserved, uint32_t flags);
LOADER_TEST_WINAPI int ReadFile(Handle file, void* buffer, uint32_t toRead, uint32_t* read, void* overlapped);
LOADER_TEST_WINAPI uint32_t SetErrorMode(uint32_t mode);
LOADER_TEST_WINAPI void* VirtualAlloc(void* address, uintptr_t size, uint32_t type, uint32_t protect);
LOADER_TEST_WINAPI int VirtualFree(void* address, uintptr_t size, uint32_t type);
LOADER_TEST_WINAPI int VirtualProtect(void* address, uintptr_t size, uint32_t protect, uint32_t* oldProtect);
LOADER_TEST_WINAPI uint32_t WaitForSingleObject(Handle handle, uint32_t milliseconds);
LOADER_TEST_WINAPI int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* text, int units, char* out,
                                           int bytes, const char* defaultChar, int* usedDefault);
LOADER_TEST_WINAPI int WriteFile(Handle file, const void* buffer, uint32_t size, uint32_t* written, void* overlapped);

#endif  // VARNEL_WINDOWS_LOADER_TEST_KERNEL32_H

// The kernel32 functions that the test plug-ins call themselves to misbehave (end the process,
// hang, raise, write past the host, free a heap block twice), declared here: they are built without a Windows SDK, as the
// delivered modules are, and import them through TestPluginKernel32.def.
#ifndef VARNEL_SIMULATOR_TEST_PLUGIN_KERNEL32_H
#define VARNEL_SIMULATOR_TEST_PLUGIN_KERNEL32_H

#include <stdint.h>

#define TEST_PLUGIN_WINAPI extern "C" __declspec(dllimport) __stdcall

typedef void* Handle;
struct ExceptionPointers;
typedef long(__stdcall* ExceptionFilter)(ExceptionPointers* exception);

const uint32_t kStdOutputHandle = static_cast<uint32_t>(-11);
const uint32_t kExceptionNoncontinuable = 1;
const long kExceptionContinueSearch = 0;

typedef uint32_t(__stdcall* ThreadFunction)(void* parameter);
const uint32_t kInfinite = 0xFFFFFFFFu;
const uint32_t kProcessTerminate = 0x0001;

TEST_PLUGIN_WINAPI Handle CreateThread(void* security, uintptr_t stackSize, ThreadFunction function, void* parameter,
                                       uint32_t flags, uint32_t* id);
TEST_PLUGIN_WINAPI __declspec(noreturn) void ExitProcess(uint32_t exitCode);
TEST_PLUGIN_WINAPI const char* GetCommandLineA();
TEST_PLUGIN_WINAPI Handle GetCurrentProcess();
TEST_PLUGIN_WINAPI Handle GetModuleHandleA(const char* name);
TEST_PLUGIN_WINAPI void* GetProcAddress(Handle module, const char* name);
TEST_PLUGIN_WINAPI Handle OpenProcess(uint32_t access, int inherit, uint32_t id);
TEST_PLUGIN_WINAPI int TerminateProcess(Handle process, uint32_t exitCode);
struct MemoryBasicInformation {
    void* baseAddress;
    void* allocationBase;
    uint32_t allocationProtect;
    uintptr_t regionSize;
    uint32_t state;
    uint32_t protect;
    uint32_t type;
};
const uint32_t kMemCommit = 0x1000;
const uint32_t kMemMapped = 0x40000;
const uint32_t kPageReadWrite = 0x04;
TEST_PLUGIN_WINAPI uintptr_t VirtualQuery(const void* address, MemoryBasicInformation* information, uintptr_t size);
TEST_PLUGIN_WINAPI Handle GetStdHandle(uint32_t which);
TEST_PLUGIN_WINAPI Handle GetProcessHeap();
TEST_PLUGIN_WINAPI void* HeapAlloc(Handle heap, uint32_t flags, uintptr_t bytes);
TEST_PLUGIN_WINAPI int HeapFree(Handle heap, uint32_t flags, void* block);
TEST_PLUGIN_WINAPI void RaiseException(uint32_t code, uint32_t flags, uint32_t count, const uintptr_t* arguments);
TEST_PLUGIN_WINAPI ExceptionFilter SetUnhandledExceptionFilter(ExceptionFilter filter);
TEST_PLUGIN_WINAPI void Sleep(uint32_t milliseconds);
TEST_PLUGIN_WINAPI uint32_t WaitForSingleObject(Handle object, uint32_t milliseconds);
TEST_PLUGIN_WINAPI int WriteFile(Handle file, const void* buffer, uint32_t size, uint32_t* written, void* overlapped);

#endif  // VARNEL_SIMULATOR_TEST_PLUGIN_KERNEL32_H

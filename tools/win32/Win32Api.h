// The few Win32 declarations that the project's Windows programs use. They are built without a
// Windows SDK or C runtime, so they declare what they import themselves (kernel32.def).
#ifndef VARNEL_WIN32_API_H
#define VARNEL_WIN32_API_H

#include <stdint.h>

#define VARNEL_WINAPI extern "C" __declspec(dllimport) __stdcall

typedef void* Handle;
typedef void* ModuleHandle;
typedef int Bool;

struct ExceptionRecord {
    uint32_t code;
    uint32_t flags;
    ExceptionRecord* next;
    void* address;
    uint32_t parameterCount;
    uintptr_t parameters[15];
};

struct ExceptionPointers {
    ExceptionRecord* record;
    void* context;
};

typedef long(__stdcall* ExceptionHandler)(ExceptionPointers* exception);
typedef uint32_t(__stdcall* ThreadStart)(void* parameter);

const uint32_t kStdOutputHandle = static_cast<uint32_t>(-11);
const uint32_t kStdErrorHandle = static_cast<uint32_t>(-12);
const uint32_t kFileTypeChar = 2;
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
const uint32_t kEnableVirtualTerminalProcessing = 0x0004;
const long kExceptionContinueSearch = 0;
const long kExceptionExecuteHandler = 1;
const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

VARNEL_WINAPI void* AddVectoredExceptionHandler(uint32_t first, ExceptionHandler handler);
VARNEL_WINAPI Bool CloseHandle(Handle handle);
VARNEL_WINAPI Handle CreateFileA(const char* name, uint32_t access, uint32_t share, void* security,
                                 uint32_t disposition, uint32_t flags, Handle templateFile);
VARNEL_WINAPI Handle CreateThread(void* security, uint32_t stackSize, ThreadStart start, void* parameter,
                                  uint32_t flags, uint32_t* threadId);
VARNEL_WINAPI __declspec(noreturn) void ExitProcess(uint32_t exitCode);
VARNEL_WINAPI Bool FreeLibrary(ModuleHandle module);
VARNEL_WINAPI const char* GetCommandLineA();
VARNEL_WINAPI Bool GetConsoleMode(Handle console, uint32_t* mode);
VARNEL_WINAPI uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size);
VARNEL_WINAPI Bool GetExitCodeThread(Handle thread, uint32_t* exitCode);
VARNEL_WINAPI uint32_t GetFileSize(Handle file, uint32_t* high);
VARNEL_WINAPI uint32_t GetFileType(Handle file);
VARNEL_WINAPI uint32_t GetLastError();
VARNEL_WINAPI ModuleHandle GetModuleHandleA(const char* name);
VARNEL_WINAPI void* GetProcAddress(ModuleHandle module, const char* name);
VARNEL_WINAPI Handle GetProcessHeap();
VARNEL_WINAPI Handle GetStdHandle(uint32_t which);
VARNEL_WINAPI uint32_t GetTickCount();
VARNEL_WINAPI void* HeapAlloc(Handle heap, uint32_t flags, uintptr_t bytes);
VARNEL_WINAPI Bool HeapFree(Handle heap, uint32_t flags, void* block);
VARNEL_WINAPI ModuleHandle LoadLibraryA(const char* name);
VARNEL_WINAPI Bool ReadFile(Handle file, void* buffer, uint32_t toRead, uint32_t* read, void* overlapped);
VARNEL_WINAPI uint32_t RemoveVectoredExceptionHandler(void* handler);
VARNEL_WINAPI Bool SetConsoleMode(Handle console, uint32_t mode);
VARNEL_WINAPI uint32_t SetErrorMode(uint32_t mode);
VARNEL_WINAPI ExceptionHandler SetUnhandledExceptionFilter(ExceptionHandler filter);
VARNEL_WINAPI void Sleep(uint32_t milliseconds);
VARNEL_WINAPI void* VirtualAlloc(void* address, uintptr_t size, uint32_t type, uint32_t protect);
VARNEL_WINAPI Bool VirtualFree(void* address, uintptr_t size, uint32_t type);
VARNEL_WINAPI Bool VirtualProtect(void* address, uintptr_t size, uint32_t protect, uint32_t* oldProtect);
VARNEL_WINAPI uint32_t WaitForSingleObject(Handle handle, uint32_t milliseconds);
VARNEL_WINAPI Bool WriteFile(Handle file, const void* buffer, uint32_t size, uint32_t* written, void* overlapped);

// A function bound by ordinal: GetProcAddress takes the ordinal in place of the name.
inline const char* OrdinalName(unsigned ordinal) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(ordinal));
}

#endif  // VARNEL_WIN32_API_H

// The few Win32 declarations that the project's Windows programs use. They are built without a
// Windows SDK or C runtime, so they declare what they import themselves (kernel32.def).
#ifndef VARNEL_WIN32_API_H
#define VARNEL_WIN32_API_H

#include <stdint.h>

// With __stdcall the callee removes the arguments from the stack, so on 32-bit Windows a wrong
// parameter list in a declaration below would fail to link or unbalance the stack. extern "C"
// keeps C++ name mangling off the imported names.
#define VARNEL_WINAPI extern "C" __declspec(dllimport) __stdcall

typedef void* Handle;
typedef void* ModuleHandle;
typedef int Bool;

// What Windows tells an ExceptionHandler about one exception. Only the first parameterCount
// entries of parameters are filled, and next leads to a further record when exceptions are nested.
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

// size must be set to the structure's size before CreateProcessW reads it. input, output and error
// count only when flags holds kStartfUseStdHandles, and then the handles must be inheritable and
// inheritHandles true.
struct StartupInfoW {
    uint32_t size;
    char16_t* reserved;
    char16_t* desktop;
    char16_t* title;
    uint32_t x, y, width, height, columns, rows, fillAttribute;
    uint32_t flags;
    uint16_t showWindow;
    uint16_t reserved2Size;
    uint8_t* reserved2;
    Handle input;
    Handle output;
    Handle error;
};

// Filled by CreateProcessW. The caller owns both handles and must close each with CloseHandle,
// which does not end the process.
struct ProcessInformation {
    Handle process;
    Handle thread;
    uint32_t processId;
    uint32_t threadId;
};

struct SecurityAttributes {
    uint32_t size;
    void* descriptor;
    Bool inherit;
};

// One run of pages with the same attributes, as VirtualQuery reports it. A buffer can reach past
// base + regionSize, so checking a whole range may take further queries from there.
struct MemoryBasicInformation {
    void* base;
    void* allocationBase;
    uint32_t allocationProtect;
    uintptr_t regionSize;
    uint32_t state;
    uint32_t protect;
    uint32_t type;
};

// JOBOBJECT_EXTENDED_LIMIT_INFORMATION for 32-bit Windows.
struct JobExtendedLimits {
    int64_t perProcessUserTimeLimit;
    int64_t perJobUserTimeLimit;
    // Selects which of the other limits apply; a limit whose flag is not set here is ignored.
    uint32_t limitFlags;
    uintptr_t minimumWorkingSetSize;
    uintptr_t maximumWorkingSetSize;
    uint32_t activeProcessLimit;
    uintptr_t affinity;
    uint32_t priorityClass;
    uint32_t schedulingClass;
    uint64_t ioCounters[6];
    uintptr_t processMemoryLimit;
    uintptr_t jobMemoryLimit;
    uintptr_t peakProcessMemoryUsed;
    uintptr_t peakJobMemoryUsed;
};

// With 4-byte pointers the fields through schedulingClass end at 44, ioCounters is aligned to 48
// and ends at 96, and the last four fields make 112. A 64-bit build fails here, as its uintptr_t
// fields are wider.
static_assert(sizeof(JobExtendedLimits) == 112, "JOBOBJECT_EXTENDED_LIMIT_INFORMATION layout");

typedef long(__stdcall* ExceptionHandler)(ExceptionPointers* exception);
typedef uint32_t(__stdcall* ThreadStart)(void* parameter);
typedef Bool(__stdcall* ConsoleCtrlHandler)(uint32_t event);

// GetStdHandle takes these negative numbers as unsigned: -11 is 0xFFFFFFF5.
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
// SetErrorMode replaces the whole mode, so flags that should hold together must be passed in one
// call.
const uint32_t kSemFailCriticalErrors = 0x0001;
const uint32_t kSemNoGpFaultErrorBox = 0x0002;
const uint32_t kSemNoOpenFileErrorBox = 0x8000;
const uint32_t kEnableVirtualTerminalProcessing = 0x0004;
const uint32_t kFileShareWrite = 2;
const uint32_t kGenericWrite = 0x40000000u;
const uint32_t kStartfUseStdHandles = 0x100;
// The first thread of the new process waits for ResumeThread, which leaves time to put the process
// into a job before its code runs.
const uint32_t kCreateSuspended = 0x4;
const uint32_t kCreateNewProcessGroup = 0x200;
const uint32_t kCreateBreakawayFromJob = 0x01000000;
const uint32_t kHandleFlagInherit = 1;
const uint32_t kDuplicateSameAccess = 2;
const uint32_t kSynchronize = 0x00100000;  // Access right: wait for the object, nothing more.
const uint32_t kWaitObject0 = 0;
const uint32_t kWaitTimeout = 258;
// GetExitCodeProcess gives this for a running process, but a process can also exit with 259; a
// wait on the handle tells the two apart.
const uint32_t kStillActive = 259;
const uint32_t kMemCommitState = 0x1000;
// A modifier added to a protection: 0x104 is a guarded read-write page. It matches both masks
// below, so it has to be tested separately.
const uint32_t kPageGuard = 0x100;
const uint32_t kPageReadableMask = 0x02 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;  // R, RW, WC, XR, XRW, XWC
const uint32_t kPageWritableMask = 0x04 | 0x08 | 0x40 | 0x80;
const uint32_t kLoadWithAlteredSearchPath = 0x8;
const uint32_t kDontResolveDllReferences = 0x1;
const uint32_t kJobObjectExtendedLimitInformation = 9;
// Closing the last handle to the job ends its processes, so a handle must stay open as long as
// they should run.
const uint32_t kJobObjectLimitKillOnJobClose = 0x2000;
const uint32_t kJobObjectLimitBreakawayOk = 0x800;
const uint32_t kExceptionNoncontinuable = 1;
const uint32_t kCodePageUtf8 = 65001;
const long kExceptionContinueSearch = 0;
const long kExceptionExecuteHandler = 1;
// CreateFileW reports failure with this value, while CreateThread and CreateJobObjectW return
// null, so the check must suit the function.
const Handle kInvalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

VARNEL_WINAPI void* AddVectoredExceptionHandler(uint32_t first, ExceptionHandler handler);
VARNEL_WINAPI Bool AssignProcessToJobObject(Handle job, Handle process);
VARNEL_WINAPI Bool CloseHandle(Handle handle);
VARNEL_WINAPI Handle CreateFileW(const char16_t* name, uint32_t access, uint32_t share, void* security,
                                 uint32_t disposition, uint32_t flags, Handle templateFile);
VARNEL_WINAPI Handle CreateJobObjectW(void* security, const char16_t* name);
VARNEL_WINAPI Bool CreatePipe(Handle* read, Handle* write, SecurityAttributes* security, uint32_t size);
// commandLine must be writable memory, because Windows may change it in place; a string literal
// will not do.
VARNEL_WINAPI Bool CreateProcessW(const char16_t* application, char16_t* commandLine, void* processSecurity,
                                  void* threadSecurity, Bool inheritHandles, uint32_t flags, void* environment,
                                  const char16_t* directory, StartupInfoW* startup, ProcessInformation* info);
VARNEL_WINAPI Bool DuplicateHandle(Handle sourceProcess, Handle source, Handle targetProcess, Handle* target,
                                   uint32_t access, Bool inherit, uint32_t options);
VARNEL_WINAPI Handle GetCurrentProcess();
VARNEL_WINAPI const char16_t* GetCommandLineW();
VARNEL_WINAPI Bool GetExitCodeProcess(Handle process, uint32_t* exitCode);
VARNEL_WINAPI Bool GetFileSizeEx(Handle file, int64_t* size);
VARNEL_WINAPI uint32_t GetModuleFileNameW(ModuleHandle module, char16_t* name, uint32_t size);
VARNEL_WINAPI ModuleHandle GetModuleHandleW(const char16_t* name);
VARNEL_WINAPI ModuleHandle LoadLibraryExW(const char16_t* name, Handle reserved, uint32_t flags);
VARNEL_WINAPI Bool PeekNamedPipe(Handle pipe, void* buffer, uint32_t size, uint32_t* read, uint32_t* available,
                                 uint32_t* left);
VARNEL_WINAPI void RaiseException(uint32_t code, uint32_t flags, uint32_t count, const uintptr_t* arguments);
VARNEL_WINAPI uint32_t ResumeThread(Handle thread);
VARNEL_WINAPI Bool SetConsoleCtrlHandler(ConsoleCtrlHandler handler, Bool add);
VARNEL_WINAPI Bool SetConsoleOutputCP(uint32_t codePage);
VARNEL_WINAPI Bool SetHandleInformation(Handle handle, uint32_t mask, uint32_t flags);
VARNEL_WINAPI Bool SetInformationJobObject(Handle job, uint32_t infoClass, void* info, uint32_t size);
VARNEL_WINAPI Bool TerminateProcess(Handle process, uint32_t exitCode);
VARNEL_WINAPI Bool QueryPerformanceCounter(int64_t* count);
VARNEL_WINAPI Bool QueryPerformanceFrequency(int64_t* frequency);
VARNEL_WINAPI uintptr_t VirtualQuery(const void* address, MemoryBasicInformation* info, uintptr_t size);
VARNEL_WINAPI Handle CreateThread(void* security, uint32_t stackSize, ThreadStart start, void* parameter,
                                  uint32_t flags, uint32_t* threadId);
VARNEL_WINAPI __declspec(noreturn) void ExitProcess(uint32_t exitCode);
VARNEL_WINAPI Bool FreeLibrary(ModuleHandle module);
VARNEL_WINAPI const char* GetCommandLineA();
VARNEL_WINAPI Bool GetConsoleMode(Handle console, uint32_t* mode);
// Returns the length without the NUL when the value fits, the size needed with the NUL when it
// does not, and 0 on failure.
VARNEL_WINAPI uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size);
VARNEL_WINAPI Bool GetExitCodeThread(Handle thread, uint32_t* exitCode);
VARNEL_WINAPI uint32_t GetFileType(Handle file);
VARNEL_WINAPI uint32_t GetLastError();
VARNEL_WINAPI ModuleHandle GetModuleHandleA(const char* name);
VARNEL_WINAPI void* GetProcAddress(ModuleHandle module, const char* name);
VARNEL_WINAPI Handle GetProcessHeap();
VARNEL_WINAPI Handle GetStdHandle(uint32_t which);
VARNEL_WINAPI uint32_t GetTickCount();
VARNEL_WINAPI void* HeapAlloc(Handle heap, uint32_t flags, uintptr_t bytes);
VARNEL_WINAPI Bool HeapFree(Handle heap, uint32_t flags, void* block);
VARNEL_WINAPI Bool ReadFile(Handle file, void* buffer, uint32_t toRead, uint32_t* read, void* overlapped);
VARNEL_WINAPI Bool SetConsoleMode(Handle console, uint32_t mode);
VARNEL_WINAPI uint32_t SetErrorMode(uint32_t mode);
VARNEL_WINAPI ExceptionHandler SetUnhandledExceptionFilter(ExceptionHandler filter);
VARNEL_WINAPI void Sleep(uint32_t milliseconds);
VARNEL_WINAPI void* VirtualAlloc(void* address, uintptr_t size, uint32_t type, uint32_t protect);
VARNEL_WINAPI Bool VirtualFree(void* address, uintptr_t size, uint32_t type);
VARNEL_WINAPI Bool VirtualProtect(void* address, uintptr_t size, uint32_t protect, uint32_t* oldProtect);
VARNEL_WINAPI uint32_t WaitForSingleObject(Handle handle, uint32_t milliseconds);
// written may be null only when overlapped is not.
VARNEL_WINAPI Bool WriteFile(Handle file, const void* buffer, uint32_t size, uint32_t* written, void* overlapped);

// A function bound by ordinal: GetProcAddress takes the ordinal in place of the name.
inline const char* OrdinalName(unsigned ordinal) {
    // ordinal must fit in 16 bits: GetProcAddress tells it from a name by the zero upper bits. The
    // result points to no text and must not be read.
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(ordinal));
}

#endif  // VARNEL_WIN32_API_H

#include "PluginThreads.h"

#include <string.h>
#include <windows.h>

#include "WorkerProtocol.h"
#include "WorkerReport.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

struct PluginThread {
    DWORD id;
    HANDLE handle;  // SYNCHRONIZE, to see whether it still runs.
    char startedIn[96];  // The operation it was started in.
};

const uint32_t kMaxThreads = 64;
SRWLOCK g_lock = SRWLOCK_INIT;
PluginThread g_threads[kMaxThreads];
uint32_t g_threadCount = 0;
bool g_watching = false;
DWORD g_hostThread = 0;
const uint8_t* g_moduleBase = nullptr;
uint32_t g_moduleSize = 0;
// The latest operations and when each began, to name the one a thread was created in: the loader
// tells a thread's start only when the thread first runs, which may be after the operation.
struct OperationStart {
    uint64_t time;  // FILETIME units.
    char name[96];
};
const uint32_t kRememberedOperations = 1024;  // A thread may be seen some milliseconds of frames late.
OperationStart g_operations[kRememberedOperations];
uint32_t g_operationCount = 0;

uint64_t Now() {
    FILETIME now = {};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The operation that had begun last when the current thread was created.
std::string CreatedIn(HANDLE thread = GetCurrentThread()) {
    FILETIME creation = {};
    FILETIME unused = {};
    if (!GetThreadTimes(thread, &creation, &unused, &unused, &unused)) {
        return "";
    }
    uint64_t created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    uint32_t remembered = g_operationCount < kRememberedOperations ? g_operationCount : kRememberedOperations;
    for (uint32_t back = 1; back <= remembered; ++back) {
        const OperationStart& operation = g_operations[(g_operationCount - back) % kRememberedOperations];
        if (operation.time <= created || back == remembered) {
            return operation.name;
        }
    }
    return "";
}

typedef LONG(WINAPI* QueryThreadFunction)(HANDLE, ULONG, void*, ULONG, ULONG*);
const ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress

const void* StartAddress(HANDLE thread = GetCurrentThread()) {
    static QueryThreadFunction query = reinterpret_cast<QueryThreadFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    if (query == nullptr || query(thread, kThreadStartAddress, &start, sizeof(start), nullptr) != 0) {
        return nullptr;
    }
    return start;
}

void CopyName(char* target, size_t size, const std::string& text) {
    size_t count = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(target, text.data(), count);
    target[count] = '\0';
}

std::string Describe(const PluginThread& thread) {
    return std::string("a thread the plug-in started in ") + thread.startedIn;
}

// What of the module's the loader calls as a thread starts; the caller holds g_lock.
std::string ThreadAttachCode() {
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(g_moduleBase);
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(g_moduleBase + dos->e_lfanew);
    bool entry = nt->OptionalHeader.AddressOfEntryPoint != 0;
    bool tls = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS].VirtualAddress != 0;
    return entry && tls ? "the module's entry function or its TLS callback"
           : entry      ? "the module's entry function"
           : tls        ? "the module's TLS callback"
                        : "a DLL's entry function";
}

typedef LONG(NTAPI* LockLoaderFunction)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
typedef LONG(NTAPI* UnlockLoaderFunction)(ULONG flags, ULONG_PTR cookie);
LockLoaderFunction g_lockLoader = nullptr;  // ntdll's LdrLockLoaderLock and LdrUnlockLoaderLock
UnlockLoaderFunction g_unlockLoader = nullptr;
const uint32_t kTebPebOffset = 0x30;  // TEB.ProcessEnvironmentBlock on 32-bit x86, read through fs
const uint32_t kPebLoaderLockOffset = 0xA0;  // PEB.LoaderLock
const uint32_t kSectionOwnerOffset = 0x0C;  // RTL_CRITICAL_SECTION.OwningThread: a thread id
const DWORD kAttachWatchMilliseconds = 10;

// The thread that holds the loader's lock, or 0.
DWORD LoaderLockOwner() {
    uintptr_t pebAddress = 0;
    __asm__("movl %%fs:%c1, %0" : "=r"(pebAddress) : "i"(kTebPebOffset));
    const uint8_t* peb = reinterpret_cast<const uint8_t*>(pebAddress);
    const uint8_t* section = *reinterpret_cast<const uint8_t* const*>(peb + kPebLoaderLockOffset);
    return section == nullptr
               ? 0
               : static_cast<DWORD>(*reinterpret_cast<const volatile uintptr_t*>(section + kSectionOwnerOffset));
}

bool IsRegistered(DWORD id) {
    bool known = false;
    AcquireSRWLockShared(&g_lock);
    for (uint32_t i = 0; i < g_threadCount; ++i) {
        known = known || g_threads[i].id == id;
    }
    ReleaseSRWLockShared(&g_lock);
    return known;
}

// For a thread that starts in the module and has not reached this program's TLS callback yet (which
// the loader calls after the DLLs' entry functions): where it is, "the module's entry function
// (DLL_THREAD_ATTACH, for a thread the plug-in started in OnInitialize)"; else empty.
std::string DescribeStartingPluginThread(DWORD id) {
    if (id == 0 || id == g_hostThread || g_moduleBase == nullptr || IsRegistered(id)) {
        return "";
    }
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return "";
    }
    const uint8_t* start = static_cast<const uint8_t*>(StartAddress(thread));
    std::string text;
    AcquireSRWLockShared(&g_lock);
    if (start >= g_moduleBase && start < g_moduleBase + g_moduleSize) {
        std::string operation = CreatedIn(thread);
        text = ThreadAttachCode() + " (DLL_THREAD_ATTACH, for a thread the plug-in started in " +
               (operation.empty() ? "an operation" : operation) + ")";
    }
    ReleaseSRWLockShared(&g_lock);
    CloseHandle(thread);
    return text;
}

// Watches the loader's lock: a thread of the plug-in's that holds it before reaching this program's
// TLS callback is in its thread attach, a step of its own, which the supervisor times; the attach
// is over once another thread, or none, holds the lock.
DWORD WINAPI WatchThreadAttaches(void* started) {
    SetEvent(started);
    DWORD open = 0;
    for (;;) {
        Sleep(kAttachWatchMilliseconds);
        DWORD owner = LoaderLockOwner();
        if (open != 0 && owner != open) {
            open = 0;
            Report(wire::EventKind::ThreadAttached);
        }
        std::string attach = open == 0 ? DescribeStartingPluginThread(owner) : "";
        if (!attach.empty()) {
            open = owner;
            Report(wire::EventKind::ThreadAttach, attach);
        }
    }
}

// Whether a thread that starts in the module has not reached this program's TLS callback yet. A
// thread that has not run at all has no start address yet under Wine (the thread itself tells the
// wineserver as it begins), and on a busy machine the plug-in's may not have run by the time the
// host unloads the module: such a thread counts as starting too, as it may be the plug-in's.
bool PluginThreadStarting() {
    // The process's own threads, one by one: a snapshot would copy every thread of every Wine
    // process from the wineserver, a cost that grows with the runs beside this one.
    typedef LONG(NTAPI * NextThreadFunction)(HANDLE process, HANDLE thread, ACCESS_MASK access, ULONG attributes,
                                             ULONG flags, HANDLE * next);
    static const NextThreadFunction next = reinterpret_cast<NextThreadFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtGetNextThread")));
    if (next == nullptr) {
        return false;
    }
    bool starting = false;
    HANDLE thread = nullptr;
    HANDLE following = nullptr;
    while (!starting &&
           next(GetCurrentProcess(), thread, THREAD_QUERY_INFORMATION | SYNCHRONIZE, 0, 0, &following) == 0) {
        if (thread != nullptr) {
            CloseHandle(thread);
        }
        thread = following;
        const DWORD id = GetThreadId(thread);
        if (id == GetCurrentThreadId() || IsRegistered(id)) {
            continue;
        }
        const uint8_t* start = static_cast<const uint8_t*>(StartAddress(thread));
        starting = (start == nullptr || (start >= g_moduleBase && start < g_moduleBase + g_moduleSize)) &&
                   WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    }
    if (thread != nullptr) {
        CloseHandle(thread);
    }
    return starting;
}

// A thread that starts in the module's code is the plug-in's; the worker's own and the system's
// start elsewhere.
void OnThreadStart() {
    const uint8_t* start = static_cast<const uint8_t*>(StartAddress());
    AcquireSRWLockExclusive(&g_lock);
    bool inModule = g_moduleBase != nullptr && start >= g_moduleBase && start < g_moduleBase + g_moduleSize;
    if (inModule && g_threadCount < kMaxThreads) {
        PluginThread& thread = g_threads[g_threadCount++];
        thread.id = GetCurrentThreadId();
        thread.handle = OpenThread(SYNCHRONIZE, FALSE, thread.id);
        std::string operation = CreatedIn();
        CopyName(thread.startedIn, sizeof(thread.startedIn), operation.empty() ? "an operation" : operation);
    }
    ReleaseSRWLockExclusive(&g_lock);
}

// The loader runs this on the thread that ends the process (ExitProcess, a runtime's exit), once it
// has stopped every other thread: Windows calls the program's TLS callbacks there, Wine tells of
// each DLL's unload. The worker ends itself with TerminateProcess, which does neither, so this runs
// only when something else ends the process: on the host's thread the supervisor names the
// operation that was running; on any other thread, this names the thread, once. Nothing here takes
// a lock or touches the heap: a stopped thread may have held either.
LONG g_processEndReported = 0;

void OnProcessEnd() {
    DWORD id = GetCurrentThreadId();
    if (id == g_hostThread || InterlockedExchange(&g_processEndReported, 1) != 0) {
        return;
    }
    const char* startedIn = nullptr;
    for (uint32_t i = 0; i < g_threadCount && i < kMaxThreads; ++i) {
        startedIn = g_threads[i].id == id ? g_threads[i].startedIn : startedIn;
    }
    const char kPluginThread[] = "a thread the plug-in started in ";
    char text[sizeof(kPluginThread) + sizeof(PluginThread::startedIn)];
    if (startedIn == nullptr) {
        strcpy(text, "a thread other than the host's");
    } else {
        strcpy(text, kPluginThread);
        strcat(text, startedIn);
    }
    ReportAtProcessEnd(wire::EventKind::ProcessEnd, text);
}

typedef BOOLEAN(NTAPI* ShutdownQuery)();
ShutdownQuery g_shutdownInProgress = nullptr;  // ntdll's RtlDllShutdownInProgress
const ULONG kDllUnloaded = 2;  // LDR_DLL_NOTIFICATION_REASON_UNLOADED

// A DLL unloaded: at the end of the process, on the thread that ends it.
void NTAPI OnDllNotification(ULONG reason, const void*, void*) {
    if (reason == kDllUnloaded && g_watching && g_shutdownInProgress != nullptr && g_shutdownInProgress()) {
        OnProcessEnd();
    }
}

// Asks the loader to tell of every DLL's unload.
void WatchDllUnloads() {
    typedef LONG(NTAPI * RegisterFunction)(ULONG, void*, void*, void**);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    RegisterFunction registerNotification = reinterpret_cast<RegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")));
    g_shutdownInProgress =
        reinterpret_cast<ShutdownQuery>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
    void* cookie = nullptr;
    if (registerNotification != nullptr) {
        registerNotification(0, reinterpret_cast<void*>(OnDllNotification), nullptr, &cookie);
    }
}

void NTAPI OnWorkerThreadEvent(void*, DWORD reason, void*) {
    if (!g_watching) {
        return;
    }
    if (reason == DLL_THREAD_ATTACH) {
        OnThreadStart();
    } else if (reason == DLL_PROCESS_DETACH) {
        OnProcessEnd();
    }
}

}  // namespace

void WatchPluginThreads(const uint8_t* moduleBase, uint32_t moduleSize) {
    g_hostThread = GetCurrentThreadId();
    SetPluginModule(moduleBase, moduleSize);
    WatchDllUnloads();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    g_lockLoader =
        reinterpret_cast<LockLoaderFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    g_unlockLoader =
        reinterpret_cast<UnlockLoaderFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    g_lockLoader = g_unlockLoader != nullptr ? g_lockLoader : nullptr;
    StartAddress();  // Binds ntdll's function now: the watch thread must not need the loader's lock.
    // Started before the module loads, so that its own start calls none of the module's code.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, WatchThreadAttaches, started, 0, nullptr);
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    g_watching = true;
}

void SetPluginModule(const uint8_t* moduleBase, uint32_t moduleSize) {
    AcquireSRWLockExclusive(&g_lock);
    g_moduleBase = moduleBase;
    g_moduleSize = moduleSize;
    ReleaseSRWLockExclusive(&g_lock);
}

void BeginOperation(const std::string& operation) {
    AcquireSRWLockExclusive(&g_lock);
    OperationStart& start = g_operations[g_operationCount++ % kRememberedOperations];
    start.time = Now();
    CopyName(start.name, sizeof(start.name), operation);
    ReleaseSRWLockExclusive(&g_lock);
}

void WaitForThreadAttaches() {
    if (g_moduleBase == nullptr || g_threadCount >= kMaxThreads) {
        return;
    }
    while (PluginThreadStarting()) {
        Sleep(1);
    }
    ULONG_PTR cookie = 0;
    if (g_lockLoader != nullptr && g_lockLoader(0, nullptr, &cookie) == 0) {
        g_unlockLoader(0, cookie);
    }
}

bool OnHostThread() { return !g_watching || GetCurrentThreadId() == g_hostThread; }

std::string DescribeCurrentPluginThread() {
    if (OnHostThread()) {
        return "";
    }
    DWORD id = GetCurrentThreadId();
    std::string text;
    AcquireSRWLockShared(&g_lock);
    for (uint32_t i = 0; i < g_threadCount; ++i) {
        if (g_threads[i].id == id) {
            text = Describe(g_threads[i]);
        }
    }
    ReleaseSRWLockShared(&g_lock);
    return text;
}

std::string DescribeRunningPluginThread() {
    std::string text;
    AcquireSRWLockShared(&g_lock);
    for (uint32_t i = 0; i < g_threadCount && text.empty(); ++i) {
        if (g_threads[i].handle != nullptr && WaitForSingleObject(g_threads[i].handle, 0) == WAIT_TIMEOUT) {
            text = Describe(g_threads[i]);
        }
    }
    ReleaseSRWLockShared(&g_lock);
    return text;
}

std::string StopRunningPluginThreads() {
    std::string first;
    AcquireSRWLockShared(&g_lock);
    for (uint32_t i = 0; i < g_threadCount; ++i) {
        if (g_threads[i].handle == nullptr || WaitForSingleObject(g_threads[i].handle, 0) != WAIT_TIMEOUT) {
            continue;
        }
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, g_threads[i].id);
        if (thread != nullptr) {
            SuspendThread(thread);
            CloseHandle(thread);
        }
        if (first.empty()) {
            first = Describe(g_threads[i]);
        }
    }
    ReleaseSRWLockShared(&g_lock);
    return first;
}

}  // namespace varnel::windows

// The program's own TLS callback, which the loader calls on each thread as it starts; the C
// runtime's TLS directory lists every callback in .CRT$XL*.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK g_varnelWorkerTlsCallback =
    varnel::windows::OnWorkerThreadEvent;

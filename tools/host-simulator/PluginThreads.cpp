#include "PluginThreads.h"

#include <string.h>
#include <windows.h>

#include "WorkerProtocol.h"
#include "WorkerReport.h"


namespace varnel::host {

namespace {

struct PluginThread {
    DWORD id;
    HANDLE handle;          // SYNCHRONIZE, to see whether it still runs.
    char startedIn[96];     // The operation it was started in.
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
const uint32_t kRememberedOperations = 16;
OperationStart g_operations[kRememberedOperations];
uint32_t g_operationCount = 0;

uint64_t Now() {
    FILETIME now = {};
    GetSystemTimePreciseAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The operation that had begun last when the current thread was created.
std::string CreatedIn() {
    FILETIME creation = {};
    FILETIME unused = {};
    if (!GetThreadTimes(GetCurrentThread(), &creation, &unused, &unused, &unused)) {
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

const void* StartAddress() {
    static QueryThreadFunction query = reinterpret_cast<QueryThreadFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    void* start = nullptr;
    if (query == nullptr || query(GetCurrentThread(), kThreadStartAddress, &start, sizeof(start), nullptr) != 0) {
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
    ReportAtProcessEnd(kReportProcessEnd, text);
}

typedef BOOLEAN(NTAPI* ShutdownQuery)();
ShutdownQuery g_shutdownInProgress = nullptr;  // ntdll's RtlDllShutdownInProgress
const ULONG kDllUnloaded = 2;                  // LDR_DLL_NOTIFICATION_REASON_UNLOADED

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

bool OnHostThread() {
    return !g_watching || GetCurrentThreadId() == g_hostThread;
}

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

}  // namespace varnel::host

// The program's own TLS callback, which the loader calls on each thread as it starts; the C
// runtime's TLS directory lists every callback in .CRT$XL*.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK g_varnelWorkerTlsCallback =
    varnel::host::OnWorkerThreadEvent;

#include "Worker.h"

#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "CallingConvention.h"
#include "CheckedCall.h"
#include "EventFormat.h"
#include "EventPrinter.h"
#include "FaultText.h"
#include "ExitStatus.h"
#include "Format.h"
#include "FrameBudget.h"
#include "GuardedMemory.h"
#include "HostCallAudit.h"
#include "HostClock.h"
#include "IVarnelLoaderPlugin.h"
#include "LedDisplay.h"
#include "LoaderPluginFactory.h"
#include "ModuleHeap.h"
#include "PlanDriver.h"
#include "PluginThreads.h"
#include "RunLines.h"
#include "RunOutput.h"
#include "ReportRing.h"
#include "RunPlan.h"
#include "SehChain.h"
#include "SimulatedHost.h"
#include "SmcLed.h"
#include "ThreadClock.h"
#include "WideText.h"
#include "WindowsPages.h"
#include "WorkerProtocol.h"
#include "WireCodec.h"
#include "WorkerReport.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

// Where the run is, for naming the operation in which a plug-in faults.
std::string g_operation = "loading the module (its entry function)";
const uint8_t* g_moduleBase = nullptr;
// The host's memory blocks and the module's own heap blocks, to name the block a fault touched.
const GuardedMemory* g_memory = nullptr;
const GuardedMemory* g_heap = nullptr;
uint32_t g_moduleSize = 0;
uint32_t g_timeoutSeconds = 0;  // --timeout, which the host's Sleep counts against

// What the operation that runs has cost so far, in the plug-in's own time: the host thread's
// clock (ThreadClock.h) since it began, less the time inside host calls, and the time it slept in
// the host's Sleep (HostClock.h).
LARGE_INTEGER g_operationStart = {};  // wall time, for the time an operation slept past --timeout
uint64_t g_clockStart = 0;
uint64_t g_hostNanoseconds = 0;
uint64_t g_hostCallStart = 0;
bool g_inHostCall = false;
uint64_t g_sleptMilliseconds = 0;
bool g_sleptForever = false;

// Whether the threads the plug-in starts are judged (the plan's "threads" step).
bool g_judgeThreads = false;

// While an operation runs: the head of the host thread's SEH chain as it began, which the
// plug-in's own records must lead back to (SehChain.h).
bool g_operationOpen = false;
const void* g_operationSeh = nullptr;

void Begin(const std::string& operation) {
    g_operation = operation;
    g_operationSeh = SehChainHead();
    g_operationOpen = true;
    BeginOperation(operation);
    Report(wire::EventKind::Begin, operation);
    g_hostNanoseconds = 0;
    g_inHostCall = false;
    g_sleptMilliseconds = 0;
    g_sleptForever = false;
    QueryPerformanceCounter(&g_operationStart);
    g_clockStart = ThreadClockNanoseconds();
}

// The wall time since the operation began.
uint64_t WallMicroseconds() {
    LARGE_INTEGER now = {};
    LARGE_INTEGER frequency = {};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    int64_t ticks = now.QuadPart - g_operationStart.QuadPart;
    return frequency.QuadPart > 0 && ticks > 0 ? uint64_t(ticks) * 1000000 / uint64_t(frequency.QuadPart) : 0;
}

// Reports the end of the operation with the microseconds of the plug-in's own time it took, and
// returns them.
uint32_t End() {
    g_operationOpen = false;
    const uint64_t clock = ThreadClockNanoseconds() - g_clockStart;
    const uint64_t own = clock > g_hostNanoseconds ? clock - g_hostNanoseconds : 0;
    const uint64_t kLongest = 2147483647;
    const uint64_t microseconds = own / 1000 + (g_sleptMilliseconds < kLongest ? g_sleptMilliseconds * 1000 : kLongest);
    uint32_t taken = static_cast<uint32_t>(microseconds < kLongest ? microseconds : kLongest);
    Report(wire::EventKind::End, "", taken);
    static bool runningThreadReported = false;
    if (g_judgeThreads && !runningThreadReported) {
        std::string thread = DescribeRunningPluginThread();
        if (!thread.empty()) {
            runningThreadReported = true;  // Once: it would be found after every operation that follows.
            ReportFinding("W " + thread + " was still running after " + g_operation + " returned");
        }
    }
    return taken;
}

// What a fault was and where (FaultText.h), with the module as the run loaded it.
std::string DescribeException(const EXCEPTION_RECORD* record, const uint8_t* base, uint32_t size) {
    return DescribeFault(record, {base, size}, g_memory, g_heap);
}

std::string DescribeException(const EXCEPTION_RECORD* record) {
    return DescribeException(record, g_moduleBase, g_moduleSize);
}

std::string WalkedCalls(const CONTEXT* context) { return WalkedModuleCalls(context, {g_moduleBase, g_moduleSize}); }

// The loader calls the module's entry function and TLS callbacks itself, and a loader may catch a
// fault in them and go on (Wine's does): the first-chance handler notes the first such fault while
// the loader runs, and the run fails on it once the loader has returned.
bool g_loaderRunning = false;
const char* g_loaderReason = "";  // Why the loader calls the module: "DLL_PROCESS_ATTACH", ...
std::string g_loaderFault;  // The failure message; empty while there was none.

// Reports a fault that nothing will handle, in the words of the code it happened in: a thread of
// the plug-in's, the module's code that the loader runs, or the operation on the host's thread;
// note follows the fault's description.
[[noreturn]] void ReportFault(const EXCEPTION_RECORD* record, const CONTEXT* context, const std::string& note) {
    if (!OnHostThread()) {
        // Not the operation that happened to be running on the host's thread.
        std::string thread = DescribeCurrentPluginThread();
        thread = thread.empty() ? "a thread other than the host's" : thread;
        if (record->ExceptionCode == kCppExceptionCode) {
            ReportFailure(kExitCppException, "a C++ exception escaped " + thread + note);
        }
        ReportFailure(kExitPluginFault, thread + " faulted: " + DescribeException(record) + note);
    }
    if (g_loaderRunning && record->ExceptionCode != kCppExceptionCode) {
        const uint8_t* base = nullptr;
        uint32_t size = 0;
        std::string code = NameLoaderCode(record->ExceptionAddress, &base, &size);
        ReportFailure(kExitPluginFault, "the plug-in faulted in " + code + " (" + g_loaderReason +
                                            "): " + DescribeException(record, base, size) + note);
    }
    if (record->ExceptionCode == kCppExceptionCode) {
        ReportFailure(kExitCppException, "a C++ exception escaped " + g_operation +
                                             " (operations must report failures as HRESULT codes)" + note);
    }
    ReportFailure(kExitPluginFault, "the plug-in faulted in " + g_operation + ": " + DescribeException(record) +
                                        WalkedCalls(context) + note);
}

// Sees every exception first, before any handler of the plug-in's: the supervisor learns of it
// even when the plug-in's own unhandled-exception filter then ends the process without a word.
// A fault under a broken SEH chain is reported at once: the dispatcher that walks the chain next
// would call whatever the dead records hold.
LONG WINAPI OnFirstChance(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if ((record->ExceptionCode & 0xF0000000u) == 0x40000000u) {
        return EXCEPTION_CONTINUE_SEARCH;  // Informational: debug output, thread names.
    }
    Report(wire::EventKind::Exception, DescribeException(record), record->ExceptionCode);
    const std::string broken = SehChainProblem(g_operationOpen && OnHostThread() ? g_operationSeh : nullptr);
    if (!broken.empty()) {
        ReportFault(record, exception->ContextRecord, "; " + broken);
    }
    // A C++ exception that the module throws and catches itself is its own business.
    if (g_loaderRunning && g_loaderFault.empty() && record->ExceptionCode != kCppExceptionCode) {
        const uint8_t* base = nullptr;
        uint32_t size = 0;
        std::string code = NameLoaderCode(record->ExceptionAddress, &base, &size);
        g_loaderFault =
            "the plug-in faulted in " + code + " (" + g_loaderReason + "): " + DescribeException(record, base, size);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// A fault that nothing handled, while the host's own filter is still in place.
LONG WINAPI OnUnhandledFault(EXCEPTION_POINTERS* exception) {
    ReportFault(exception->ExceptionRecord, exception->ContextRecord, "");
}

// Ends the worker when the supervisor ends, even where no job object does it.
struct SupervisorWatch {
    HANDLE supervisor;
    HANDLE started;  // set once the thread runs: its start no longer calls any DLL's entry function
};

DWORD WINAPI WatchSupervisor(void* watch) {
    const SupervisorWatch* given = static_cast<const SupervisorWatch*>(watch);
    HANDLE supervisor = given->supervisor;
    SetEvent(given->started);
    WaitForSingleObject(supervisor, INFINITE);
    ExitProcess(kExitInterrupted);
}

// The loader runs the module's code for reason until EndLoader.
void BeginLoader(const std::string& operation, const char* reason) {
    g_loaderReason = reason;
    g_loaderFault.clear();
    g_loaderRunning = true;
    Begin(operation);
}

// Ends what BeginLoader began; a fault that the loader caught fails the run.
void EndLoader(const std::string& outcome) {
    End();
    g_loaderRunning = false;
    if (!g_loaderFault.empty()) {
        ReportFailure(kExitPluginFault, g_loaderFault + "; " + outcome);
    }
}

// The threads check's finding on a thread of the plug-in's still running where the module is
// unloaded (or the run ends, where a host unloads it), once.
void JudgeThreadLeftRunning(const std::string& thread, const std::string& when) {
    static bool judged = false;
    if (g_judgeThreads && !judged && !thread.empty()) {
        judged = true;
        ReportFinding("F " + thread + " was still running " + when + ", in code that is then no longer there");
    }
}

// The run's lines, its findings and its end go to the supervisor.
class WorkerOutput : public RunOutput {
public:
    void Line(const std::string& line) override { ReportLine(line); }
    [[noreturn]] void Failure(ExitStatus status, const std::string& message) override {
        ReportFailure(status, message);
    }
    void Finding(const std::string& finding) override { ReportFinding(finding); }
    void Info(const std::string& text) override { Report(wire::EventKind::Info, text); }
    void Figure(const std::string& name, uint64_t value) override { Report(wire::EventKind::Figure, name, value); }
    void FailableCalls(uint32_t calls) override { Report(wire::EventKind::FailableCalls, "", calls); }
    void Skipped(uint32_t operations) override { Report(wire::EventKind::Skipped, "", operations); }
};

// The frame budget in this machine's time (FrameBudget.h).
class TimedFrameJudge : public FrameJudge {
public:
    std::string JudgeFrame(uint32_t frame, uint64_t moveCost, uint64_t renderCost) override {
        const std::string failure =
            budget_.Add(frame, static_cast<uint32_t>(moveCost), static_cast<uint32_t>(renderCost));
        return failure.empty() ? "" : "F " + failure;
    }
    std::string AfterFrames() override {
        const std::string warning = budget_.Warning();
        return warning.empty() ? "" : "W " + warning;
    }

private:
    FrameBudget budget_;
};

// The Windows side of a run: the module as the Windows loader loaded it, its code called natively
// on the host's thread with the caller's state checked and put back (CheckedCall.h), the host's
// blocks and the module's heap from guarded arenas, its threads watched (PluginThreads.h).
class WindowsEngine : public PluginEngine {
public:
    WindowsEngine(HMODULE module, std::string loadedPath) : module_(module), loadedPath_(std::move(loadedPath)) {
        g_memory = &memory_;
        g_heap = &heap_;
        RouteModuleHeap(module_, heap_);
    }

    void Run(const RunPlan& plan) { driver_.Run(plan); }

private:
    uint32_t FactoryByName() override { return Address(GetProcAddress(module_, kLoaderPluginFactoryName)); }
    uint32_t FactoryByOrdinal() override {
        return Address(GetProcAddress(module_, MAKEINTRESOURCEA(kLoaderPluginFactoryOrdinal)));
    }

    PluginCallResult CallFactory(uint32_t factory, const std::string& operation) override {
        Begin(operation);
        return CallChecked(Pointer(factory), nullptr, nullptr, 0);
    }

    PluginCallResult CallSlot(uint32_t object, uint32_t slot, const std::vector<uint32_t>& arguments,
                              const std::string&, const std::string& operation) override {
        Begin(operation);
        void* plugin = Pointer(object);
        const void* const* table = *static_cast<const void* const* const*>(plugin);
        return CallChecked(table[slot], plugin, arguments.data(), static_cast<uint32_t>(arguments.size()));
    }

    uint64_t Returned() override { return End(); }

    uint32_t HostArgument(SimulatedHost* host) override {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(static_cast<IVarnelKernelHost*>(host)));
    }

    uint32_t ArgsArgument() override {
        args_ = PluginDllArgs{sizeof(PluginDllArgs), 1, loadedPath_.c_str()};
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&args_));
    }

    // The pages of a notification's data, the worker's own, made once: the first committed, the
    // second reserved and never committed.
    uint32_t NotifyDataPage() override {
        const uint32_t kPage = kNotifyDataPageBytes;
        if (dataPages_ == nullptr) {
            dataPages_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
            if (dataPages_ == nullptr || VirtualAlloc(dataPages_, kPage, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
                ReportFailure(kExitSimulatorFailed, "cannot make the pages of a notification's data");
            }
        }
        memset(dataPages_, 0, kPage);
        return Address(dataPages_);
    }

    std::unique_ptr<FrameJudge> NewFrameJudge() override { return std::make_unique<TimedFrameJudge>(); }

    void JudgeThreads() override {
        g_judgeThreads = true;
        judgeThreads_ = true;
    }

    // The host's time is not the plug-in's: on the host's thread, each call's time from its
    // start to its return is taken off the operation's.
    void HostCallBegins() override {
        if (OnHostThread()) {
            g_hostCallStart = ThreadClockNanoseconds();
            g_inHostCall = true;
        }
    }

    void OnHostCall(const HostEvent& event) override {
        if (event.call == HostCall::Sleep && OnHostThread()) {
            g_sleptMilliseconds += event.value;
            g_sleptForever = g_sleptForever || event.value == kSleepForever;
        }
        if (judgeThreads_ && !OnHostThread()) {
            std::string thread = DescribeCurrentPluginThread();
            ReportFinding(std::string("F the plug-in called the host's ") + HostCallName(event.call) + " from " +
                          (thread.empty() ? "a thread other than the host's" : thread) +
                          "; a host takes calls on its own thread only");
        }
    }

    // Once the call is shown: an operation that has slept past --timeout does not go on.
    void ReturnsToPlugin() override {
        if (!OnHostThread()) {
            return;
        }
        const std::string hang = g_sleptMilliseconds > 0 || g_sleptForever
                                     ? SleptPastTimeout(g_operation, g_timeoutSeconds, g_sleptMilliseconds,
                                                        g_sleptForever, WallMicroseconds())
                                     : "";
        if (!hang.empty()) {
            ReportFailure(kExitTimedOut, hang);
        }
        if (g_inHostCall) {
            g_hostNanoseconds += ThreadClockNanoseconds() - g_hostCallStart;
            g_inHostCall = false;
        }
    }

    std::string Unload() override {
        WaitForThreadAttaches();  // Not under a thread of the module's that is still starting.
        // A thread of the plug-in's that still runs would run on in code that is gone, and fault
        // in whatever the run does next, or not, as the scheduler has it: it is suspended first,
        // and only the threads check judges it.
        const std::string running = StopRunningPluginThreads();
        if (!running.empty()) {
            JudgeThreadLeftRunning(running, "when the module was unloaded");
            ReportLine("varnel-host: warning: " + running +
                       " was still running when the module was unloaded; it "
                       "was suspended, so that it does not run on in code that "
                       "is no longer there");
        }
        const std::string operation = "FreeLibrary (the module's entry function, DLL_PROCESS_DETACH)";
        driver_.BeginLoaderOperation(operation, "entry function (detach)");
        BeginLoader(operation, "DLL_PROCESS_DETACH");
        BOOL freed = FreeLibrary(module_);
        EndLoader("the loader caught the fault and unloaded the module");
        // A module that is gone has no file name any more.
        wchar_t name[8];
        bool gone = freed && GetModuleFileNameW(module_, name, 8) == 0;
        g_moduleBase = nullptr;
        return gone ? "" : freed ? "the module stayed loaded after FreeLibrary" : "FreeLibrary failed";
    }

    static uint32_t Address(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }
    static uint32_t Address(FARPROC function) { return Address(reinterpret_cast<const void*>(function)); }
    static void* Pointer(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

    HMODULE module_;
    std::string loadedPath_;
    WorkerOutput output_;
    WindowsPages pages_;
    GuardedMemory memory_{pages_, output_, g_operation};
    GuardedMemory heap_{pages_, output_, g_operation, "HeapAlloc", "HeapFree"};
    PlanDriver driver_{*this, output_, memory_, heap_, g_operation};
    uint8_t* dataPages_ = nullptr;  // notify:N:bytes and notify:N:edge
    bool judgeThreads_ = false;
    PluginDllArgs args_ = {};
};

bool ParseHandle(const std::string& text, HANDLE* handle) {
    uint32_t value = 0;
    if (!ParseWholeNumber(text.c_str(), 1, 0xFFFFFFFFu, &value)) {
        return false;
    }
    *handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    return true;
}

// Reads "RING_HANDLE SUPERVISOR_HANDLE" from standard input (WorkerProtocol.h), then leaves the
// worker no standard input at all.
bool ReadHandles(HANDLE* report, HANDLE* supervisor) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char c = 0;
    DWORD read = 0;
    const size_t kLongestLine = 32;
    while (line.size() < kLongestLine && ReadFile(input, &c, 1, &read, nullptr) && read == 1 && c != '\n') {
        line += c;
    }
    CloseHandle(input);
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    size_t space = line.find(' ');
    return space != std::string::npos && ParseHandle(line.substr(0, space), report) &&
           ParseHandle(line.substr(space + 1), supervisor);
}

// Why the Windows loader refused the module, in its own words: the status and the message. The
// file itself was read before the simulator started, by the native check that the varnel-host
// script runs, which names what is wrong in it; here the system loader has the last word.
ExitStatus DescribeRefusal(DWORD error, bool relocating, std::string* what) {
    if (relocating && error != ERROR_BAD_EXE_FORMAT) {
        *what = "the Windows loader could not load the module away from its preferred base (Windows error " +
                std::to_string(error) + ")";
        return kExitLoadFailed;
    }
    if (error == ERROR_BAD_EXE_FORMAT) {
        *what = "not a 32-bit x86 Windows DLL (Windows error " + std::to_string(error) + ")";
        return kExitNotA32BitDll;
    }
    *what = "the Windows loader refused the module (Windows error " + std::to_string(error) +
            "), for example its entry function failed";
    return kExitLoadFailed;
}

// Opens the file first, so that a missing or unreadable file is told from a module that Windows
// refuses.
void CheckReadable(const std::wstring& path, const std::string& shown) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return;
    }
    DWORD error = GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    ReportFailure(kExitCannotOpen, Quoted(shown) + (missing ? ": no such file" : ": cannot be read") +
                                       " (Windows error " + std::to_string(error) + ")");
}

// The module's preferred base and image size, from the file's headers; false when they cannot be read
// (loading the module then says why).
bool ReadPreferredRange(const std::wstring& path, uint32_t* base, uint32_t* size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD kHeaderBytes = 4096;
    std::vector<uint8_t> headers(kHeaderBytes);
    DWORD read = 0;
    bool ok = ReadFile(file, headers.data(), kHeaderBytes, &read, nullptr) && read >= sizeof(IMAGE_DOS_HEADER);
    CloseHandle(file);
    if (!ok) {
        return false;
    }
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(headers.data());
    if (dos->e_lfanew < 0 || static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32) > read) {
        return false;
    }
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(headers.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        return false;
    }
    *base = nt->OptionalHeader.ImageBase;
    *size = nt->OptionalHeader.SizeOfImage;
    return true;
}

// Takes the module's preferred range of addresses before it loads, as a host that uses it for
// something else would, so that the loader must move the module. Returns the preferred base.
uint32_t KeepPreferredRangeTaken(const std::wstring& path) {
    uint32_t base = 0;
    uint32_t size = 0;
    if (!ReadPreferredRange(path, &base, &size) || base == 0) {
        return 0;
    }
    if (VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(base)), size, MEM_RESERVE, PAGE_NOACCESS) ==
        nullptr) {
        // Already in use: the loader must move the module all the same.
        ReportLine("varnel-host: the preferred range at " + Hex(base, 8) + " is in use already");
    }
    return base;
}

}  // namespace

void RunWorker(int argc, wchar_t** argv) {
    HANDLE report = nullptr;
    HANDLE supervisor = nullptr;
    RunPlan plan = {};
    wire::Record planRecord;
    if (argc != 5 || !wire::Decode(ToUtf8(argv[2]), &planRecord) || planRecord.kind != wire::RecordKind::Plan ||
        !PlanFromRecord(planRecord.plan, &plan) ||
        !ParseWholeNumber(ToUtf8(argv[3]).c_str(), 1, kMaxTimeoutSeconds, &g_timeoutSeconds) ||
        !ReadHandles(&report, &supervisor)) {
        ExitProcess(kExitSimulatorFailed);  // Started by hand: there is nobody to report to.
    }
    std::wstring path = argv[4];
    // A file whose name Windows cannot spell comes as a link under one it can; the user sees the
    // name as typed.
    std::wstring typed(32768, L'\0');
    DWORD typedUnits = GetEnvironmentVariableW(L"VARNEL_HOST_SHOWN_AS", &typed[0], static_cast<DWORD>(typed.size()));
    typed.resize(typedUnits > 0 && typedUnits < typed.size() ? typedUnits : 0);
    std::string shown = ToUtf8(typed.empty() ? path : typed);
    ReportRing* ring = static_cast<ReportRing*>(MapViewOfFile(report, FILE_MAP_WRITE, 0, 0, sizeof(ReportRing)));
    if (ring == nullptr) {
        ExitProcess(kExitSimulatorFailed);  // Nothing to report through: the supervisor says so.
    }
    CloseHandle(report);  // The view stays; a plug-in finds no handle to it.
    SetReportRing(ring);
    // Started, and waited for, before the module loads: a thread whose start came later, on a busy
    // machine, would call the module's entry function (DLL_THREAD_ATTACH) as the worker's own.
    SupervisorWatch watch = {supervisor, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (CreateThread(nullptr, 0, WatchSupervisor, &watch, 0, nullptr) != nullptr) {
        WaitForSingleObject(watch.started, INFINITE);
    }
    CloseHandle(watch.started);
    SetConsoleCtrlHandler(nullptr, TRUE);  // Interruptions are the supervisor's to handle.
    // First in line, before any handler of the plug-in's or of this program's runtime.
    AddVectoredExceptionHandler(1, OnFirstChance);
    SetUnhandledExceptionFilter(OnUnhandledFault);

    CheckReadable(path, shown);
    WatchPluginThreads(nullptr, 0);  // Threads the module starts as it loads count too.
    bool relocate = plan.count > 0 && plan.steps[0].kind == PlanStepKind::Relocate;
    uint32_t preferredBase = relocate ? KeepPreferredRangeTaken(path) : 0;
    if (relocate) {
        SetFailureContext(" (the module's preferred base " + Hex(preferredBase, 8) +
                          " was kept taken, so that the loader had to move it)");
    }
    ReportLine("varnel-host: loading " + Quoted(shown));
    BeginLoader("loading the module (its entry function)", "DLL_PROCESS_ATTACH");
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    DWORD error = GetLastError();
    EndLoader(module == nullptr ? "the loader refused the module (Windows error " + std::to_string(error) + ")"
                                : "the loader caught the fault and loaded the module as if nothing had happened");
    if (module == nullptr) {
        std::string what;
        ExitStatus status = DescribeRefusal(error, relocate, &what);
        ReportFailure(status, Quoted(shown) + ": " + what);
    }
    const uint8_t* base = reinterpret_cast<const uint8_t*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if ((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
        ReportFailure(kExitNotA32BitDll, Quoted(shown) + ": a program, not a DLL");
    }
    g_moduleBase = base;
    g_moduleSize = nt->OptionalHeader.SizeOfImage;
    SetPluginModule(base, g_moduleSize);
    if (relocate) {
        const std::string where =
            RelocatedModule(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)), preferredBase);
        SetFailureContext(" (" + where + ")");
        Report(wire::EventKind::Info, where);
    }
    std::wstring loaded(32768, L'\0');
    DWORD units = GetModuleFileNameW(module, &loaded[0], static_cast<DWORD>(loaded.size()));
    loaded.resize(units > 0 && units < loaded.size() ? units : 0);

    WindowsEngine engine(module, loaded.empty() ? shown : ToUtf8(loaded));
    engine.Run(plan);
    WaitForThreadAttaches();  // A thread the plug-in started may still be starting.
    JudgeThreadLeftRunning(DescribeRunningPluginThread(), "at the end of the run, where a host unloads the module");
    ReportDone();
    EndWorker(kExitSuccess);
}

}  // namespace varnel::windows

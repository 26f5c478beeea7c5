#include "Worker.h"

#include <stddef.h>

#include "CheckedCall.h"
#include "EventPrinter.h"
#include "HostCallAudit.h"
#include "ExitStatus.h"
#include "Files.h"
#include "IVarnelLoaderPlugin.h"
#include "LedDisplay.h"
#include "LoaderPluginFactory.h"
#include "PeImage.h"
#include "PreloadCheck.h"
#include "RunPlan.h"
#include "SimulatedHost.h"
#include "SmcLed.h"
#include "Text.h"
#include "Win32Api.h"
#include "WorkerProtocol.h"
#include "WorkerReport.h"

// Objects made in static storage, as these programs have no heap of their own.
inline void* operator new(size_t, void* storage) noexcept {
    return storage;
}

namespace {

const uint32_t kFrameMilliseconds = 16;
const uint32_t kUnknownEvent = 0x7FFFFFFF;       // An event that no host names (yet).
const uint32_t kAccessViolation = 0xC0000005u;
const uintptr_t kNullPageBytes = 0x10000;         // Accesses below this went through a null pointer.

// Where the run is, for naming the operation in which a plug-in faults.
char g_operation[96] = "loading the module (its entry function)";
const uint8_t* g_moduleBase = nullptr;
uint32_t g_moduleSize = 0;
int64_t g_operationStart = 0;

void Begin(const char* operation) {
    TextCopy(g_operation, sizeof(g_operation), operation);
    Report(kReportBegin, operation);
    QueryPerformanceCounter(&g_operationStart);
}

// Reports the end of the operation with the microseconds it took.
void End() {
    int64_t now = 0;
    int64_t frequency = 1;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // In floating point: there is no runtime for 64-bit integer division.
    double microseconds = frequency > 0 ? static_cast<double>(now - g_operationStart) * 1e6 / static_cast<double>(frequency) : 0;
    const double kLongest = 2147483647.0;
    LineBuffer elapsed;
    elapsed.Decimal(microseconds <= 0 ? 0u : static_cast<uint32_t>(static_cast<int32_t>(microseconds < kLongest ? microseconds : kLongest)));
    Report(kReportEnd, elapsed.Data());
}

const char* ExceptionName(uint32_t code) {
    switch (code) {
    case 0xC0000005u: return "access violation";
    case 0xC000001Du: return "illegal instruction";
    case 0xC0000094u: return "integer division by zero";
    case 0xC0000095u: return "integer overflow";
    case 0xC0000096u: return "privileged instruction";
    case 0xC00000FDu: return "stack overflow";
    case 0x80000003u: return "breakpoint";
    case kCppExceptionCode: return "C++ exception";
    default: return "exception";
    }
}

// "access violation (0xC0000005) at module+0x1234": what a fault was and where.
void DescribeException(const ExceptionRecord* record, LineBuffer& line) {
    line.Text(ExceptionName(record->code)).Text(" (").Hex(record->code, 8).Text(") at ");
    const uint8_t* address = static_cast<const uint8_t*>(record->address);
    if (g_moduleBase != nullptr && address >= g_moduleBase && address < g_moduleBase + g_moduleSize) {
        line.Text("module+").Hex(static_cast<uint32_t>(address - g_moduleBase), 4);
    } else {
        line.Pointer(address);
    }
    if (record->code == kAccessViolation && record->parameterCount >= 2) {
        uintptr_t accessed = record->parameters[1];
        line.Text(record->parameters[0] == 0 ? ", reading " : record->parameters[0] == 8 ? ", executing " : ", writing ");
        line.Pointer(reinterpret_cast<const void*>(accessed));
        if (accessed < kNullPageBytes) {
            line.Text(" (a null pointer)");
        }
    }
}

// Sees every exception first, before any handler of the plug-in's: the supervisor learns of it
// even when the plug-in's own unhandled-exception filter then ends the process without a word.
long __stdcall OnFirstChance(ExceptionPointers* exception) {
    const ExceptionRecord* record = exception->record;
    if ((record->code & 0xF0000000u) == 0x40000000u) {
        return kExceptionContinueSearch;  // Informational: debug output, thread names.
    }
    LineBuffer line;
    line.Hex(record->code, 8).Char(' ');
    DescribeException(record, line);
    Report(kReportException, line.Data());
    return kExceptionContinueSearch;
}

// A fault that nothing handled, while the host's own filter is still in place.
long __stdcall OnUnhandledFault(ExceptionPointers* exception) {
    const ExceptionRecord* record = exception->record;
    LineBuffer message;
    if (record->code == kCppExceptionCode) {
        message.Text("a C++ exception escaped ").Text(g_operation);
        message.Text(" (operations must report failures as HRESULT codes)");
        ReportFailure(kExitCppException, message.Data());
    }
    message.Text("the plug-in faulted in ").Text(g_operation).Text(": ");
    DescribeException(record, message);
    ReportFailure(kExitPluginFault, message.Data());
}

// Ends the worker when the supervisor ends, even where no job object does it.
uint32_t __stdcall WatchSupervisor(void* supervisor) {
    WaitForSingleObject(supervisor, kInfinite);
    ExitProcess(kExitInterrupted);
}

// One plug-in operation through its table slot, with the stack checked.
HRESULT CallOperation(IVarnelLoaderPlugin* plugin, uint32_t slot, const uint32_t* arguments, uint32_t count,
                      const char* name) {
    const void* const* table = *reinterpret_cast<const void* const* const*>(plugin);
    CheckedResult result = CallChecked(table[slot], plugin, arguments, count);
    if (result.stackDelta != 0) {
        LineBuffer message;
        message.Text(g_operation).Text(" left the stack unbalanced: ");
        if (result.stackDelta < 0) {
            message.Text("it left ").Decimal(static_cast<uint32_t>(-result.stackDelta)).Text(" bytes of arguments on it");
        } else {
            message.Text("it removed ").Decimal(static_cast<uint32_t>(result.stackDelta)).Text(" bytes too many");
        }
        message.Text("; the plug-in's ").Text(name);
        message.Text(" does not use the interface's calling convention (thiscall on 32-bit x86)");
        ReportFailure(kExitStackUnbalanced, message.Data());
    }
    return static_cast<HRESULT>(result.value);
}

const char* const kEventNames[] = {"PluginEventNone", "PluginEventTitleLaunch", "PluginEventTitleExit",
                                   "PluginEventSystemUiShown", "PluginEventSystemUiHidden",
                                   "PluginEventShutdown"};
const uint32_t kEventCount = sizeof(kEventNames) / sizeof(kEventNames[0]);
static_assert(kEventCount + 1 == kPlanNotifyAllEvents, "notify:all is every named event and an unknown one");

// Passes every host call on to the printer and, once the plan asks for an audit, reports what
// a conformance check makes of it.
class AuditingSink : public HostEventSink {
public:
    explicit AuditingSink(EventPrinter& printer) : printer_(printer) {}

    void Enable() { enabled_ = true; }
    bool Enabled() const { return enabled_; }

    void OnHostEvent(const HostEvent& event) override {
        if (enabled_) {
            AuditFinding finding = AuditHostCall(event);
            if (finding.level != AuditLevel::None) {
                ReportFinding(finding.level == AuditLevel::Failure, finding.reason);
            }
        }
        printer_.OnHostEvent(event);
    }

    static void ReportFinding(bool failure, const char* reason) {
        LineBuffer line;
        line.Text(failure ? "F " : "W ").Text(reason).Text(" (in ").Text(g_operation).Char(')');
        Report(kReportFinding, line.Data());
    }

private:
    EventPrinter& printer_;
    bool enabled_ = false;
};

class PlanRunner {
public:
    PlanRunner(ModuleHandle module, const char* loadedPath) : module_(module), loadedPath_(loadedPath) {}

    void Run(const RunPlan& plan) {
        for (uint32_t i = 0; i < plan.count; ++i) {
            Step(plan.steps[i]);
        }
    }

private:
    void Step(const PlanStep& step) {
        switch (step.kind) {
        case PlanStepKind::Host:
            offerOs_ = step.offerOs;
            offerConsole_ = step.offerConsole;
            nullHost_ = step.nullHost;
            break;
        case PlanStepKind::Factory: CallFactory(); break;
        case PlanStepKind::Initialize: Initialize(step.anyResult); break;
        case PlanStepKind::Frames:
            for (uint32_t frame = 1; frame <= step.count; ++frame) {
                Frame(frame);
            }
            break;
        case PlanStepKind::NotifyAll:
            for (uint32_t event = 0; event < kEventCount; ++event) {
                Notify("", static_cast<int32_t>(event), "OnNotify");
            }
            Notify("", static_cast<int32_t>(kUnknownEvent), "OnNotify");
            break;
        case PlanStepKind::Notify: Notify("", step.event, "OnNotify"); break;
        case PlanStepKind::Audit: sink_.Enable(); break;
        case PlanStepKind::Unload: Unload(); break;
        case PlanStepKind::Led: ShowLed(step.colour); break;
        }
    }

    IVarnelLoaderPlugin* Plugin() {
        if (plugin_ == nullptr) {
            ReportFailure(kExitSimulatorFailed, "the run plan drives a plug-in before calling the factory");
        }
        return plugin_;
    }

    SimulatedHost& Host() {
        // The host keeps its SMC across OnInitialize calls; a new set of services makes a new host.
        if (host_ == nullptr || hostOffer_ != Offer()) {
            alignas(SimulatedHost) static unsigned char storage[2][sizeof(SimulatedHost)];
            host_ = new (storage[hostIndex_++ % 2]) SimulatedHost(sink_, offerOs_, offerConsole_);
            hostOffer_ = Offer();
        }
        return *host_;
    }

    uint32_t Offer() const { return (offerOs_ ? 1u : 0u) | (offerConsole_ ? 2u : 0u); }

    // Binds the factory the first time it is needed, so that a plan that only loads and unloads
    // the module needs none.
    LoaderPluginFactoryFunction Factory() {
        if (factory_ != nullptr) {
            return factory_;
        }
        void* byOrdinal = GetProcAddress(module_, OrdinalName(kLoaderPluginFactoryOrdinal));
        void* byName = GetProcAddress(module_, kLoaderPluginFactoryName);
        if (byOrdinal == nullptr || byName == nullptr || byOrdinal != byName) {
            ReportFailure(kExitNoFactory,
                          byName == nullptr && byOrdinal == nullptr ? "the module exports no LoaderPluginFactory"
                          : byName == nullptr ? "the module exports ordinal 1 but no LoaderPluginFactory by name"
                          : byOrdinal == nullptr ? "the module exports LoaderPluginFactory but not as ordinal 1"
                                                 : "ordinal 1 of the module is not LoaderPluginFactory");
        }
        LineBuffer line;
        line.Text("varnel-host: LoaderPluginFactory bound as ordinal 1 and by name");
        ReportLine(line);
        factory_ = reinterpret_cast<LoaderPluginFactoryFunction>(byOrdinal);
        return factory_;
    }

    void CallFactory() {
        LoaderPluginFactoryFunction factory = Factory();
        Begin("LoaderPluginFactory");
        CheckedResult result = CallChecked(reinterpret_cast<const void*>(factory), nullptr, nullptr, 0);
        End();
        if (result.stackDelta != 0) {
            LineBuffer message;
            message.Text("LoaderPluginFactory left the stack unbalanced by ").SignedDecimal(result.stackDelta);
            message.Text(" bytes: it does not use the C calling convention (cdecl)");
            ReportFailure(kExitStackUnbalanced, message.Data());
        }
        plugin_ = reinterpret_cast<IVarnelLoaderPlugin*>(static_cast<uintptr_t>(result.value));
        if (plugin_ == nullptr) {
            ReportFailure(kExitFactoryNull, "LoaderPluginFactory returned no plug-in object (null)");
        }
        if (sink_.Enabled()) {
            for (uint32_t i = 0; i < objectCount_; ++i) {
                if (objects_[i] == plugin_) {
                    AuditingSink::ReportFinding(true, "LoaderPluginFactory returned the same object twice");
                }
            }
            if (objectCount_ < kMaxObjects) {
                objects_[objectCount_++] = plugin_;
            }
        }
        LineBuffer line;
        line.Text("LoaderPluginFactory() -> a plug-in object");
        ReportLine(line);
    }

    void Initialize(bool anyResult) {
        IVarnelLoaderPlugin* plugin = Plugin();
        SimulatedHost* host = nullHost_ ? nullptr : &Host();
        args_ = PluginDllArgs{sizeof(PluginDllArgs), 1, loadedPath_};
        const uint32_t arguments[] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                                          static_cast<IVarnelKernelHost*>(host))),
                                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&args_))};
        printer_.Begin("", nullHost_ ? "OnInitialize(null, args)" : "OnInitialize(host, args)", "OnInitialize");
        Begin("OnInitialize");
        HRESULT result = CallOperation(plugin, 0, arguments, 2, "OnInitialize");
        End();
        printer_.End("OnInitialize", result);
        if (result < 0 && !anyResult) {
            LineBuffer message;
            message.Text("OnInitialize failed: ").Result(result);
            ReportFailure(kExitInitializeFailed, message.Data());
        }
    }

    void Simple(const char* prefix, uint32_t slot, const char* name, const char* operation) {
        LineBuffer call;
        call.Text(name).Text("()");
        printer_.Begin(prefix, call.Data(), operation);
        Begin(operation);
        HRESULT result = CallOperation(Plugin(), slot, nullptr, 0, name);
        End();
        printer_.End(name, result);
    }

    void Notify(const char* prefix, int32_t event, const char* operation) {
        LineBuffer call;
        call.Text("OnNotify(");
        if (event >= 0 && static_cast<uint32_t>(event) < kEventCount) {
            call.Text(kEventNames[event]);
        } else {
            call.Text("unknown event ").SignedDecimal(event);
        }
        call.Text(", null)");
        printer_.Begin(prefix, call.Data(), operation);
        Begin(operation);
        const uint32_t arguments[] = {static_cast<uint32_t>(event), 0};
        HRESULT result = CallOperation(Plugin(), 3, arguments, 2, "OnNotify");
        End();
        printer_.End("OnNotify", result);
    }

    void Frame(uint32_t frame) {
        LineBuffer prefix;
        prefix.Text("frame ").Decimal(frame).Text(": ");
        LineBuffer operation;
        if (host_ != nullptr) {
            host_->AdvanceClock(kFrameMilliseconds);
        }
        operation.Text("OnFrameMove (frame ").Decimal(frame).Char(')');
        Simple(prefix.Data(), 1, "OnFrameMove", operation.Data());
        operation.Clear();
        operation.Text("OnRender (frame ").Decimal(frame).Char(')');
        Simple(prefix.Data(), 2, "OnRender", operation.Data());
        operation.Clear();
        operation.Text("OnNotify (frame ").Decimal(frame).Char(')');
        // One notification per frame, going round the events a host sends.
        Notify(prefix.Data(), static_cast<int32_t>(frame % kEventCount), operation.Data());
    }

    void Unload() {
        Begin("FreeLibrary (the module's entry function)");
        Bool freed = FreeLibrary(module_);
        End();
        // A module that is gone has no file name any more.
        char16_t name[8];
        bool gone = freed && GetModuleFileNameW(module_, name, 8) == 0;
        if (sink_.Enabled() && !gone) {
            AuditingSink::ReportFinding(true, freed ? "the module stayed loaded after FreeLibrary" : "FreeLibrary failed");
        }
        g_moduleBase = nullptr;
        plugin_ = nullptr;
        LineBuffer line;
        line.Text(freed ? "FreeLibrary(module) -> unloaded" : "FreeLibrary(module) -> failed");
        ReportLine(line);
    }

    void ShowLed(bool colour) {
        SmcRegisters none;
        const SmcRegisters& smc = host_ != nullptr ? host_->Smc() : none;
        LedView view = DescribeLed(smc.Read(kSmcLedStatesRegister), smc.Read(kSmcLedModeRegister));
        LineBuffer line;
        line.Text("LED mode register 0x07: ").Hex(smc.Read(kSmcLedModeRegister), 2);
        line.Text(smc.WasWritten(kSmcLedModeRegister) ? "" : " (never written)");
        line.Text(", states register 0x08: ").Hex(smc.Read(kSmcLedStatesRegister), 2);
        line.Text(smc.WasWritten(kSmcLedStatesRegister) ? "" : " (never written)");
        ReportLine(line);
        if (view.custom) {
            line.Text("LED phases:");
            for (LedColour phase : view.phases) {
                line.Char(' ');
                if (colour) {
                    static const char* const kBlocks[] = {"\x1b[100m", "\x1b[42m", "\x1b[41m", "\x1b[48;5;208m"};
                    line.Text(kBlocks[static_cast<int>(phase)]).Text("    ").Text("\x1b[0m ");
                }
                line.Text(LedColourName(phase));
            }
            ReportLine(line);
        }
        line.Text("LED: ").Text(view.verdict);
        if (!view.custom) {
            line.Text(", the SMC's own colour");
        }
        Report(kReportInfo, line.Data());
        ReportLine(line);
    }

    static const uint32_t kMaxObjects = 16;
    LoaderPluginFactoryFunction factory_ = nullptr;
    ModuleHandle module_;
    const char* loadedPath_;
    IVarnelLoaderPlugin* plugin_ = nullptr;
    EventPrinter printer_;
    AuditingSink sink_{printer_};
    IVarnelLoaderPlugin* objects_[kMaxObjects] = {};
    uint32_t objectCount_ = 0;
    SimulatedHost* host_ = nullptr;
    uint32_t hostIndex_ = 0;
    uint32_t hostOffer_ = 0;
    bool offerOs_ = true;
    bool offerConsole_ = true;
    bool nullHost_ = false;
    PluginDllArgs args_ = {};
};

bool ParseHandle(const char* text, Handle* handle) {
    uint32_t value = 0;
    if (!ParseWholeNumber(text, 1, 0xFFFFFFFFu, &value)) {
        return false;
    }
    *handle = reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
    return true;
}

}  // namespace

void RunWorker(const CommandLine& arguments) {
    Handle report = nullptr;
    Handle supervisor = nullptr;
    static RunPlan plan;
    const char* path = arguments.At(5);
    if (arguments.Count() != 6 || !ParseHandle(arguments.At(2), &report) ||
        !ParseHandle(arguments.At(3), &supervisor) || !ParseRunPlan(arguments.At(4), &plan)) {
        ExitProcess(kExitSimulatorFailed);  // Started by hand: there is nobody to report to.
    }
    SetReportPipe(report);
    CreateThread(nullptr, 0, WatchSupervisor, supervisor, 0, nullptr);
    SetConsoleCtrlHandler(nullptr, 1);  // Interruptions are the supervisor's to handle.
    AddVectoredExceptionHandler(1, OnFirstChance);
    SetUnhandledExceptionFilter(OnUnhandledFault);

    CheckModuleBeforeLoading(path);
    LineBuffer line;
    line.Text("varnel-host: loading ").Quoted(path);
    ReportLine(line);
    Begin("loading the module (its entry function)");
    ModuleHandle module = LoadLibraryUtf8(path, kLoadWithAlteredSearchPath);
    uint32_t error = GetLastError();
    End();
    if (module == nullptr) {
        LineBuffer message;
        message.Quoted(path).Text(": the Windows loader refused the module (Windows error ").Decimal(error);
        message.Text("), for example its entry function failed");
        ReportFailure(kExitLoadFailed, message.Data());
    }
    PeHeaders headers = {};
    ReadPeHeaders(static_cast<const uint8_t*>(module), 4096, &headers);
    g_moduleBase = static_cast<const uint8_t*>(module);
    g_moduleSize = headers.sizeOfImage;
    static char loadedPath[4 * kMaxPathUnits];
    if (!ModuleFileNameUtf8(module, loadedPath, sizeof(loadedPath))) {
        TextCopy(loadedPath, sizeof(loadedPath), path);
    }

    static PlanRunner runner(module, loadedPath);
    runner.Run(plan);
    Report(kReportDone, nullptr);
    ExitProcess(kExitSuccess);
}

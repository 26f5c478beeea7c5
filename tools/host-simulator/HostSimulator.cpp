// varnel-host: plays the console host's part for any loader plug-in, emulates the SMC's LED and
// shows what the plug-in did.
//
// Usage: varnel-host [--frames N] PLUGIN.dll
#include "CommandLine.h"
#include "ExitStatus.h"
#include "IVarnelLoaderPlugin.h"
#include "LedDisplay.h"
#include "LoaderPluginFactory.h"
#include "PeImage.h"
#include "SimulatedHost.h"
#include "SmcLed.h"
#include "Text.h"
#include "Win32Api.h"

namespace {

const uint32_t kMaxFrames = 100000;
const uint32_t kFrameMilliseconds = 16;
const char kUsage[] = "usage: varnel-host [--frames N] PLUGIN.dll";

Handle g_out = nullptr;
Handle g_err = nullptr;
bool g_terminal = false;

// Where the run is, for naming the operation in which a plug-in faults.
const char* g_operation = "loading the module (its entry function)";
uint32_t g_frame = 0;
const uint8_t* g_moduleBase = nullptr;
uint32_t g_moduleSize = 0;

[[noreturn]] void Fail(ExitStatus status, LineBuffer& message) {
    LineBuffer line;
    line.Text("varnel-host: error: ").Text(message.Data());
    line.WriteLine(g_err);
    ExitProcess(status);
}

[[noreturn]] void Fail(ExitStatus status, const char* message) {
    LineBuffer line;
    line.Text(message);
    Fail(status, line);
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
    default: return "exception";
    }
}

// Called for any fault that nothing else handled: report it with the operation it happened in
// and end the run, instead of leaving it to a crash dialog or a debugger.
long __stdcall OnUnhandledFault(ExceptionPointers* exception) {
    const ExceptionRecord* record = exception->record;
    LineBuffer line;
    line.Text("the plug-in faulted in ").Text(g_operation);
    if (g_frame != 0) {
        line.Text(" (frame ").Decimal(g_frame).Char(')');
    }
    line.Text(": ").Text(ExceptionName(record->code)).Text(" (").Hex(record->code, 8).Text(") at ");
    const uint8_t* address = static_cast<const uint8_t*>(record->address);
    if (g_moduleBase != nullptr && address >= g_moduleBase && address < g_moduleBase + g_moduleSize) {
        line.Text("module+").Hex(static_cast<uint32_t>(address - g_moduleBase), 4);
    } else {
        line.Pointer(address);
    }
    Fail(kExitPluginFault, line);
}

// Prints one line per call of the plug-in into the host, indented under the operation that made it.
class EventPrinter : public HostEventSink {
public:
    // Starts an operation; its heading is printed with the first host call or with its result.
    void Begin(const char* prefix, const char* call) {
        TextCopy(prefix_, sizeof(prefix_), prefix);
        TextCopy(call_, sizeof(call_), call);
        headed_ = false;
    }

    void End(const char* name, HRESULT result) {
        LineBuffer line;
        line.Text(prefix_).Text(headed_ ? name : call_).Text(" -> ").Result(result);
        line.WriteLine(g_out);
    }

    void OnHostEvent(const HostEvent& event) override {
        if (!headed_) {
            LineBuffer heading;
            heading.Text(prefix_).Text(call_).WriteLine(g_out);
            headed_ = true;
        }
        LineBuffer line;
        line.Text("  ");
        switch (event.call) {
        case HostCall::GetInterface:
            line.Text("GetInterface(").Quoted(event.text != nullptr ? event.text : "").Text(") -> ");
            line.Text(event.pointer == nullptr ? "null (no such service)"
                                               : TextEqual(event.text, kVarnelHostOsName) ? kVarnelHostOsName
                                                                                            : kVarnelHostConsoleName);
            break;
        case HostCall::Print:
            line.Text("Print(").Quoted(event.text != nullptr ? event.text : "").Text(")");
            if (event.text == nullptr) {
                line.Text(" with a null text -> ").Result(event.result);
            }
            break;
        case HostCall::GetTickCount:
            line.Text("GetTickCount() -> ").Decimal(event.value);
            break;
        case HostCall::Sleep:
            line.Text("Sleep(").Decimal(event.value).Text(")");
            break;
        case HostCall::AllocateMemory:
            line.Text("AllocateMemory(").Decimal(event.value).Text(") -> ");
            line.Text(event.pointer != nullptr ? "a block" : "null");
            break;
        case HostCall::FreeMemory:
            line.Text(event.pointer != nullptr ? "FreeMemory(a block)" : "FreeMemory(null)");
            break;
        case HostCall::GetKernelVersion:
            line.Text("GetKernelVersion() -> ").Decimal(event.value);
            break;
        case HostCall::ReadSMBusValue:
            line.Text("ReadSMBusValue(device ").Hex(event.device, 2).Text(", register ").Hex(event.reg, 2);
            line.Text(event.word ? ", word) -> " : ", byte) -> ");
            if (event.result == S_OK) {
                line.Hex(event.value, event.word ? 4 : 2).Text(", ");
            }
            line.Result(event.result);
            break;
        case HostCall::SendSMCMessage:
            line.Text("SendSMCMessage(request, reply) -> ").Result(event.result).Text(", not emulated");
            break;
        case HostCall::WriteSMBusValue:
            line.Text("WriteSMBusValue(device ").Hex(event.device, 2).Text(", register ").Hex(event.reg, 2);
            line.Text(event.word ? ", word " : ", byte ").Hex(event.value, event.word ? 4 : 2).Text(") -> ");
            line.Result(event.result);
            if (event.device != kSmcSmbusAddress) {
                line.Text(", no such device");
            }
            break;
        }
        line.WriteLine(g_out);
    }

private:
    char prefix_[32] = {};
    char call_[96] = {};
    bool headed_ = false;
};

bool ParseCount(const char* text, uint32_t* count) {
    uint32_t value = 0;
    if (text == nullptr || *text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9' || value > kMaxFrames) {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    }
    if (value > kMaxFrames) {
        return false;
    }
    *count = value;
    return true;
}

// Refuses, with a clear reason, anything that is not a 32-bit x86 DLL before the loader sees it.
void CheckModuleFile(const char* path) {
    static uint8_t start[4096];
    uint32_t read = 0;
    uint32_t error = ReadFileStart(path, start, sizeof(start), &read);
    LineBuffer message;
    if (error != 0) {
        message.Quoted(path).Text(error == 2 || error == 3 ? ": no such file" : ": cannot be read");
        message.Text(" (Windows error ").Decimal(error).Char(')');
        Fail(kExitCannotOpen, message);
    }
    switch (ClassifyPe(start, read)) {
    case PeKind::NotPe:
        message.Quoted(path).Text(": not a Windows module");
        Fail(kExitNotA32BitDll, message);
    case PeKind::NotI386:
        message.Quoted(path).Text(": not a 32-bit x86 module");
        Fail(kExitNotA32BitDll, message);
    case PeKind::NotDll:
        message.Quoted(path).Text(": a program, not a DLL");
        Fail(kExitNotA32BitDll, message);
    case PeKind::I386Dll:
        break;
    }
}

void ShowLed(const SmcRegisters& smc) {
    LedView view = DescribeLed(smc.Read(kSmcLedStatesRegister), smc.Read(kSmcLedModeRegister));
    LineBuffer line;
    line.Text("LED mode register 0x07: ").Hex(smc.Read(kSmcLedModeRegister), 2);
    line.Text(smc.WasWritten(kSmcLedModeRegister) ? "" : " (never written)");
    line.Text(", states register 0x08: ").Hex(smc.Read(kSmcLedStatesRegister), 2);
    line.Text(smc.WasWritten(kSmcLedStatesRegister) ? "" : " (never written)");
    line.WriteLine(g_out);
    if (view.custom) {
        line.Text("LED phases:");
        for (LedColour colour : view.phases) {
            line.Char(' ');
            if (g_terminal) {
                static const char* const kBlocks[] = {"\x1b[100m", "\x1b[42m", "\x1b[41m", "\x1b[48;5;208m"};
                line.Text(kBlocks[static_cast<int>(colour)]).Text("    ").Text("\x1b[0m ");
            }
            line.Text(LedColourName(colour));
        }
        line.WriteLine(g_out);
    }
    line.Text("LED: ").Text(view.verdict);
    if (!view.custom) {
        line.Text(", the SMC's own colour");
    }
    line.WriteLine(g_out);
}

// Whether to draw the LED in colour: on a console or terminal, unless NO_COLOR is set. Under
// Wine the varnel-host script tells whether its output is a terminal with VARNEL_HOST_COLOUR=1.
bool IsTerminal(Handle handle) {
    char value[2];
    if (GetEnvironmentVariableA("NO_COLOR", value, sizeof(value)) != 0) {
        return false;
    }
    if (GetEnvironmentVariableA("VARNEL_HOST_COLOUR", value, sizeof(value)) == 1 && value[0] == '1') {
        return true;
    }
    uint32_t mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        SetConsoleMode(handle, mode | kEnableVirtualTerminalProcessing);
        return true;
    }
    return GetFileType(handle) == kFileTypeChar;
}

const char* const kEventNames[] = {"PluginEventNone", "PluginEventTitleLaunch", "PluginEventTitleExit",
                                   "PluginEventSystemUiShown", "PluginEventSystemUiHidden",
                                   "PluginEventShutdown"};

void RunFrames(IVarnelLoaderPlugin* plugin, SimulatedHost& host, EventPrinter& printer, uint32_t frames) {
    for (g_frame = 1; g_frame <= frames; ++g_frame) {
        LineBuffer prefixText;
        prefixText.Text("frame ").Decimal(g_frame).Text(": ");
        const char* prefix = prefixText.Data();
        host.AdvanceClock(kFrameMilliseconds);

        g_operation = "OnFrameMove";
        printer.Begin(prefix, "OnFrameMove()");
        printer.End("OnFrameMove", plugin->OnFrameMove());

        g_operation = "OnRender";
        printer.Begin(prefix, "OnRender()");
        printer.End("OnRender", plugin->OnRender());

        // One notification per frame, going round the events a host sends.
        uint32_t event = g_frame % (sizeof(kEventNames) / sizeof(kEventNames[0]));
        LineBuffer call;
        call.Text("OnNotify(").Text(kEventNames[event]).Text(", null)");
        g_operation = "OnNotify";
        printer.Begin(prefix, call.Data());
        printer.End("OnNotify", plugin->OnNotify(static_cast<PluginEvent>(event), nullptr));
    }
    g_frame = 0;
}

[[noreturn]] void Run(const CommandLine& arguments) {
    uint32_t frames = 0;
    const char* path = nullptr;
    for (uint32_t i = 1; i < arguments.Count(); ++i) {
        const char* argument = arguments.At(i);
        if (TextEqual(argument, "--help") || TextEqual(argument, "-h")) {
            LineBuffer line;
            line.Text(kUsage).WriteLine(g_out);
            ExitProcess(kExitSuccess);
        }
        if (TextEqual(argument, "--frames")) {
            if (!ParseCount(arguments.At(++i), &frames)) {
                LineBuffer message;
                message.Text("--frames takes a whole number from 0 to ").Decimal(kMaxFrames).Text("; ").Text(kUsage);
                Fail(kExitUsage, message);
            }
        } else if (argument[0] == '-' && argument[1] != '\0') {
            LineBuffer message;
            message.Text("unknown option ").Quoted(argument).Text("; ").Text(kUsage);
            Fail(kExitUsage, message);
        } else if (path == nullptr) {
            path = argument;
        } else {
            Fail(kExitUsage, kUsage);
        }
    }
    if (path == nullptr || arguments.Truncated()) {
        Fail(kExitUsage, kUsage);
    }

    CheckModuleFile(path);
    LineBuffer line;
    line.Text("varnel-host: loading ").Quoted(path).WriteLine(g_out);
    ModuleHandle module = LoadLibraryA(path);
    if (module == nullptr) {
        LineBuffer message;
        message.Quoted(path).Text(": the Windows loader refused the module (Windows error ");
        message.Decimal(GetLastError()).Text("), for example a DLL it needs is missing or its entry function failed");
        Fail(kExitLoadFailed, message);
    }
    PeHeaders headers = {};
    ReadPeHeaders(static_cast<const uint8_t*>(module), 4096, &headers);
    g_moduleBase = static_cast<const uint8_t*>(module);
    g_moduleSize = headers.sizeOfImage;

    void* byOrdinal = GetProcAddress(module, OrdinalName(kLoaderPluginFactoryOrdinal));
    void* byName = GetProcAddress(module, kLoaderPluginFactoryName);
    if (byOrdinal == nullptr || byName == nullptr || byOrdinal != byName) {
        Fail(kExitNoFactory, byName == nullptr && byOrdinal == nullptr
                                 ? "the module exports no LoaderPluginFactory"
                             : byName == nullptr ? "the module exports ordinal 1 but no LoaderPluginFactory by name"
                             : byOrdinal == nullptr ? "the module exports LoaderPluginFactory but not as ordinal 1"
                                                    : "ordinal 1 of the module is not LoaderPluginFactory");
    }
    line.Text("varnel-host: LoaderPluginFactory bound as ordinal 1 and by name").WriteLine(g_out);

    EventPrinter printer;
    SimulatedHost host(printer, true, true);
    g_operation = "LoaderPluginFactory";
    IVarnelLoaderPlugin* plugin = reinterpret_cast<LoaderPluginFactoryFunction>(byOrdinal)();
    if (plugin == nullptr) {
        Fail(kExitFactoryNull, "LoaderPluginFactory returned no plug-in object (null)");
    }
    line.Text("LoaderPluginFactory() -> a plug-in object").WriteLine(g_out);

    static const char kModuleName[] = "VarnelLoaderPlugin.dll";
    PluginDllArgs args = {sizeof(PluginDllArgs), 1, kModuleName};
    g_operation = "OnInitialize";
    printer.Begin("", "OnInitialize(host, args)");
    HRESULT initialized = plugin->OnInitialize(&host, &args);
    printer.End("OnInitialize", initialized);
    if (initialized < 0) {
        LineBuffer message;
        message.Text("OnInitialize failed: ").Result(initialized);
        Fail(kExitInitializeFailed, message);
    }

    RunFrames(plugin, host, printer, frames);
    ShowLed(host.Smc());
    ExitProcess(kExitSuccess);
}

}  // namespace

extern "C" __declspec(noreturn) void __stdcall ProgramEntry() {
    SetErrorMode(kSemFailCriticalErrors | kSemNoGpFaultErrorBox | kSemNoOpenFileErrorBox);
    SetUnhandledExceptionFilter(OnUnhandledFault);
    g_out = GetStdHandle(kStdOutputHandle);
    g_err = GetStdHandle(kStdErrorHandle);
    g_terminal = IsTerminal(g_out);
    static CommandLine arguments(GetCommandLineA());
    Run(arguments);
}

#include "Supervisor.h"

#include "CheckCase.h"
#include "ExitStatus.h"
#include "Files.h"
#include "RunPlan.h"
#include "Text.h"
#include "Utf.h"
#include "Win32Api.h"
#include "WorkerProtocol.h"

namespace {

const uint32_t kDefaultTimeoutSeconds = 10;
const uint32_t kMaxTimeoutSeconds = 86400;
const uint32_t kPollMilliseconds = 5;
const uint32_t kWorkerStepSeconds = 60;  // The longest the worker's own steps may take.
const uint32_t kCommandLineBytes = 16384;

const char kUsage[] = "usage: varnel-host [--frames N] [--timeout SECONDS] PLUGIN.dll (--help for more)";
const char* const kHelp[] = {
    "usage: varnel-host [--frames N] [--timeout SECONDS] PLUGIN.dll",
    "       varnel-host --check [--timeout SECONDS] [--json FILE] PLUGIN.dll",
    "",
    "Loads a loader plug-in DLL, plays the console host's part, emulates the SMC's LED and shows",
    "what the plug-in did: one line per host call, each result, and the LED at the end. The",
    "plug-in runs in a worker process of its own, so nothing it does can decide the result.",
    "",
    "options:",
    "  --frames N         after OnInitialize, N frames of OnFrameMove, OnRender and OnNotify",
    "                     (0 to 100000; default 0)",
    "  --timeout SECONDS  the longest one plug-in operation may take (1 to 86400; default 10)",
    "  --help, -h         this text",
    "",
    "varnel-host --check [--timeout SECONDS] [--json FILE] PLUGIN.dll runs the conformance check:",
    "one line per check (PASS, WARN or FAIL with the reason), then \"N passed, N failed\"; exit",
    "status 0 when nothing failed, 1 when a check failed, 2 and 3 as below. --json FILE writes the",
    "results as JSON too. The checks and their ids are listed in the README.",
    "",
    "exit status:",
    "   0  the plug-in was loaded, initialised and driven to the end",
    "   2  wrong command line",
    "   3  the file does not exist or cannot be read",
    "   4  the file is not a 32-bit x86 Windows DLL (a text file, a program, a 64-bit DLL)",
    "   5  Windows would refuse the module: damaged (a section past the end of the file), a DLL",
    "      or function it imports is missing, or its entry function failed",
    "   6  no LoaderPluginFactory both by name and as ordinal 1, or the two differ",
    "   7  the factory returned null",
    "   8  OnInitialize returned a failure code",
    "   9  the plug-in faulted in one of its operations, or handed the host a bad pointer",
    "  10  a C++ exception escaped one of its operations",
    "  11  the plug-in ended the process itself (ExitProcess, abort, a runtime's terminate)",
    "  12  an operation left the stack unbalanced (the wrong calling convention)",
    "  13  an operation did not return within --timeout seconds",
    "  14  interrupted on Windows (Ctrl+C, Ctrl+Break, the console closed)",
    "  15  the simulator could not start its worker process",
    "the varnel-host script adds:",
    "  20  the simulator is not built yet (run make)",
    "  21  Wine is missing",
    "  22  the Wine prefix belongs to another user or cannot be created",
    "  128 + N  stopped by signal N (SIGHUP 129, SIGINT 130, SIGTERM 143)",
    "",
    "Every error is one line on standard error that starts with \"varnel-host: error:\".",
};

Handle g_out = nullptr;
Handle g_err = nullptr;
Handle g_worker = nullptr;
// The run check this run is (--check-case), or null for a normal run.
const CheckCase* g_check = nullptr;
CheckRecord g_record;

// A check's verdict goes to standard output.
class OutputSink : public LineSink {
public:
    void Line(const char* text) override {
        LineBuffer line;
        line.Text(text).WriteLine(g_out);
    }
};

void PrintVerdict(unsigned status, const char* message) {
    OutputSink sink;
    g_record.Verdict(sink, *g_check, status, message);
}

[[noreturn]] void Fail(ExitStatus status, const char* message) {
    if (g_worker != nullptr) {
        TerminateProcess(g_worker, status);
    }
    // The simulator's own failures are no verdict on the plug-in: a check of them has not finished.
    if (g_check != nullptr && status != kExitUsage && status != kExitSimulatorFailed && status != kExitInterrupted) {
        PrintVerdict(status, message);
        ExitProcess(kExitSuccess);
    }
    LineBuffer line;
    line.Text("varnel-host: error: ").Text(message);
    line.WriteLine(g_err);
    ExitProcess(status);
}

Bool __stdcall OnInterrupt(uint32_t) {
    Fail(kExitInterrupted, "interrupted; the plug-in's worker process was stopped");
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
        SetConsoleOutputCP(kCodePageUtf8);  // The lines are UTF-8.
        return true;
    }
    return GetFileType(handle) == kFileTypeChar;
}

// What the worker has reported so far.
struct RunState {
    char operation[128] = "starting the worker";
    bool operationOpen = false;
    uint32_t operationStart = 0;
    uint32_t lastReport = 0;
    bool done = false;
    uint32_t ends = 0;          // Plug-in operations the worker reported as ended.
    uint32_t plannedEnds = 0;   // How many the plan has (PlannedOperations).
    bool failed = false;
    uint32_t failureStatus = 0;
    char failure[1024] = {};
    bool exceptionSeen = false;
    uint32_t exceptionCode = 0;
    char exception[256] = {};  // "access violation (0xC0000005) at module+0x1234"
};

uint32_t ParseHex(const char* text, const char** end) {
    uint32_t value = 0;
    for (;; ++text) {
        char c = *text;
        uint32_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
        if (digit == 16) {
            break;
        }
        value = value * 16 + digit;
    }
    *end = text;
    return value;
}

void OnReport(RunState& state, char* report) {
    char tag = report[0];
    const char* text = report[0] != '\0' && report[1] == ' ' ? report + 2 : "";
    state.lastReport = GetTickCount();
    switch (tag) {
    case kReportLine:
        if (g_check == nullptr) {
            LineBuffer line;
            line.Text(text).WriteLine(g_out);
        }
        break;
    case kReportFinding:
        g_record.AddFinding(text);
        break;
    case kReportInfo:
        g_record.AddInfo(text);
        break;
    case kReportBegin:
        TextCopy(state.operation, sizeof(state.operation), text);
        state.operationOpen = true;
        state.operationStart = state.lastReport;
        state.exceptionSeen = false;
        break;
    case kReportEnd: {
        uint32_t microseconds = 0;
        for (const char* digit = text; *digit >= '0' && *digit <= '9'; ++digit) {
            microseconds = microseconds * 10 + static_cast<uint32_t>(*digit - '0');
        }
        g_record.AddTiming(state.operation, microseconds);
        ++state.ends;
        state.operationOpen = false;
        state.exceptionSeen = false;
        break;
    }
    case kReportException: {
        const char* rest = text;
        uint32_t code = ParseHex(text + 2, &rest);  // "0x" and the code.
        if (!state.exceptionSeen || state.exceptionCode != code) {
            state.exceptionSeen = true;
            state.exceptionCode = code;
            TextCopy(state.exception, sizeof(state.exception), *rest == ' ' ? rest + 1 : rest);
        }
        break;
    }
    case kReportFailure: {
        uint32_t status = 0;
        for (; *text >= '0' && *text <= '9'; ++text) {
            status = status * 10 + static_cast<uint32_t>(*text - '0');
        }
        state.failed = true;
        state.failureStatus = IsWorkerStatus(status) ? status : kExitSimulatorFailed;
        TextCopy(state.failure, sizeof(state.failure), *text == ' ' ? text + 1 : text);
        break;
    }
    case kReportDone:
        state.done = true;
        break;
    default:
        break;
    }
}

// Lines arriving on a pipe, split as they come.
struct PipeReader {
    Handle pipe;
    char line[4096];
    uint32_t length;
    bool closed;
};

// Reads what is there without waiting; calls onLine for each whole line. Returns whether it read.
template <typename OnLine>
bool Drain(PipeReader& reader, OnLine onLine) {
    if (reader.closed) {
        return false;
    }
    uint32_t available = 0;
    if (!PeekNamedPipe(reader.pipe, nullptr, 0, nullptr, &available, nullptr)) {
        reader.closed = true;  // Every writer has gone.
        return false;
    }
    if (available == 0) {
        return false;
    }
    static char chunk[4096];
    uint32_t read = 0;
    if (!ReadFile(reader.pipe, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &read, nullptr)) {
        reader.closed = true;
        return false;
    }
    for (uint32_t i = 0; i < read; ++i) {
        if (chunk[i] == '\n' || reader.length + 1 == sizeof(reader.line)) {
            if (chunk[i] == '\n' && reader.length > 0 && reader.line[reader.length - 1] == '\r') {
                --reader.length;  // A Windows line ending.
            }
            reader.line[reader.length] = '\0';
            onLine(reader.line);
            reader.length = 0;
            if (chunk[i] == '\n') {
                continue;
            }
        }
        reader.line[reader.length++] = chunk[i];
    }
    return read > 0;
}

// What a process's exit code says: an exception code by name, or the number.
void DescribeExitCode(uint32_t code, LineBuffer& line) {
    line.Text("exit code ");
    if (code >= 0xC0000000u) {
        line.Hex(code, 8);
    } else {
        line.Decimal(code);
    }
}

// The verdict on a worker that has ended: from what it reported, never from its exit code alone.
[[noreturn]] void Conclude(const RunState& state, uint32_t exitCode) {
    LineBuffer message;
    if (state.failed) {
        Fail(static_cast<ExitStatus>(state.failureStatus), state.failure);
    }
    if (state.done && state.ends != state.plannedEnds) {
        // Only a worker that carried out every operation of the plan is done; anything else
        // that says so did not come from the worker's own run.
        message.Text("the worker said it was done after ").Decimal(state.ends).Text(" of the plan's ");
        message.Decimal(state.plannedEnds).Text(" operations (last: ").Text(state.operation).Text("); the run did not finish");
        Fail(kExitEndedEarly, message.Data());
    }
    if (state.done && exitCode == kExitSuccess) {
        if (g_check != nullptr) {
            PrintVerdict(kExitSuccess, nullptr);
        }
        ExitProcess(kExitSuccess);
    }
    if (state.done) {
        message.Text("the worker ended with ");
        DescribeExitCode(exitCode, message);
        message.Text(" after the run; something the plug-in started ended it");
        Fail(kExitEndedEarly, message.Data());
    }
    if (state.operationOpen && state.exceptionSeen) {
        bool cpp = state.exceptionCode == kCppExceptionCode;
        message.Text(cpp ? "a C++ exception escaped " : "the plug-in faulted in ").Text(state.operation);
        message.Text(": ").Text(state.exception).Text("; the plug-in had replaced the host's unhandled-exception ");
        message.Text("filter, and the process ended (");
        DescribeExitCode(exitCode, message);
        message.Char(')');
        Fail(cpp ? kExitCppException : kExitPluginFault, message.Data());
    }
    if (state.operationOpen && exitCode >= 0xC0000000u) {
        // Ended by a fault before it could be reported, such as a stack overflow.
        message.Text("the plug-in faulted in ").Text(state.operation).Text(": the process ended with ");
        DescribeExitCode(exitCode, message);
        Fail(kExitPluginFault, message.Data());
    }
    if (state.operationOpen) {
        message.Text("the plug-in ended the process during ").Text(state.operation).Text(" (");
        DescribeExitCode(exitCode, message);
        message.Text("), as ExitProcess, abort or a runtime's terminate do; the run did not finish");
        Fail(kExitEndedEarly, message.Data());
    }
    message.Text("the worker ended with ");
    DescribeExitCode(exitCode, message);
    message.Text(" after ").Text(state.operation).Text(", before the run was over");
    Fail(kExitEndedEarly, message.Data());
}

// Creates a pipe whose write end the worker inherits.
void MakePipe(Handle* read, Handle* write) {
    SecurityAttributes inherit = {sizeof(SecurityAttributes), nullptr, 1};
    if (!CreatePipe(read, write, &inherit, 0)) {
        Fail(kExitSimulatorFailed, "cannot create a pipe to the worker process");
    }
    SetHandleInformation(*read, kHandleFlagInherit, 0);
}

bool AppendNumber(char* line, uint32_t* length, uintptr_t value) {
    LineBuffer number;
    number.Decimal(static_cast<uint32_t>(value));
    return AppendArgument(line, kCommandLineBytes, length, number.Data());
}

// Starts the worker in a job that ends it when this process ends.
void StartWorker(const char* plan, const char* path, Handle report, Handle output) {
    static char16_t program[kMaxPathUnits];
    static char programUtf8[4 * kMaxPathUnits];
    uint32_t units = GetModuleFileNameW(nullptr, program, kMaxPathUnits);
    if (units == 0 || units >= kMaxPathUnits) {
        Fail(kExitSimulatorFailed, "cannot find the simulator's own program file");
    }
    program[units] = 0;
    Utf16ToUtf8(program, programUtf8, sizeof(programUtf8));

    Handle self = nullptr;
    // The worker may only wait for this process to end: a plug-in that finds the handle can do
    // nothing else with it, such as end the supervisor before it gives its verdict.
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, kSynchronize, 1, 0);
    static char line[kCommandLineBytes];
    uint32_t length = 0;
    bool fits = AppendArgument(line, sizeof(line), &length, programUtf8) &&
                AppendArgument(line, sizeof(line), &length, kWorkerOption) &&
                AppendNumber(line, &length, reinterpret_cast<uintptr_t>(report)) &&
                AppendNumber(line, &length, reinterpret_cast<uintptr_t>(self)) &&
                AppendArgument(line, sizeof(line), &length, plan) &&
                AppendArgument(line, sizeof(line), &length, path);
    static char16_t wideLine[kCommandLineBytes];
    if (!fits || Utf8ToUtf16(line, wideLine, kCommandLineBytes) < 0) {
        Fail(kExitUsage, "the path is too long");
    }

    SecurityAttributes inherit = {sizeof(SecurityAttributes), nullptr, 1};
    Handle input = CreateFileW(u"NUL", kGenericRead, kFileShareRead | kFileShareWrite, &inherit, kOpenExisting, 0,
                               nullptr);
    StartupInfoW startup = {};
    startup.size = sizeof(startup);
    startup.flags = kStartfUseStdHandles;
    startup.input = input;
    startup.output = output;
    startup.error = output;
    ProcessInformation process = {};
    if (!CreateProcessW(program, wideLine, nullptr, nullptr, 1, kCreateSuspended | kCreateNewProcessGroup, nullptr,
                        nullptr, &startup, &process)) {
        LineBuffer message;
        message.Text("cannot start the worker process (Windows error ").Decimal(GetLastError()).Char(')');
        Fail(kExitSimulatorFailed, message.Data());
    }
    g_worker = process.process;
    Handle job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JobExtendedLimits limits = {};
        limits.limitFlags = kJobObjectLimitKillOnJobClose;
        SetInformationJobObject(job, kJobObjectExtendedLimitInformation, &limits, sizeof(limits));
        AssignProcessToJobObject(job, process.process);  // The job handle stays open until the end.
    }
    ResumeThread(process.thread);
    CloseHandle(process.thread);
    if (input != kInvalidHandle) {
        CloseHandle(input);
    }
}

[[noreturn]] void Supervise(uint32_t timeoutSeconds, uint32_t plannedEnds, PipeReader& reports, PipeReader& output) {
    static RunState state;
    state.plannedEnds = plannedEnds;
    state.lastReport = GetTickCount();
    auto onReport = [](char* report) { OnReport(state, report); };
    auto onOutput = [](char* text) {
        // What the plug-in (or a runtime it brought) wrote to the worker's own standard handles;
        // a check's output is its verdict alone.
        if (g_check != nullptr) {
            return;
        }
        LineBuffer line;
        line.Text("varnel-host: the plug-in wrote outside the host console: ").Quoted(text).WriteLine(g_out);
    };
    for (;;) {
        bool busy = Drain(reports, onReport);
        busy = Drain(output, onOutput) || busy;
        if (state.failed && !busy) {
            break;  // The worker ends itself after a failure; its report is what counts.
        }
        if (!busy && reports.closed) {
            break;
        }
        uint32_t now = GetTickCount();
        // The limit is the plug-in's while one of its operations runs; the worker's own steps
        // (starting under Wine, checking the file, showing the LED) get a generous one of theirs.
        uint32_t since = state.operationOpen ? state.operationStart : state.lastReport;
        uint32_t limitSeconds = state.operationOpen ? timeoutSeconds : kWorkerStepSeconds;
        if (now - since > limitSeconds * 1000) {
            LineBuffer message;
            if (state.operationOpen) {
                message.Text(state.operation).Text(" did not return within ").Decimal(timeoutSeconds);
                message.Text(" s (--timeout); the worker was stopped");
            } else {
                message.Text("the worker made no progress after ").Text(state.operation).Text(" within ");
                message.Decimal(limitSeconds).Text(" s; the worker was stopped");
            }
            Fail(kExitTimedOut, message.Data());
        }
        if (!busy && WaitForSingleObject(g_worker, kPollMilliseconds) == kWaitObject0) {
            // The worker is gone (a process it started may still hold the pipes): take what is left.
            while (Drain(reports, onReport)) {
            }
            break;
        }
    }
    // Every report is in; wait for the worker to be gone before judging its exit.
    if (WaitForSingleObject(g_worker, timeoutSeconds * 1000) == kWaitTimeout) {
        LineBuffer message;
        message.Text("the worker did not end within ").Decimal(timeoutSeconds);
        message.Text(" seconds (--timeout) after ").Text(state.operation);
        message.Text("; the module's entry function, called as the process ends, may hang");
        Fail(kExitTimedOut, message.Data());
    }
    while (Drain(output, onOutput)) {
    }
    uint32_t exitCode = 0;
    GetExitCodeProcess(g_worker, &exitCode);
    Conclude(state, exitCode);
}

}  // namespace

void RunSupervisor(const CommandLine& arguments) {
    g_out = GetStdHandle(kStdOutputHandle);
    g_err = GetStdHandle(kStdErrorHandle);
    uint32_t frames = 0;
    uint32_t timeout = kDefaultTimeoutSeconds;
    const char* path = nullptr;
    const CheckCase* check = nullptr;
    bool optionsEnded = false;
    for (uint32_t i = 1; i < arguments.Count(); ++i) {
        const char* argument = arguments.At(i);
        LineBuffer message;
        if (!optionsEnded && (TextEqual(argument, "--help") || TextEqual(argument, "-h"))) {
            for (const char* text : kHelp) {
                LineBuffer line;
                line.Text(text).WriteLine(g_out);
            }
            ExitProcess(kExitSuccess);
        }
        if (!optionsEnded && TextEqual(argument, "--frames")) {
            if (!ParseWholeNumber(arguments.At(++i), 0, RunPlan::kMaxFrames, &frames)) {
                message.Text("--frames takes a whole number from 0 to ").Decimal(RunPlan::kMaxFrames);
                message.Text("; ").Text(kUsage);
                Fail(kExitUsage, message.Data());
            }
        } else if (!optionsEnded && TextEqual(argument, "--timeout")) {
            if (!ParseWholeNumber(arguments.At(++i), 1, kMaxTimeoutSeconds, &timeout)) {
                message.Text("--timeout takes a whole number of seconds from 1 to ").Decimal(kMaxTimeoutSeconds);
                message.Text("; ").Text(kUsage);
                Fail(kExitUsage, message.Data());
            }
        } else if (!optionsEnded && TextEqual(argument, "--check-case")) {
            // One run check of `varnel-host --check` (CheckCase.h), for the native checker.
            check = FindCheckCase(arguments.At(++i) != nullptr ? arguments.At(i) : "");
            if (check == nullptr) {
                message.Text("--check-case takes the id of a run check; ").Text(kUsage);
                Fail(kExitUsage, message.Data());
            }
        } else if (!optionsEnded && TextEqual(argument, "--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            message.Text("unknown option ").Quoted(argument).Text("; ").Text(kUsage);
            Fail(kExitUsage, message.Data());
        } else if (path == nullptr) {
            path = argument;
        } else {
            Fail(kExitUsage, kUsage);
        }
    }
    if (path == nullptr || arguments.Truncated()) {
        Fail(kExitUsage, kUsage);
    }

    LineBuffer plan;
    g_check = check;
    if (check != nullptr) {
        plan.Text(check->plan);
    } else {
        plan.Text("factory;init;frames:").Decimal(frames).Text(IsTerminal(g_out) ? ";led:colour" : ";led");
    }
    static RunPlan runPlan;
    if (!ParseRunPlan(plan.Data(), &runPlan)) {
        Fail(kExitSimulatorFailed, "the simulator made a run plan it cannot carry out");
    }
    uint32_t plannedEnds = PlannedOperations(runPlan);
    static PipeReader reports = {};
    static PipeReader output = {};
    Handle reportWrite = nullptr;
    Handle outputWrite = nullptr;
    MakePipe(&reports.pipe, &reportWrite);
    MakePipe(&output.pipe, &outputWrite);
    SetConsoleCtrlHandler(OnInterrupt, 1);
    // The worker gets the pipes and nothing else of this process's: not its standard handles,
    // through which a plug-in could write past the report.
    SetHandleInformation(g_out, kHandleFlagInherit, 0);
    SetHandleInformation(g_err, kHandleFlagInherit, 0);
    StartWorker(plan.Data(), path, reportWrite, outputWrite);
    // Only the worker holds the write ends now, so the pipes close when it ends.
    CloseHandle(reportWrite);
    CloseHandle(outputWrite);
    Supervise(timeout, plannedEnds, reports, output);
}

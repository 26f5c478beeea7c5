#include "Supervisor.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CheckRecord.h"
#include "CheckerOutput.h"
#include "CheckTable.h"
#include "ExitStatus.h"
#include "Format.h"
#include "PlanDriver.h"
#include "ReportRing.h"
#include "RunLines.h"
#include "RunPlan.h"
#include "SeriesCase.h"
#include "WideText.h"
#include "WireCodec.h"
#include "WorkerLaunch.h"
#include "WorkerStreams.h"
#include "WorkerProtocol.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

// How often the supervisor looks at what no event tells it of: a worker's stray output, a worker
// past the most a wait can watch, and the time limits.
const DWORD kLookMilliseconds = 50;
const char kEndLine[] = "varnel-host-supervisor-ended";  // The varnel-host front end looks for it.
const uint32_t kWorkerStartSeconds = 60;  // The longest a worker may take to start (Wine may be cold).
const size_t kNoSeries = static_cast<size_t>(-1);

HANDLE g_out = GetStdHandle(STD_OUTPUT_HANDLE);
HANDLE g_err = GetStdHandle(STD_ERROR_HANDLE);
// --transcripts DIR: where each run check's event lines go, as DIR\<id>.txt; empty for none.
std::wstring g_transcripts;
bool g_quiet = false;  // --quiet: a run shows its LED lines and its errors only

void WriteLine(HANDLE handle, const std::string& text) {
    std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// What a process's exit code says: an exception code in hex, or the number.
std::string ExitCodeText(DWORD code) {
    return "exit code " + (code >= 0xC0000000u ? Hex(code, 8) : std::to_string(code));
}

// One worker and what it has reported so far: a normal run, one run check, or one run of a check
// that makes a series of them (the fuzzer, os-error-each).
struct Run {
    const checktable::CheckDefinition* check = nullptr;  // Null for a normal run.
    size_t series = kNoSeries;  // The series that started it (g_series), which judges it.
    size_t ticket = 0;  // Which of its runs this is (SeriesDriver).
    uint32_t failableCalls = 0;  // Calls that can fail that the worker's host answered.
    std::string transcript;  // A check's event lines, for --transcripts.
    std::string plan;
    std::string planRecord;  // The plan as the worker takes it (tools/wire), without its line end.
    uint32_t plannedEnds = 0;  // How many operations the plan has (PlannedOperations).
    HANDLE process = nullptr;
    bool exited = false;  // A wait saw the worker's process end.
    ReportRing* ring = nullptr;  // The worker's reports (ReportRing.h), mapped until the verdict.
    bool reportsClosed = false;  // The ring is no longer read (DrainRing).
    wire::RecordReader records;
    std::string damaged;  // Why the worker's records cannot be read on, or empty.
    LineReader output;

    std::string operation = "starting the worker";
    bool operationOpen = false;
    DWORD operationStart = 0;
    DWORD lastReport = 0;
    bool done = false;
    uint32_t ends = 0;  // Plug-in operations the worker reported as ended.
    uint32_t skipped = 0;  // Planned operations left out after a failure finding.
    bool failed = false;
    unsigned failureStatus = 0;
    std::string failure;
    bool exceptionSeen = false;
    uint32_t exceptionCode = 0;
    std::string exception;  // "access violation (0xC0000005) at module+0x1234"
    bool attachOpen = false;  // A thread the plug-in started is in the loader's thread attach:
    DWORD attachStart = 0;  // since when, and
    std::string attach;  // "the module's entry function (DLL_THREAD_ATTACH, for a thread ...)".
    std::string processEndedBy;  // "a thread the plug-in started in OnInitialize" that ended the process
    CheckRecord record;

    bool reading = true;  // Reports may still come; then the worker's end is awaited.
    DWORD exitWaitStart = 0;
    bool finished = false;  // The verdict is in: status and message.
    unsigned status = kExitSuccess;
    std::string message;
};

std::vector<std::unique_ptr<Run>> g_runs;
uint32_t g_timeoutSeconds = 0;  // --timeout, which each worker is given for the host's Sleep

// Ends the supervisor with its verdict, its exit status. Asked by VARNEL_HOST_END_LINE=1 (the
// varnel-host front end asks), it first writes a last line of its own on standard error, which no
// worker can reach, saying that it ended itself: an exit status without that line (a plug-in that
// ended this process from outside) is no verdict.
[[noreturn]] void EndSupervisor(unsigned status) {
    char value[2];
    if (GetEnvironmentVariableA("VARNEL_HOST_END_LINE", value, sizeof(value)) == 1 && value[0] == '1') {
        WriteLine(g_err, kEndLine);
    }
    ExitProcess(status);
}

void Conclude(Run& run, unsigned status, const std::string& message) {
    if (run.process != nullptr && status != kExitSuccess) {
        TerminateProcess(run.process, status);
    }
    if (run.ring != nullptr) {
        UnmapViewOfFile(run.ring);
        run.ring = nullptr;
    }
    run.finished = true;
    run.status = status;
    run.message = message;
}

// A failure of the simulator itself or of the command line: no verdict on the plug-in, so a
// check of it has not finished.
[[noreturn]] void Fail(ExitStatus status, const std::string& message) {
    for (const std::unique_ptr<Run>& run : g_runs) {
        if (run->process != nullptr) {
            TerminateProcess(run->process, status);
        }
    }
    WriteLine(g_err, "varnel-host: error: " + message);
    EndSupervisor(status);
}

BOOL WINAPI OnInterrupt(DWORD) { Fail(kExitInterrupted, "interrupted; the plug-in's worker process was stopped"); }

// Whether to draw the LED in colour: on a console or terminal, unless NO_COLOR is set. Under
// Wine the varnel-host front end tells whether its output is a terminal with VARNEL_HOST_COLOUR=1.
bool IsTerminal(HANDLE handle) {
    char value[2];
    if (GetEnvironmentVariableA("NO_COLOR", value, sizeof(value)) != 0) {
        return false;
    }
    if (GetEnvironmentVariableA("VARNEL_HOST_COLOUR", value, sizeof(value)) == 1 && value[0] == '1') {
        return true;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        SetConsoleOutputCP(CP_UTF8);  // The lines are UTF-8.
        return true;
    }
    return GetFileType(handle) == FILE_TYPE_CHAR;
}

void OnEvent(Run& run, const wire::RunEvent& event) {
    const std::string& text = event.text;
    switch (event.kind) {
        case wire::EventKind::Line:
            if (run.check == nullptr && (!g_quiet || IsLedLine(text))) {
                WriteLine(g_out, text);
            } else if (!g_transcripts.empty()) {
                run.transcript += text + "\n";
            }
            break;
        case wire::EventKind::Finding: run.record.AddFinding(event.number != 0, text); break;
        case wire::EventKind::Info: run.record.AddInfo(text); break;
        case wire::EventKind::Figure: run.record.AddFigure(text, event.number); break;
        case wire::EventKind::FailableCalls: run.failableCalls = static_cast<uint32_t>(event.number); break;
        case wire::EventKind::Begin:
            run.operation = text;
            run.operationOpen = true;
            run.operationStart = run.lastReport;
            run.exceptionSeen = false;
            break;
        case wire::EventKind::End:
            run.record.AddTiming(run.operation, static_cast<uint32_t>(std::min<uint64_t>(event.number, UINT32_MAX)));
            ++run.ends;
            run.operationOpen = false;
            run.exceptionSeen = false;
            break;
        case wire::EventKind::Exception: {
            const uint32_t code = static_cast<uint32_t>(event.number);
            if (!run.exceptionSeen || run.exceptionCode != code) {
                run.exceptionSeen = true;
                run.exceptionCode = code;
                run.exception = text;
            }
            break;
        }
        case wire::EventKind::Skipped:
            // Only a run that has already failed may leave operations out: skipping cannot make one pass.
            if (run.record.HasFailure()) {
                run.skipped += static_cast<uint32_t>(std::min<uint64_t>(event.number, UINT32_MAX));
            }
            break;
        case wire::EventKind::ProcessEnd: run.processEndedBy = text; break;
        case wire::EventKind::ThreadAttach:
            if (!run.attachOpen) {
                run.attachOpen = true;
                run.attachStart = run.lastReport;
                run.attach = text;
            }
            break;
        case wire::EventKind::ThreadAttached: run.attachOpen = false; break;
    }
}

// A record of the worker's: its events, then its end (the run failed, or every step was done).
void OnRecord(Run& run, const wire::Record& record) {
    run.lastReport = GetTickCount();
    if (record.kind != wire::RecordKind::Run) {
        run.reportsClosed = true;  // Not the worker's: nothing more of it is read.
        run.damaged = "a record that is not a run's";
        return;
    }
    for (const wire::RunEvent& event : record.run.events) {
        OnEvent(run, event);
    }
    if (!record.run.ended) {
        return;
    }
    if (record.run.end.status == kExitSuccess) {
        run.done = true;
        return;
    }
    run.failed = true;
    run.failureStatus = IsWorkerStatus(record.run.end.status) ? record.run.end.status : kExitSimulatorFailed;
    run.failure = record.run.end.message;
}

// Whether the worker's records were damaged (a plug-in wrote over them): then whatever it reported
// after the damage is lost, and the run did not finish.
bool Damaged(Run& run) {
    if (run.damaged.empty() && run.records.Broken()) {
        run.damaged = run.records.Why();
    }
    if (run.damaged.empty()) {
        return false;
    }
    Conclude(
        run, kExitEndedEarly,
        "the worker's reports were damaged (" + run.damaged + "), after " + run.operation + "; the run did not finish");
    return true;
}

// The verdict on a worker that has ended: from what it reported, never from its exit code alone.
void ConcludeEnded(Run& run, DWORD exitCode) {
    if (Damaged(run)) {
        return;
    }
    if (run.failed) {
        return Conclude(run, run.failureStatus, run.failure);
    }
    if (!run.processEndedBy.empty()) {
        // Not the operation that happened to be running on the host's thread.
        return Conclude(run, kExitEndedEarly,
                        run.processEndedBy + " ended the process (" + ExitCodeText(exitCode) +
                            "), as ExitProcess, abort or a runtime's terminate do; the run did "
                            "not finish");
    }
    if (run.done && run.ends + run.skipped != run.plannedEnds) {
        // Only a worker that carried out every operation of the plan is done; anything else
        // that says so did not come from the worker's own run.
        return Conclude(run, kExitEndedEarly,
                        "the worker said it was done after " + std::to_string(run.ends) + " of the plan's " +
                            std::to_string(run.plannedEnds) + " operations (last: " + run.operation +
                            "); the run did not finish");
    }
    if (run.done && exitCode == kExitSuccess) {
        return Conclude(run, kExitSuccess, "");
    }
    if (run.done) {
        return Conclude(run, kExitEndedEarly,
                        "the worker ended with " + ExitCodeText(exitCode) +
                            " after the run; something the plug-in started ended it");
    }
    if (run.operationOpen && run.exceptionSeen) {
        bool cpp = run.exceptionCode == kCppExceptionCode;
        return Conclude(
            run, cpp ? kExitCppException : kExitPluginFault,
            (cpp ? "a C++ exception escaped " : "the plug-in faulted in ") + run.operation + ": " + run.exception +
                "; the plug-in had replaced the host's unhandled-exception filter, and the process ended (" +
                ExitCodeText(exitCode) + ")");
    }
    if (run.operationOpen && exitCode >= 0xC0000000u) {
        // Ended by a fault before it could be reported, such as a stack overflow.
        return Conclude(
            run, kExitPluginFault,
            "the plug-in faulted in " + run.operation + ": the process ended with " + ExitCodeText(exitCode));
    }
    if (run.operationOpen) {
        return Conclude(run, kExitEndedEarly,
                        "the plug-in ended the process during " + run.operation + " (" + ExitCodeText(exitCode) +
                            "), as ExitProcess, abort or a runtime's terminate do; the run did not finish");
    }
    Conclude(
        run, kExitEndedEarly,
        "the worker ended with " + ExitCodeText(exitCode) + " after " + run.operation + ", before the run was over");
}

SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};  // for the wake event
// Set by a worker's report while the supervisor sleeps (ReportRing.h); every worker inherits it.
HANDLE g_wakeEvent = nullptr;

// Starts the run's worker (WorkerLaunch.h) in a job that ends it when this process ends.
void StartWorker(Run& run, const std::wstring& path, HANDLE job) {
    LaunchedWorker worker;
    std::string problem;
    const ExitStatus status = LaunchWorker(run.planRecord, g_timeoutSeconds, path, job, g_wakeEvent, &worker, &problem);
    if (status != kExitSuccess) {
        Fail(status, problem);
    }
    run.process = worker.process;
    run.ring = worker.ring;
    run.output.pipe = worker.output;
    run.lastReport = GetTickCount();
}

// Reads the run's plan, once: how many operations it has, and the record the worker takes.
void TakePlan(Run& run) {
    RunPlan plan = {};
    if (!ParseRunPlan(run.plan.c_str(), &plan)) {
        Fail(kExitSimulatorFailed, "the simulator made a run plan it cannot carry out");
    }
    run.plannedEnds = PlannedOperations(plan);
    run.planRecord = wire::Encode(PlanRecordOf(plan));
    run.planRecord.pop_back();  // The line end.
}

// Takes what the run's worker has sent and moves the run on. Returns whether it read anything.
// look: whether to ask the wineserver too, about the worker's output and its end.
bool Poll(Run& run, uint32_t timeoutSeconds, bool look) {
    std::vector<wire::Record> records;
    auto drainRing = [&run, &records] {
        records.clear();
        const bool read = DrainRing(run.reportsClosed, run.records, run.ring, &records);
        for (const wire::Record& record : records) {
            OnRecord(run, record);
        }
        return read;
    };
    auto onOutput = [&run](const std::string& text) {
        // What the plug-in (or a runtime it brought) wrote to the worker's own standard handles;
        // a check's output is its verdict alone.
        if (run.check == nullptr) {
            WriteLine(g_out, "varnel-host: the plug-in wrote outside the host console: " + Quoted(text));
        }
    };
    bool busy = drainRing();
    if (Damaged(run)) {
        return busy;
    }
    busy = (look && Drain(run.output, onOutput)) || busy;
    DWORD now = GetTickCount();
    if (run.reading) {
        if ((run.failed && !busy) || (!busy && run.reportsClosed)) {
            // The worker ends itself after a failure; its report is what counts.
            run.reading = false;
        } else {
            // --timeout limits every step once the worker runs: a plug-in operation, and the
            // worker's own steps between them, which the plug-in can stall too (a thread of its
            // own holding the loader's lock). Only starting the worker gets a generous limit.
            bool started = run.ends > 0 || run.operationOpen;
            DWORD since = run.operationOpen ? run.operationStart : run.lastReport;
            uint32_t limitSeconds = started ? timeoutSeconds : kWorkerStartSeconds;
            // A thread's start holds the loader, which the host's own steps may wait for: while
            // one runs, it is the step that is timed.
            if (run.attachOpen ? now - run.attachStart > timeoutSeconds * 1000 : now - since > limitSeconds * 1000) {
                Conclude(run, kExitTimedOut,
                         run.attachOpen ? run.attach + " did not return within " + std::to_string(timeoutSeconds) +
                                              " s (--timeout); the worker was stopped"
                         : run.operationOpen
                             ? run.operation + " did not return within " + std::to_string(timeoutSeconds) +
                                   " s (--timeout); the worker was stopped"
                         : started ? "the worker made no progress within " + std::to_string(limitSeconds) +
                                         " s (--timeout) after " + run.operation +
                                         " returned, in the host's own steps; the worker was stopped"
                                   : "the worker did not start within " + std::to_string(limitSeconds) +
                                         " s; the worker was stopped");
                return busy;
            }
            if (!busy && look && WaitForSingleObject(run.process, 0) == WAIT_OBJECT_0) {
                // The worker is gone (a process it started may still hold the pipes): take what is left.
                while (drainRing()) {
                }
                run.records.Finish();  // The worker appends whole records: one cut off was damaged.
                run.reading = false;
            }
        }
        if (!run.reading) {
            run.exitWaitStart = now;
        }
        return busy;
    }
    // Every report is in; wait for the worker to be gone before judging its exit.
    if (look && WaitForSingleObject(run.process, 0) == WAIT_OBJECT_0) {
        while (Drain(run.output, onOutput)) {
        }
        DWORD exitCode = 0;
        GetExitCodeProcess(run.process, &exitCode);
        ConcludeEnded(run, exitCode);
    } else if (now - run.exitWaitStart > timeoutSeconds * 1000) {
        Conclude(run, kExitTimedOut,
                 "the worker did not end within " + std::to_string(timeoutSeconds) + " seconds (--timeout) after " +
                     run.operation + "; the module's entry function, called as the process ends, may hang");
    }
    return busy;
}

// The workers' program file, its plug-in and the job they run in, for the runs a series starts.
std::wstring g_pluginPath;
HANDLE g_job = nullptr;

// A series' runs, each in a worker of its own beside every other (SeriesCase.h).
class WorkerSeriesRuns : public SeriesRunStarter {
public:
    WorkerSeriesRuns(size_t series, const checktable::CheckDefinition* check) : series_(series), check_(check) {}

    void StartRun(size_t ticket, const std::string& plan) override {
        auto run = std::make_unique<Run>();
        run->check = check_;
        run->series = series_;
        run->ticket = ticket;
        run->plan = plan;
        TakePlan(*run);
        StartWorker(*run, g_pluginPath, g_job);
        g_runs.push_back(std::move(run));
    }

private:
    size_t series_;
    const checktable::CheckDefinition* check_;
};

struct Series {
    std::unique_ptr<WorkerSeriesRuns> runs;
    std::unique_ptr<SeriesDriver> driver;
};
std::vector<Series> g_series;

// Writes a check's event lines for --transcripts (CheckerOutput.h); a file that cannot be
// written is the simulator's failure, named.
void WriteTranscript(std::string_view id, const std::string& lines) {
    std::string problem;
    if (!WriteTranscriptFile(g_transcripts, id, lines, &problem)) {
        Fail(kExitSimulatorFailed, problem);
    }
}

// A check's transcript: its event lines, and for a run that failed the call it failed in (a call
// that never returned has no event line of its own) and the error, as a run shows them.
std::string TranscriptOf(const Run& run) {
    std::string lines = run.transcript;
    if (run.status != kExitSuccess) {
        if (run.operationOpen) {
            lines += "varnel-host: failed in " + run.operation + "\n";
        }
        lines += "varnel-host: error: " + run.message + "\n";
    }
    return lines;
}

void PrintVerdict(const Run& run) {
    WriteTranscript(run.check->id, TranscriptOf(run));
    WriteCaseRecord(g_out, run.record.Verdict(*run.check, run.status, run.message));
}

// Whether a status is the simulator's own failure rather than a verdict on the plug-in.
bool IsSimulatorFailure(unsigned status) {
    return status == kExitUsage || status == kExitSimulatorFailed || status == kExitInterrupted;
}

// Sleeps until a worker reports, one of them ends or the next look is due; at once when a worker
// has ended or there is something to read already.
void WaitForWork(const std::vector<Run*>& running) {
    for (Run* run : running) {
        InterlockedExchange(&run->ring->sleeping, 1);
    }
    std::vector<HANDLE> handles = {g_wakeEvent};
    std::vector<Run*> watched = {nullptr};
    for (Run* run : running) {
        if (run->exited || run->ring->produced != run->ring->consumed) {
            return;
        }
        if (handles.size() < MAXIMUM_WAIT_OBJECTS) {
            handles.push_back(run->process);
            watched.push_back(run);
        }
    }
    const DWORD waited =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kLookMilliseconds);
    if (waited > WAIT_OBJECT_0 && waited < WAIT_OBJECT_0 + handles.size()) {
        watched[waited - WAIT_OBJECT_0]->exited = true;
    }
}

// Runs every worker side by side until each has its verdict. A check's verdict is printed as it
// comes; a normal run ends with its status.
[[noreturn]] void Supervise(const std::wstring& path, uint32_t timeoutSeconds, size_t checks) {
    g_timeoutSeconds = timeoutSeconds;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        // The job handle stays open until the end.
    }
    SetConsoleCtrlHandler(OnInterrupt, TRUE);
    g_wakeEvent = CreateEventW(&inherit, FALSE, FALSE, nullptr);
    if (g_wakeEvent == nullptr) {
        Fail(kExitSimulatorFailed, "cannot make the event that wakes the supervisor");
    }
    // The workers get their pipes and nothing else of this process's: not its standard handles,
    // through which a plug-in could write past the report.
    SetHandleInformation(g_out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(g_err, HANDLE_FLAG_INHERIT, 0);
    for (const std::unique_ptr<Run>& run : g_runs) {
        StartWorker(*run, path, job);
    }
    g_pluginPath = path;
    g_job = job;
    for (Series& series : g_series) {
        series.driver->Start();
    }
    DWORD lastLook = GetTickCount();
    for (;;) {
        bool busy = false;
        const DWORD now = GetTickCount();
        const bool lookAtAll = now - lastLook >= kLookMilliseconds;
        lastLook = lookAtAll ? now : lastLook;
        std::vector<Run*> running;
        for (size_t r = 0; r < g_runs.size(); ++r) {
            Run* run = g_runs[r].get();  // The list grows as the fuzzer starts runs.
            if (run->finished) {
                continue;
            }
            busy = Poll(*run, timeoutSeconds, lookAtAll || run->exited) || busy;
            if (!run->finished) {
                running.push_back(run);
                continue;
            }
            if (run->check == nullptr || IsSimulatorFailure(run->status)) {
                if (run->status == kExitSuccess) {
                    EndSupervisor(kExitSuccess);
                }
                Fail(static_cast<ExitStatus>(run->status), run->message);
            }
            if (run->series == kNoSeries) {
                PrintVerdict(*run);
                continue;
            }
            SeriesDriver& series = *g_series[run->series].driver;
            const bool wasDone = series.Done();
            series.Ended(run->ticket, SeriesOutcome{run->status, run->message, TranscriptOf(*run), run->failableCalls});
            if (!wasDone && series.Done()) {
                const std::string_view id = run->check->id;
                WriteTranscript(id, series.Transcript());
                wire::CaseRecord record = series.Verdict();
                record.id = id;
                WriteCaseRecord(g_out, record);
            }
        }
        if (running.empty()) {
            break;
        }
        if (!busy) {
            WaitForWork(running);
        }
    }
    if (checks > 0) {
        WriteCasesEnd(g_out, checks);
    }
    EndSupervisor(kExitSuccess);
}

}  // namespace

void SuperviseRuns(const SupervisorRequest& request) {
    g_transcripts = request.transcripts;
    g_quiet = request.quiet;
    if (request.cases.empty()) {
        auto run = std::make_unique<Run>();
        // A host unloads its plug-ins when it ends; the module's entry function is judged there too.
        run->plan = NormalRunPlan(request.memoryStep, request.frames, IsTerminal(g_out));
        g_runs.push_back(std::move(run));
    }
    for (const checktable::CheckDefinition* check : request.cases) {
        if (SeriesCase::IsSeries(*check)) {
            auto runs = std::make_unique<WorkerSeriesRuns>(g_series.size(), check);
            auto driver = std::make_unique<SeriesDriver>(
                SeriesCase::ForCheck(*check, request.seed, request.fuzzRuns, request.memoryStep), *runs);
            g_series.push_back({std::move(runs), std::move(driver)});
            continue;
        }
        auto run = std::make_unique<Run>();
        run->check = check;
        run->plan = PrefixedPlan(request.memoryStep, std::string(check->plan));
        g_runs.push_back(std::move(run));
    }
    for (const std::unique_ptr<Run>& run : g_runs) {
        TakePlan(*run);
    }
    Supervise(request.plugin, request.timeoutSeconds, request.cases.size());
}

void FailSupervisor(ExitStatus status, const std::string& message) { Fail(status, message); }

void EndSupervisorWith(unsigned status) { EndSupervisor(status); }

}  // namespace varnel::windows

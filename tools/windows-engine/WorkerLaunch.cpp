#include "WorkerLaunch.h"

#include "CommandLineQuote.h"
#include "WorkerProtocol.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

SECURITY_ATTRIBUTES g_inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
const char kNoPipe[] = "cannot create a pipe to the worker process";

// Creates a pipe whose write end the worker inherits.
bool MakePipe(HANDLE* read, HANDLE* write) {
    if (!CreatePipe(read, write, &g_inherited, 0)) {
        return false;
    }
    SetHandleInformation(*read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

ExitStatus Refused(std::string* problem, const std::string& why) {
    *problem = why;
    return kExitSimulatorFailed;
}

}  // namespace

ExitStatus LaunchWorker(const std::string& planRecord, uint32_t timeoutSeconds, const std::wstring& pluginPath,
                        HANDLE job, HANDLE wakeEvent, LaunchedWorker* worker, std::string* problem) {
    HANDLE ringMapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, &g_inherited, PAGE_READWRITE, 0, sizeof(ReportRing), nullptr);
    worker->ring = ringMapping != nullptr
                       ? static_cast<ReportRing*>(MapViewOfFile(ringMapping, FILE_MAP_WRITE, 0, 0, sizeof(ReportRing)))
                       : nullptr;
    if (worker->ring == nullptr) {
        return Refused(problem, "cannot make the memory that the worker reports through");
    }
    worker->ring->wakeEvent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wakeEvent));
    HANDLE outputWrite = nullptr;
    if (!MakePipe(&worker->output, &outputWrite)) {
        return Refused(problem, kNoPipe);
    }

    std::wstring program(32768, L'\0');
    DWORD units = GetModuleFileNameW(nullptr, &program[0], static_cast<DWORD>(program.size()));
    if (units == 0 || units >= program.size()) {
        return Refused(problem, "cannot find the simulator's own program file");
    }
    program.resize(units);

    HANDLE self = nullptr;
    // The worker may only wait for this process to end: a plug-in that finds the handle can do
    // nothing else with it, such as end the supervisor before it gives its verdict.
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);
    std::wstring line;
    AppendArgument(line, program);
    AppendArgument(line, Widen(kWorkerOption));
    AppendArgument(line, Widen(planRecord));
    AppendArgument(line, std::to_wstring(timeoutSeconds));
    AppendArgument(line, pluginPath);
    if (line.size() >= 32767) {
        *problem = "the path is too long";
        return kExitUsage;
    }

    // The handles reach the worker on its standard input, not on its command line, where a
    // plug-in would find them at once.
    HANDLE input = nullptr;
    HANDLE handlesWrite = nullptr;
    if (!MakePipe(&input, &handlesWrite)) {
        return Refused(problem, kNoPipe);
    }
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(handlesWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &process)) {
        return Refused(problem,
                       "cannot start the worker process (Windows error " + std::to_string(GetLastError()) + ")");
    }
    worker->process = process.hProcess;
    if (job != nullptr) {
        AssignProcessToJobObject(job, process.hProcess);
    }
    const std::string handles = std::to_string(reinterpret_cast<uintptr_t>(ringMapping)) + " " +
                                std::to_string(reinterpret_cast<uintptr_t>(self)) + "\n";
    DWORD written = 0;
    WriteFile(handlesWrite, handles.data(), static_cast<DWORD>(handles.size()), &written, nullptr);
    CloseHandle(handlesWrite);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    CloseHandle(input);
    CloseHandle(self);
    // The view stays; only the worker holds the output pipe's write end now, so it closes when
    // the worker ends.
    CloseHandle(ringMapping);
    CloseHandle(outputWrite);
    return kExitSuccess;
}

}  // namespace varnel::windows

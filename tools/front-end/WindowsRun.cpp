#include "WindowsRun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "ChildProcess.h"
#include "ExitStatus.h"
#include "FrontEndError.h"
#include "AddressText.h"
#include "ModuleSymbols.h"
#include "ProcessRunner.h"
#include "WindowsName.h"
#include "WineSession.h"

namespace varnel::front {

namespace {

// The supervisor's last line when it ends itself (Supervisor.cpp): its exit status is then the
// verdict, which it passes once, as that status.
const char kSupervisorEnded[] = "varnel-host-supervisor-ended";

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Whether a line names a code address: "module+0x1004" or "RVA 0x1004".
bool NamesCodeAddress(const std::string& line) {
    for (const char* mark : {"module+0x", "RVA 0x"}) {
        const size_t at = line.find(mark);
        if (at != std::string::npos && at + std::strlen(mark) < line.size() && IsHex(line[at + std::strlen(mark)]))
            return true;
    }
    return false;
}

// Windows refuses some modules that Wine's loader would load (a section cut off, a missing
// import): the file is checked as Windows would before the simulator starts. The status to end
// with when the module is refused or the check cannot be made, or nothing.
std::optional<int> CheckAsWindows(const Layout& layout, const std::string& plugin) {
    if (int status = 0; !BuiltOrSay(layout.moduleTool, "checking tools", status)) return status;
    Child loaderCheck;
    loaderCheck.arguments = {layout.moduleTool, "--name",           "varnel-host", "--loader-check",
                             "--system-dlls",   SystemDlls(layout), plugin};
    const Ended checked = Run(loaderCheck);
    if (checked.stoppedBy != 0 || process::StopSignalCaught() != 0) {
        const int signal = checked.stoppedBy != 0 ? checked.stoppedBy : process::StopSignalCaught();
        return Interrupted(signal);
    }
    if (checked.status != 0) return checked.status;
    return std::nullopt;
}

// wine varnel-host.exe with the run's options, but the front end's own, and the plug-in's path.
std::vector<std::string> SimulatorCommand(const Layout& layout, const options::ParsedOptions& parsed,
                                          const std::string& wine, const std::string& plugin) {
    std::vector<std::string> command = {wine, layout.simulator};
    // The front end's own: the transcript, and the symbols its messages are named by here.
    for (std::string& argument : parsed.Arguments({"--record", "--expect", "--symbols"}))
        command.push_back(std::move(argument));
    command.insert(command.end(), {"--", plugin});
    return command;
}

// Shows the simulator's standard error without Wine's lines and without its end line, which is
// taken out: whether it wrote that line, having ended itself.
bool ShowErrors(const std::string& errorText, const std::string& plugin, const std::string* symbolsPath) {
    bool endedItself = false;
    std::optional<symbols::ModuleSymbols> moduleSymbols;
    for (size_t start = 0; start < errorText.size();) {
        size_t end = errorText.find('\n', start);
        if (end == std::string::npos) end = errorText.size();
        std::string line = errorText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == kSupervisorEnded) {
            endedItself = true;
            continue;
        }
        if (IsWineLine(line)) continue;
        if (NamesCodeAddress(line)) {
            // The function, file and line behind each code address.
            if (!moduleSymbols) moduleSymbols = symbols::ModuleSymbols::Open(plugin, symbolsPath ? *symbolsPath : "");
            line = symbols::NameCodeAddresses(line, *moduleSymbols);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return endedItself;
}

}  // namespace

bool IsWineLine(const std::string& line) {
    if (StartsWith(line, "wine: ") || StartsWith(line, "wine client error")) return true;
    // "0024:err:..." and its kin: four hex digits, a colon, a class and a colon.
    if (line.size() < 9 || line[4] != ':') return false;
    for (size_t i = 0; i < 4; ++i)
        if (!((line[i] >= '0' && line[i] <= '9') || (line[i] >= 'a' && line[i] <= 'f'))) return false;
    for (const char* kind : {"err:", "fixme:", "warn:", "trace:"})
        if (line.compare(5, std::strlen(kind), kind) == 0) return true;
    return false;
}

int RunOnWindows(const Layout& layout, const options::ParsedOptions& parsed, const std::string& plugin,
                 TranscriptMode transcriptMode, const std::string& transcript) {
    if (int status = 0; !BuiltOrSay(layout.simulator, "simulator", status, F_OK)) return status;
    if (auto refused = MakeWineReady(layout)) return Error(refused->status, refused->message);
    const std::string wine = WineProgram();
    std::vector<std::string> environment;
    if (process::StopSignalCaught() == 0 && !WineEnvironment(layout, environment))
        return Error(host::kExitWinePrefix,
                     "the Wine prefix " + layout.prefix + " is not whole; remove it, and it is made again");

    if (std::optional<int> refused = CheckAsWindows(layout, plugin)) return *refused;

    // The simulator opens a file whose name Windows cannot spell through a link under a name it
    // can, and shows the name as typed.
    const check::SpellableLink link(plugin);
    if (link.Linked()) environment.push_back("VARNEL_HOST_SHOWN_AS=" + plugin);
    const std::vector<std::string> command = SimulatorCommand(layout, parsed, wine, link.Path());
    environment.push_back("VARNEL_HOST_END_LINE=1");
    // On a terminal the output goes through a pipe, so that Wine passes the lines on as they are
    // instead of re-drawing them as a Windows console would (with cursor sequences of its own); the
    // simulator draws the LED in colour unless NO_COLOR is set.
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const char* noColour = ::getenv("NO_COLOR");
    if (terminal && (noColour == nullptr || *noColour == '\0')) environment.push_back("VARNEL_HOST_COLOUR=1");

    const int errors = AnonymousFile();
    if (errors < 0) return Error(host::kExitSimulatorFailed, "cannot make a temporary file");
    std::string output;
    Child simulator;
    simulator.arguments = command;
    simulator.environment = environment;
    simulator.errors = errors;
    if (terminal || transcriptMode != TranscriptMode::None) {
        simulator.outputPiped = true;
        simulator.onOutput = [&output, transcriptMode](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            if (transcriptMode != TranscriptMode::None) output += text;
        };
    }
    // A stop signal ends the simulator at once; the Windows job it holds its worker in ends the
    // worker with it.
    simulator.stopWith = SIGKILL;
    std::fflush(stdout);
    const Ended ended = Run(simulator);
    const std::string errorText = ReadAll(errors);
    ::close(errors);
    if (ended.stoppedBy != 0) return Interrupted(ended.stoppedBy);
    if (!ended.cannotStart.empty())
        return Error(host::kExitSimulatorFailed, "cannot start " + wine + ": " + ended.cannotStart);

    const bool endedItself = ShowErrors(errorText, plugin, parsed.Value("--symbols"));
    if (ended.status <= static_cast<int>(host::kExitSimulatorFailed) && !endedItself)
        return Error(host::kExitEndedEarly, "the simulator ended without its verdict (exit code " +
                                                std::to_string(ended.status) +
                                                "): something outside it ended it, such as the plug-in; the run did "
                                                "not finish");
    if (auto failure = FinishTranscript(transcriptMode, transcript, output))
        return Error(failure->status, failure->message);
    return ended.status;
}

}  // namespace varnel::front

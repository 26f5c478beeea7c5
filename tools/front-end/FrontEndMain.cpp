// varnel-host: the front end of the kit. It reads the command line once, through the one table of
// options (tools/options), chooses the mode and starts the programs behind it:
//
//   varnel-host [OPTION...] PLUGIN.dll            the Windows engine: varnel-module --loader-check,
//                                                 then varnel-host.exe under Wine (WindowsRun.h)
//   varnel-host --console [OPTION...] PLUGIN.dll  the console engine, varnel-console-host, no Wine
//   varnel-host --check [OPTION...] PLUGIN.dll|FOLDER...   varnel-check; Wine only for the Windows
//                                                 engine's run checks
//   varnel-host --check --list [--json]           the table of checks, no Wine
//   varnel-host --new-plugin DIR [--name NAME]    a plug-in project from the template
//   varnel-host --prepare                         the Wine prefix made now
//   varnel-host --deploy|--deployed|--rollback ...   varnel-deploy, --deploy after the check
//   varnel-host --version | --help
//
// Its exit status is the verdict of the program it ran, passed on once; its own failures have
// statuses of their own (20 to 22, 128 + N on a stop signal, after stopping what it started),
// all in tools/host-model/ExitStatus.h. Every error is one line, "varnel-host: error: ...".
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ExitStatus.h"
#include "FrontEndError.h"
#include "HelpText.h"
#include "Layout.h"
#include "NewPlugin.h"
#include "OptionParser.h"
#include "ProcessRunner.h"
#include "WindowsRun.h"
#include "WineSession.h"

namespace varnel::front {

namespace {

using options::ParsedOptions;

// The mode flags of the command line (before any "--"), each a Taker of the options table.
struct ModeFlag {
    const char* flag;
    unsigned mode;
};
const ModeFlag kModeFlags[] = {{"--check", options::kCheck},          {"--console", options::kConsole},
                               {"--new-plugin", options::kNewPlugin}, {"--prepare", options::kPrepare},
                               {"--deploy", options::kDeploy},        {"--deployed", options::kDeploy},
                               {"--rollback", options::kDeploy}};

bool GivenBeforeEnd(const std::vector<std::string>& arguments, const char* flag, const char* alias = nullptr) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == flag || (alias != nullptr && argument == alias)) return true;
    }
    return false;
}

// A plug-in path that is a FIFO, a device or a socket: refused at once, since reading one could
// wait for ever, and it is no module.
std::optional<std::string> NotAFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    const char* kind = S_ISFIFO(status.st_mode)                             ? "a FIFO"
                       : S_ISSOCK(status.st_mode)                           ? "a socket"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                                                                            : nullptr;
    if (kind == nullptr) return std::nullopt;
    return "cannot read " + path + ": " + kind + ", not a regular file";
}

// The arguments without the mode flag, as the program behind the mode takes them.
std::vector<std::string> Without(const std::vector<std::string>& arguments, const std::string& flag) {
    std::vector<std::string> kept;
    bool ended = false;
    for (const std::string& argument : arguments) {
        if (!ended && argument == flag) continue;
        ended = ended || argument == "--";
        kept.push_back(argument);
    }
    return kept;
}

// The check's usage, as the checker ends a wrong command line with it.
std::string CheckUsage() { return options::UsageOf(options::kCheck) + " | " + options::ModeUsage(options::kList); }

// --check: varnel-check, told where the engines are. When the check cannot start, its reports say
// why rather than keep an older run's result.
int Check(const Layout& layout, const std::vector<std::string>& arguments, const ParsedOptions& parsed,
          const std::optional<std::string>& problem) {
    const std::vector<std::string> checkerArguments = Without(arguments, "--check");
    // The reports, when the checker is there, say why the check did not run.
    const auto notRun = [&](const std::string& reason) {
        if (::access(layout.checker.c_str(), X_OK) == 0) {
            Child reports;
            reports.arguments = {layout.checker, "--name", "varnel-host", "--not-run", reason};
            reports.arguments.insert(reports.arguments.end(), checkerArguments.begin(), checkerArguments.end());
            const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            reports.output = reports.errors = nothing;
            Run(reports);
            if (nothing >= 0) ::close(nothing);
        }
    };
    const auto fail = [&](int status, const std::string& reason) {
        notRun(reason);
        return Error(status, reason);
    };
    // Stopped before the checker started: its reports say so.
    const auto stopped = [&](int signal) {
        notRun(std::string("interrupted by SIG") + sigabbrev_np(signal));
        return Interrupted(signal);
    };
    if (problem) return fail(host::kExitUsage, *problem + "; " + CheckUsage());
    for (const std::string& plugin : parsed.operands)
        if (auto wrong = NotAFile(plugin)) return fail(host::kExitCannotOpen, *wrong);
    int status = 0;
    if (!BuiltOrSay(layout.checker, "checker", status)) return status;
    const std::string* engine = parsed.Value("--engine");
    const bool windows = engine == nullptr || *engine != "console";
    std::vector<std::string> command = {layout.checker, "--name",    "varnel-host", "--usage",
                                        CheckUsage(),   "--console", layout.console};
    if (windows) {
        if (auto why = NotBuilt(layout.simulator, "simulator", F_OK)) return fail(host::kExitNotBuilt, *why);
        if (auto refused = MakeWineReady(layout)) return fail(refused->status, refused->message);
        if (process::StopSignalCaught() != 0) return stopped(process::StopSignalCaught());
        command.insert(command.end(), {"--runner", layout.wineRun, "--simulator", layout.simulator});
    }
    // The console engine needs no Wine; the imports check reads the prefix's system DLLs when
    // there are some, and says what it could not check otherwise.
    struct stat folder {};
    if (::stat(SystemDlls(layout).c_str(), &folder) == 0)
        command.insert(command.end(), {"--system-dlls", SystemDlls(layout)});
    command.insert(command.end(), checkerArguments.begin(), checkerArguments.end());
    Child checker;
    checker.arguments = command;
    // Wine writes its own diagnostics (a worker's too) to this standard error: none of them is the
    // check's to show.
    checker.errorsPiped = true;
    checker.onErrors = [](const std::string& line) {
        if (!IsWineLine(line)) std::fprintf(stderr, "%s\n", line.c_str());
    };
    // On a stop signal the checker stops its running check itself and writes its reports.
    checker.stopWith = SIGTERM;
    const Ended ended = Run(checker);
    if (ended.stoppedBy != 0) return Interrupted(ended.stoppedBy);
    if (!ended.cannotStart.empty())
        return Error(host::kExitSimulatorFailed, "cannot start " + layout.checker + ": " + ended.cannotStart);
    return ended.status;
}

// --deploy, --deployed and --rollback: varnel-deploy. --deploy sends only a module that passes the
// conformance check (--engine chooses where its run checks run), or any with --force, said so.
int Deploy(const Layout& layout, const std::vector<std::string>& arguments) {
    int status = 0;
    if (!BuiltOrSay(layout.deploy, "deployment tool", status)) return status;
    if (GivenBeforeEnd(arguments, "--help", "-h")) {
        const std::string why = Exec({layout.deploy, "--help"});
        return Error(host::kExitSimulatorFailed, "cannot start " + layout.deploy + ": " + why);
    }
    ParsedOptions parsed;
    if (auto problem = options::ParseOptions(arguments, options::kDeploy, parsed, options::kFrontEndModes))
        return Error(host::kExitUsage, *problem + "; " + options::UsageOf(options::kDeploy));
    const bool deploying = parsed.Has("--deploy");
    const bool force = parsed.Has("--force");
    const std::string* engine = parsed.Value("--engine");
    if (!deploying && (force || engine != nullptr))
        return Error(host::kExitUsage, "--force and --engine go with --deploy");
    std::vector<std::string> command = {layout.deploy, "--name", "varnel-host"};
    for (std::string& argument : parsed.Arguments({"--force", "--engine"})) command.push_back(std::move(argument));
    command.insert(command.end(), parsed.operands.begin(), parsed.operands.end());
    if (deploying && !parsed.operands.empty()) {
        const std::string& module = parsed.operands.back();
        if (::access(module.c_str(), R_OK) != 0)
            return Error(host::kExitCannotOpen, "the module " + module + " does not exist or cannot be read");
        // The check, as `varnel-host --check` makes it, its output kept whole.
        const int output = AnonymousFile();
        if (output < 0) return Error(host::kExitSimulatorFailed, "cannot make a temporary file");
        Child check;
        check.arguments = {layout.self, "--check"};
        if (engine != nullptr) check.arguments.insert(check.arguments.end(), {"--engine", *engine});
        check.arguments.insert(check.arguments.end(), {"--", module});
        check.output = check.errors = output;
        const Ended ended = Run(check);
        if (ended.stoppedBy != 0) return Interrupted(ended.stoppedBy);
        const std::string text = ReadAll(output);
        ::close(output);
        std::string summary;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.rfind("FAIL ", 0) == 0 || line.rfind("WARN ", 0) == 0) std::printf("%s\n", line.c_str());
            summary = line;
            start = end + 1;
        }
        if (ended.status == 0) {
            std::printf("checked %s: %s\n", module.c_str(), summary.c_str());
        } else if (!force) {
            return Error(host::kExitDeployCheckFailed,
                         ended.status == 1 ? module + " failed the conformance check (" + summary +
                                                 "); not deployed; --force deploys it anyway"
                                           : "the conformance check of " + module + " did not run (status " +
                                                 std::to_string(ended.status) + ": " + summary +
                                                 "); not deployed; --force deploys it anyway");
        } else {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "varnel-host: warning: deploying %s although it did not pass the conformance check (status "
                         "%d: %s), as --force asks\n",
                         module.c_str(), ended.status, summary.c_str());
        }
        std::fflush(stdout);
    }
    const std::string why = Exec(command);
    return Error(host::kExitSimulatorFailed, "cannot start " + layout.deploy + ": " + why);
}

// The checks of a run's command line that either engine shares: the transcript's options and the
// one plug-in. Returns the plug-in, or nothing with `status` set.
std::optional<std::string> RunPlugin(const ParsedOptions& parsed, unsigned mode, TranscriptMode& transcriptMode,
                                     std::string& transcript, int& status) {
    const std::string usage = options::UsageOf(mode);
    const bool record = parsed.Has("--record"), expect = parsed.Has("--expect");
    if (record && expect) {
        status = Error(host::kExitUsage, "--record and --expect cannot be given together, nor twice");
        return std::nullopt;
    }
    if (record || expect) {
        transcriptMode = record ? TranscriptMode::Record : TranscriptMode::Expect;
        transcript = *parsed.Value(record ? "--record" : "--expect");
        // A transcript holds every event line of the run, which --quiet would hide: a quiet
        // transcript would let a faulty build pass, and a quiet run fail against a whole one.
        if (parsed.Has("--quiet")) {
            status = Error(host::kExitUsage,
                           std::string("--quiet cannot be given with ") + (record ? "--record" : "--expect") +
                               ": a transcript holds every event line of the run, which --quiet hides");
            return std::nullopt;
        }
    }
    if (parsed.operands.size() != 1) {
        status = Error(host::kExitUsage,
                       (parsed.operands.empty() ? "no plug-in given; " : "one plug-in at a time; ") + usage);
        return std::nullopt;
    }
    if (auto wrong = NotAFile(parsed.operands[0])) {
        status = Error(host::kExitCannotOpen, *wrong);
        return std::nullopt;
    }
    struct stat file {};
    if (transcriptMode == TranscriptMode::Expect &&
        (::stat(transcript.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || ::access(transcript.c_str(), R_OK) != 0)) {
        status = Error(host::kExitCannotOpen, "the transcript " + transcript + " does not exist or cannot be read");
        return std::nullopt;
    }
    return parsed.operands[0];
}

// --console: the console engine, a native program of its own; no Wine, no prefix.
int Console(const Layout& layout, const ParsedOptions& parsed) {
    TranscriptMode transcriptMode = TranscriptMode::None;
    std::string transcript;
    int status = 0;
    const std::optional<std::string> plugin = RunPlugin(parsed, options::kConsole, transcriptMode, transcript, status);
    if (!plugin) return status;
    if (!BuiltOrSay(layout.console, "console engine", status)) return status;
    std::vector<std::string> command = {layout.console, "--name", "varnel-host"};
    for (std::string& argument : parsed.Arguments({"--console", "--record", "--expect"}))
        command.push_back(std::move(argument));
    command.insert(command.end(), {"--", *plugin});
    if (transcriptMode == TranscriptMode::None) {
        std::fflush(stdout);
        const std::string why = Exec(command);
        return Error(host::kExitSimulatorFailed, "cannot start " + layout.console + ": " + why);
    }
    std::string output;
    Child console;
    console.arguments = command;
    console.outputPiped = true;
    console.onOutput = [&output](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        output += text;
    };
    console.stopWith = SIGTERM;
    const Ended ended = Run(console);
    if (ended.stoppedBy != 0) return Interrupted(ended.stoppedBy);
    if (auto failure = FinishTranscript(transcriptMode, transcript, output))
        return Error(failure->status, failure->message);
    return ended.status;
}

int Prepare(const Layout& layout, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return Error(host::kExitUsage, options::UsageOf(options::kPrepare));
    if (auto refused = MakeWineReady(layout)) return Error(refused->status, refused->message);
    if (process::StopSignalCaught() != 0) return Interrupted(process::StopSignalCaught());
    std::printf("%s\n", layout.prefix.c_str());
    return 0;
}

int FrontEnd(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0] == "--version") {
        std::printf("varnel-host %s\n", VARNEL_VERSION);
        return 0;
    }
    std::string problem;
    const Layout layout = FindLayout(problem);
    if (!problem.empty()) return Error(host::kExitNotBuilt, problem);
    ::setenv("VARNEL_WINEPREFIX", layout.prefix.c_str(), 1);
    process::ForwardStopSignals();

    // The mode: at most one of the mode flags' groups.
    unsigned mode = options::kRun;
    std::string modeFlag;
    for (const ModeFlag& flag : kModeFlags) {
        if (!GivenBeforeEnd(arguments, flag.flag)) continue;
        if (mode != options::kRun && mode != flag.mode)
            return Error(host::kExitUsage,
                         modeFlag + " and " + flag.flag + " cannot be given together; " + options::UsageOf(mode));
        mode = flag.mode;
        modeFlag = flag.flag;
    }
    if (mode == options::kDeploy) return Deploy(layout, arguments);
    if (GivenBeforeEnd(arguments, "--help", "-h")) {
        for (const std::string& line : options::HelpLines()) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (mode == options::kCheck && GivenBeforeEnd(arguments, "--list")) mode = options::kList;
    ParsedOptions parsed;
    const std::optional<std::string> wrong = options::ParseOptions(arguments, mode, parsed, options::kFrontEndModes);
    switch (mode) {
        case options::kCheck: return Check(layout, arguments, parsed, wrong);
        case options::kList: {
            if (wrong) return Error(host::kExitUsage, *wrong + "; " + CheckUsage());
            int status = 0;
            if (!BuiltOrSay(layout.checker, "checker", status)) return status;
            std::vector<std::string> command = {layout.checker, "--name", "varnel-host", "--list"};
            if (parsed.Has("--json")) command.push_back("--json");
            const std::string why = Exec(command);
            return Error(host::kExitSimulatorFailed, "cannot start " + layout.checker + ": " + why);
        }
        case options::kNewPlugin: {
            const std::string usage = options::UsageOf(options::kNewPlugin);
            if (wrong) return Error(host::kExitUsage, *wrong + "; " + usage);
            if (!parsed.operands.empty()) return Error(host::kExitUsage, usage);
            const std::string* name = parsed.Value("--name");
            return NewPlugin(layout, *parsed.Value("--new-plugin"), name != nullptr ? *name : "FrameFlasher", usage);
        }
        case options::kPrepare:
            if (wrong) return Error(host::kExitUsage, *wrong + "; " + options::UsageOf(options::kPrepare));
            return Prepare(layout, arguments);
        case options::kConsole:
            if (wrong) return Error(host::kExitUsage, *wrong + "; " + options::UsageOf(options::kConsole));
            return Console(layout, parsed);
        default: {
            if (wrong) return Error(host::kExitUsage, *wrong + "; " + options::UsageOf(options::kRun));
            TranscriptMode transcriptMode = TranscriptMode::None;
            std::string transcript;
            int status = 0;
            const std::optional<std::string> plugin =
                RunPlugin(parsed, options::kRun, transcriptMode, transcript, status);
            if (!plugin) return status;
            return RunOnWindows(layout, parsed, *plugin, transcriptMode, transcript);
        }
    }
}

}  // namespace

}  // namespace varnel::front

int main(int argc, char** argv) { return varnel::front::FrontEnd(std::vector<std::string>(argv + 1, argv + argc)); }

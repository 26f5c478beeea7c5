// varnel-check: the conformance check of any loader plug-in, behind `varnel-host --check`.
//
//   varnel-check --version
//   varnel-check [--timeout SECONDS] [--grace SECONDS] [--level quick|full|fuzz] [--only ID,...]
//                [--skip ID,...|ID=REASON]... [--rerun-failed REPORT.json] [--config FILE] [--repeat N]
//                [--repeat-until-fail] [--memory-limit BYTES]
//                [--fuzz [--seed S] [--fuzz-runs N]]
//                [--json FILE] [--junit FILE] [--sarif FILE] [--github] [--transcripts DIR] [--symbols FILE] [--name NAME]
//                [--usage TEXT] [--not-run REASON]
//                [--engine windows|console|both] [--console PATH]
//                [-j N] --runner PATH --simulator PATH --system-dlls DIR PLUGIN.dll|FOLDER...
//   varnel-check --list [--json]
//
// Runs the file checks of the check table on PLUGIN.dll and checks it as the Windows loader would,
// then every run check that can run in one process of the Windows simulator through the runner
// (--engine windows, the default), of the console engine (--engine console: the program --console
// names, natively; the checks the table marks Windows-only are skipped), or of both (each run
// check once per engine, its line naming the engine), --repeat times, and prints one line per check
// and the closing count; a check that --level, --only or --skip leaves out is SKIP, as is one the
// engine does not run, each with its reason. --list prints the check table instead. Several
// plug-ins (and folders of them) are each checked so, -j at a time, their output in the order
// given. The reports (--json, --junit, --sarif) say "incomplete" from before the first check until
// the run replaces them (ReportFiles.h).
// Every code address in a reason is followed by its function, file and line from the module's
// symbols (--symbols names a PDB or debug file kept elsewhere; tools/symbols).
// Exit status: 0 nothing failed, 1 a check failed, 2 wrong command line, 3 a file or folder that
// is missing or unreadable, or output that cannot be written; with several plug-ins the worst of
// theirs. Errors are one line on standard error starting with
// "varnel-check: error:", or with the name --name gives (the varnel-host front end gives its own).

#include "FindingSymbols.h"
#include "CaseRunner.h"
#include "CheckList.h"
#include "CheckSelection.h"
#include "Configuration.h"
#include "FileChecks.h"
#include "GithubOutput.h"
#include "JunitReport.h"
#include "LoaderCheck.h"
#include "Report.h"
#include "ReportFiles.h"
#include "SarifReport.h"
#include "Text.h"
#include "ToolExitStatus.h"

#include "CheckTable.h"
#include "HelpText.h"
#include "OptionParser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace varnel::check;
using namespace varnel::pe;

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr unsigned kDefaultRoundsUntilFail = 100;  // --repeat-until-fail without --repeat
using varnel::checktable::kDefaultFuzzRuns;
using varnel::options::ParsedOptions;

// varnel-check's own usage, from the table of options.
std::string CheckerUsage() {
    return "usage: varnel-check" + varnel::options::OptionsUsage(varnel::options::kChecker) +
           " PLUGIN.dll|FOLDER... | varnel-check --list" + varnel::options::OptionsUsage(varnel::options::kCheckerList);
}

// The name that starts each error line.
std::string g_name = "varnel-check";

int Error(int status, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", g_name.c_str(), message.c_str());
    return status;
}

// The engines that run the run checks (--engine).
struct Engines {
    bool windows = true;
    bool console = false;
};

struct Options {
    CaseCommand command;  // the run checks' command, but for the plug-in
    std::vector<std::string> plugins;  // as given: files and folders
    unsigned jobs = 1;  // -j
    Engines engines;
    std::string console;  // the console engine's program (--console)
    CheckSelection selection;
    unsigned rounds = 1;  // --repeat
    bool roundsGiven = false;
    bool untilFail = false;  // --repeat-until-fail
    bool fuzz = false;  // --fuzz
    std::optional<uint32_t> seed;
    std::optional<unsigned> fuzzRuns;
    std::string json, junit, sarif, systemDlls;
    // --github, or GITHUB_ACTIONS=true (as GitHub Actions sets it): annotations and a step summary.
    bool github = false;
    std::string symbols;  // --symbols: the module's PDB or debug file kept elsewhere
    // The usage line of the command the user typed: the varnel-host front end, which fills in the
    // runner, the simulator and the system folder itself, gives its own (--usage).
    std::string usage = CheckerUsage();
    // --not-run REASON: the varnel-host front end could not start the check (no Wine, no prefix);
    // only the reports are written, saying so.
    std::string notRun;
    bool list = false;  // --list: print the check table
    bool listAsJson = false;  // --list --json: as one JSON document
};

// The options as the table of options (tools/options) read them, into `options`; an error
// message for a wrong one. Every option is read whatever is wrong with another, so that the
// reports the line names can say why the run did not happen.
std::optional<std::string> TakeOptions(const ParsedOptions& parsed, Options& options) {
    std::optional<std::string> first;
    const auto problem = [&first](std::optional<std::string> wrong) {
        if (wrong && !first) first = std::move(wrong);
    };
    const auto text = [&parsed](const char* name, std::string& into) {
        if (const std::string* value = parsed.Value(name)) into = *value;
    };
    text("--usage", options.usage);
    text("--name", g_name);
    options.list = parsed.Has("--list");
    options.listAsJson = options.list && parsed.Has("--json");
    options.plugins = parsed.operands;
    if (options.list) return std::nullopt;
    options.command.timeoutSeconds = parsed.Whole("--timeout");
    options.command.graceSeconds = parsed.Seconds("--grace");
    if (const std::string* level = parsed.Value("--level")) {
        problem(ParseCheckLevel(*level, options.selection.level));
        options.selection.levelGiven = true;
    }
    const std::string* only = parsed.Value("--only");
    if (only != nullptr) problem(ParseCheckIds("--only", *only, options.selection.only));
    // Given as often as wanted: a configuration file, a variable and the command line may each
    // skip checks, each with its reason.
    for (const std::string& skip : parsed.Values("--skip")) problem(ParseSkip(skip, options.selection));
    if (const std::string* report = parsed.Value("--rerun-failed")) {
        if (only != nullptr) problem("--rerun-failed picks its checks itself: not with --only");
        else problem(FailedChecksOf(*report, options.selection.only));
    }
    options.roundsGiven = parsed.Has("--repeat");
    options.rounds = parsed.Whole("--repeat");
    options.untilFail = parsed.Has("--repeat-until-fail");
    options.jobs = parsed.Whole("--jobs");
    if (parsed.Has("--memory-limit")) options.command.memoryLimit = std::to_string(parsed.Whole("--memory-limit", 0));
    options.fuzz = parsed.Has("--fuzz");
    if (parsed.Has("--seed")) options.seed = parsed.Whole("--seed", 0);
    if (parsed.Has("--fuzz-runs")) options.fuzzRuns = parsed.Whole("--fuzz-runs", kDefaultFuzzRuns);
    text("--symbols", options.symbols);
    text("--transcripts", options.command.transcripts);
    text("--json", options.json);
    text("--junit", options.junit);
    text("--sarif", options.sarif);
    options.github = parsed.Has("--github");
    if (const std::string* engine = parsed.Value("--engine"))
        options.engines = {*engine != "console", *engine != "windows"};
    text("--console", options.console);
    text("--not-run", options.notRun);
    text("--runner", options.command.runner);
    text("--simulator", options.command.simulator);
    text("--system-dlls", options.systemDlls);
    return first;
}

// The options' meaning once every one is read; returns an error message for a wrong command line.
std::optional<std::string> Parse(const ParsedOptions& parsed, Options& options) {
    if (auto problem = TakeOptions(parsed, options)) return problem;
    if (options.list) return std::nullopt;
    if (options.untilFail && !options.roundsGiven) options.rounds = kDefaultRoundsUntilFail;
    if (options.fuzz) {
        if (options.selection.levelGiven && options.selection.level != varnel::checktable::CheckLevel::Fuzz)
            return "--fuzz is --level fuzz, not --level " +
                   std::string(varnel::checktable::LevelName(options.selection.level));
        if (options.selection.only.empty()) {
            options.selection.level = varnel::checktable::CheckLevel::Fuzz;
            options.selection.levelGiven = true;
        }
    }
    const bool fuzzing = !WhyNotSelected(options.selection, *varnel::checktable::FindCheck("fuzz"));
    if ((options.seed || options.fuzzRuns) && !fuzzing)
        return std::string(options.seed ? "--seed" : "--fuzz-runs") + " is for the fuzzer: give --fuzz too";
    if (auto problem = SelectionProblem(options.selection)) return *problem + "; " + options.usage;
    options.command.eachFailure = !WhyNotSelected(options.selection, *varnel::checktable::FindCheck("os-error-each"));
    if (fuzzing) {
        options.command.fuzzRuns = options.fuzzRuns.value_or(kDefaultFuzzRuns);
        options.command.fuzzSeed = options.seed ? *options.seed : std::random_device{}();
    }
    if (options.plugins.empty()) return "no plug-in given; " + options.usage;
    if (options.engines.windows && options.command.runner.empty()) return "no --runner given; " + options.usage;
    if (options.engines.windows && options.command.simulator.empty()) return "no --simulator given; " + options.usage;
    if (options.engines.console && options.console.empty()) return "no --console given; " + options.usage;
    // The Windows engine needs a Wine prefix's system DLLs; without them the imports check says
    // what it could not check.
    if (options.engines.windows && options.systemDlls.empty()) return "no --system-dlls given; " + options.usage;
    return std::nullopt;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes the folder and any missing folder above it, as mkdir -p does.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsFolder(path);
}

bool IsFile(const std::string& path, int mode) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), mode) == 0;
}

// The report files the command line names, in the order their formats are written.
std::vector<ReportDestination> ReportsOf(const Options& options) {
    std::vector<ReportDestination> reports;
    if (!options.json.empty()) reports.push_back({ReportFormat::Json, "--json", options.json});
    if (!options.junit.empty()) reports.push_back({ReportFormat::Junit, "--junit", options.junit});
    if (!options.sarif.empty()) reports.push_back({ReportFormat::Sarif, "--sarif", options.sarif});
    return reports;
}

// What the reports say about a run of `plugin`, from the options.
RunSummary SummaryOf(const Options& options, const std::string& plugin) {
    RunSummary summary;
    summary.plugin = plugin;
    summary.level =
        options.selection.only.empty() ? std::string(varnel::checktable::LevelName(options.selection.level)) : "only";
    summary.rounds = options.rounds;
    if (options.command.fuzzRuns > 0) {
        summary.seed = options.command.fuzzSeed;
        summary.fuzzRuns = options.command.fuzzRuns;
    }
    summary.namedEngines = options.engines.console;
    summary.engine = options.engines.console ? (options.engines.windows ? "both" : "console") : "windows";
    summary.timeoutSeconds = options.command.timeoutSeconds;
    if (!options.command.memoryLimit.empty()) summary.memoryLimit = std::stoull(options.command.memoryLimit);
    summary.started = UtcTimestamp(std::time(nullptr));
    summary.hostname = HostName();
    return summary;
}

// The plug-ins a list of files and folders names: each file as given, and every file of a folder
// whose name ends in ".dll" (in any case), in the order of their names; an error for a folder
// that cannot be read or holds none.
std::optional<std::string> ExpandPlugins(const std::vector<std::string>& given, std::vector<std::string>& plugins) {
    for (const std::string& path : given) {
        if (!IsFolder(path)) {
            plugins.push_back(path);
            continue;
        }
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) return "cannot read the folder " + path + ": " + std::strerror(errno);
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            std::string name = entry->d_name;
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string whole = path + (path.back() == '/' ? "" : "/") + name;
            if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0 && !IsFolder(whole))
                names.push_back(whole);
        }
        ::closedir(folder);
        if (names.empty()) return "the folder " + path + " holds no .dll file";
        std::sort(names.begin(), names.end());
        plugins.insert(plugins.end(), names.begin(), names.end());
    }
    return std::nullopt;
}

// The reports of a run of every plug-in that has not finished, each saying why.
std::vector<PluginReport> g_unfinished;
std::vector<ReportDestination> g_reports;
bool g_github = false;

std::vector<PluginReport> Unfinished(const std::string& why) {
    std::vector<PluginReport> reports = g_unfinished;
    for (PluginReport& report : reports) report.run.incomplete = why;
    return reports;
}

std::string ReportText(ReportFormat format, const std::vector<PluginReport>& reports) {
    std::ostringstream text;
    if (format == ReportFormat::Json) WriteJson(text, reports);
    else if (format == ReportFormat::Junit) WriteJunit(text, reports);
    else WriteSarif(text, reports);
    return text.str();
}

// Writes every report; the first reason one could not be written, or nothing.
std::optional<std::string> WriteReports(const std::vector<PluginReport>& reports, bool filesOnly = false) {
    std::optional<std::string> first;
    for (const ReportDestination& report : g_reports) {
        if (filesOnly && IsStream(report.path)) continue;
        std::optional<std::string> problem = WriteWhole(report.path, ReportText(report.format, reports));
        if (problem && !first) first = std::move(problem);
    }
    return first;
}

bool ReportOnStandardOutput() {
    for (const ReportDestination& report : g_reports)
        if (IsStandardOutput(report.path)) return true;
    return false;
}

// On GitHub Actions, the annotations (beside the text report) and the step summary, when the job
// has one; the first reason either could not be written, or nothing.
std::optional<std::string> WriteGithub(const std::vector<PluginReport>& reports) {
    if (!g_github) return std::nullopt;
    std::string annotations, summary;
    const char* workspace = std::getenv("GITHUB_WORKSPACE");
    for (const PluginReport& report : reports) {
        annotations += GithubAnnotations(report.run, report.results, workspace != nullptr ? workspace : "");
        summary += GithubStepSummary(report.run, report.results);
    }
    std::optional<std::string> problem =
        WriteToStandardStream(ReportOnStandardOutput() ? STDERR_FILENO : STDOUT_FILENO, annotations);
    const char* stepSummary = std::getenv("GITHUB_STEP_SUMMARY");
    if (stepSummary != nullptr && *stepSummary != '\0') {
        std::optional<std::string> appended = AppendTo(stepSummary, summary);
        if (!problem) problem = std::move(appended);
    }
    return problem;
}

// Ends a run before its checks are through: the error line, and each report saying why (the
// message, after `what` when given).
int EndEarly(int status, const std::string& message, const std::string& what = {}) {
    const std::vector<PluginReport> reports = Unfinished(what.empty() ? message : what + ": " + message);
    WriteReports(reports);
    WriteGithub(reports);
    return Error(status, message);
}

// The run checks on one engine: a result slot for each (in the table's order, with the engine's
// name), "skipped" for those the selection leaves out and those the engine does not run, "not run"
// for those the file rules out, and the others run in one process of the engine, --repeat times.
void RunOnEngine(const CaseCommand& command, const std::string& engine, bool loadable, const std::string& cannotRun,
                 const Options& options, std::vector<CheckResult>& results) {
    const CheckSelection& selection = options.selection;
    std::vector<std::string> runIds;
    std::vector<size_t> runAt;  // where each run case's result goes
    for (const varnel::checktable::CheckDefinition& check : varnel::checktable::kChecks) {
        if (check.kind != varnel::checktable::CheckKind::Run) continue;
        const std::string id(check.id);
        if (std::optional<std::string> why = WhyNotSelected(selection, check)) {
            results.push_back(CheckResult::Skip(id, *why));
        } else if (engine == "console" && !check.windowsOnly.empty()) {
            results.push_back(
                CheckResult::Skip(id, "not run on the console engine: " + std::string(check.windowsOnly)));
        } else if (!loadable || (check.needsFactory && !cannotRun.empty())) {
            results.push_back(CheckResult::Fail(id, "not run: " + cannotRun));
        } else {
            runAt.push_back(results.size());
            runIds.push_back(id);
            results.emplace_back();
        }
        results.back().engine = engine;
    }
    std::vector<CheckResult> runResults = RunCasesRepeated(command, runIds, options.rounds, options.untilFail);
    for (size_t i = 0; i < runResults.size(); ++i) {
        runResults[i].engine = engine;
        results[runAt[i]] = std::move(runResults[i]);
    }
}

// With both engines, each run check's two results side by side, the Windows engine's first.
void InterleaveEngines(std::vector<CheckResult>& results, size_t runChecksAt) {
    const size_t count = (results.size() - runChecksAt) / 2;
    std::vector<CheckResult> paired;
    for (size_t i = 0; i < count; ++i) {
        paired.push_back(std::move(results[runChecksAt + i]));
        paired.push_back(std::move(results[runChecksAt + count + i]));
    }
    results.resize(runChecksAt);
    for (CheckResult& result : paired) results.push_back(std::move(result));
}

}  // namespace

// The options: those of the configuration file that --config names, over them those of the
// VARNEL_CHECK_* variables, over them the command line's own, each place read through the table
// of options, a single-valued option of a later place replacing an earlier one's; the first error
// reading them, or nothing. --list reads the command line alone.
std::optional<std::string> AllOptions(int argc, char** argv, ParsedOptions& parsed) {
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    ParsedOptions given;
    bool list = false;
    for (const std::string& argument : commandLine) {
        if (argument == "--") break;
        list = list || argument == "--list";
    }
    std::optional<std::string> problem = varnel::options::ParseOptions(
        commandLine, list ? varnel::options::kCheckerList : varnel::options::kChecker, given);
    if (list) {
        parsed = std::move(given);
        return problem;
    }
    const auto place = [&](std::optional<std::string> wrong, const std::vector<std::string>& arguments) {
        ParsedOptions from;
        if (!wrong) wrong = varnel::options::ParseOptions(arguments, varnel::options::kChecker, from);
        if (wrong && !problem) problem = std::move(wrong);
        varnel::options::Overlay(parsed, from);
    };
    std::vector<std::string> file, variables;
    if (const std::string* configuration = given.Value("--config"))
        place(ConfigurationArguments(*configuration, file), file);
    place(EnvironmentArguments(environ, variables), variables);
    varnel::options::Overlay(parsed, given);
    return problem;
}

// One plug-in's check: its report, its exit status (0, 1, or 3 for a file that cannot be read,
// with the error) and its text report.
struct PluginOutcome {
    PluginReport report;
    int status = kExitPassed;
    std::string error;
};

PluginOutcome CheckPlugin(const Options& options, const PluginReport& unfinished, const std::string& transcripts) {
    PluginOutcome outcome;
    RunSummary& summary = outcome.report.run;
    summary = unfinished.run;
    const std::string& plugin = summary.plugin;
    const PeModule module = OpenPeModule(plugin);
    if (module.kind == PeKind::Unreadable) {
        summary.incomplete = module.problem;
        outcome.status = kExitUnreadable;
        outcome.error = module.problem;
        return outcome;
    }
    summary.moduleSha256 = FileSha256(plugin);
    CaseCommand command = options.command;
    command.plugin = plugin;
    command.transcripts = transcripts;
    const auto started = std::chrono::steady_clock::now();

    SystemDlls systemDlls(options.systemDlls);
    FileCheckResults fileChecks = RunFileChecks(module, systemDlls, options.symbols);
    std::vector<CheckResult>& results = outcome.report.results;
    results = std::move(fileChecks.results);
    // Every file check ran, as whether the run checks can run depends on what some of them find;
    // those not selected are reported as skipped.
    for (CheckResult& result : results)
        if (std::optional<std::string> why =
                WhyNotSelected(options.selection, *varnel::checktable::FindCheck(result.id)))
            result = CheckResult::Skip(result.id, *why);
    const size_t runChecksAt = results.size();
    if (options.engines.windows) {
        bool loadable = fileChecks.loadable;
        std::string cannotRun = fileChecks.cannotRun;
        if (loadable) {
            // A module that Windows would refuse is not run under Wine, which would load it anyway.
            const LoaderVerdict verdict = CheckAsWindowsLoader(plugin, systemDlls);
            if (verdict.status != 0) {
                loadable = false;
                cannotRun = Escaped(verdict.reason);
            }
        }
        RunOnEngine(command, "windows", loadable, cannotRun, options, results);
    }
    if (options.engines.console) {
        // The console engine's loader is its own: it refuses what a console host refuses.
        CaseCommand console = command;
        console.runner = options.console;
        console.simulator.clear();
        // The console engine keeps no transcripts.
        console.transcripts.clear();
        RunOnEngine(console, "console", fileChecks.loadable, fileChecks.cannotRun, options, results);
    }
    if (options.engines.windows && options.engines.console) InterleaveEngines(results, runChecksAt);
    // Both engines name code addresses by RVA alone; their reasons are read here with the
    // module's symbols, once, whichever engine ran them, and each finding gets its call stack.
    NameFindings(results, runChecksAt, varnel::symbols::ModuleSymbols::Open(plugin, options.symbols));
    summary.durationMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    outcome.status = CountResults(results).failed == 0 ? kExitPassed : kExitFailed;
    return outcome;
}

// Each plug-in's transcripts folder: DIR itself for one plug-in, DIR/<file name> for each of
// several (".2", ".3" after a name that came before), made when missing; the folders' whole paths,
// as the simulator runs elsewhere (under Wine), or the error.
std::optional<std::string> TranscriptFolders(const std::string& folder, const std::vector<std::string>& plugins,
                                             std::vector<std::string>& folders) {
    std::vector<std::string> wanted;
    for (const std::string& plugin : plugins) {
        if (folder.empty() || plugins.size() == 1) {
            wanted.push_back(folder);
            continue;
        }
        const std::string name = plugin.substr(plugin.rfind('/') + 1);
        std::string chosen = folder + "/" + name;
        for (unsigned k = 2; std::find(wanted.begin(), wanted.end(), chosen) != wanted.end(); ++k)
            chosen = folder + "/" + name + "." + std::to_string(k);
        wanted.push_back(chosen);
    }
    for (const std::string& one : wanted) {
        if (one.empty()) {
            folders.emplace_back();
            continue;
        }
        if (!MakeFolders(one) || ::access(one.c_str(), W_OK) != 0)
            return "the transcripts folder " + one + " cannot be made or written: " + std::strerror(errno);
        char* whole = ::realpath(one.c_str(), nullptr);
        if (whole == nullptr) return "the transcripts folder " + one + " cannot be read";
        folders.emplace_back(whole);
        std::free(whole);
    }
    return std::nullopt;
}

int main(int argc, char** argv) {
    GuardStandardStreams();
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("varnel-check %s\n", ToolVersion().c_str());
        return kExitPassed;
    }
    Options options;
    ParsedOptions parsed;
    std::optional<std::string> problem = AllOptions(argc, argv, parsed);
    if (std::optional<std::string> wrong = Parse(parsed, options); !problem) problem = std::move(wrong);
    if (problem && problem->find("; usage: ") == std::string::npos) *problem += "; " + options.usage;
    if (!problem && options.list) {
        std::ostringstream list;
        if (options.listAsJson) WriteCheckListJson(list);
        else WriteCheckList(list);
        if (auto failed = WriteToStandardStream(STDOUT_FILENO, list.str())) return Error(kExitUnreadable, *failed);
        return kExitPassed;
    }
    std::vector<std::string> plugins;
    const std::optional<std::string> unreadableFolder = ExpandPlugins(options.plugins, plugins);
    if (plugins.empty()) plugins = options.plugins;
    // A report path that would overwrite a plug-in or another report is refused before any file
    // is touched.
    g_reports = ReportsOf(options);
    for (const std::string& plugin : plugins.empty() ? std::vector<std::string>{""} : plugins)
        if (auto conflict = ReportConflict(g_reports, plugin)) return Error(kExitUsage, *conflict);
    for (const std::string& plugin : plugins.empty() ? std::vector<std::string>{""} : plugins)
        g_unfinished.push_back({SummaryOf(options, plugin), {}});
    const char* actions = std::getenv("GITHUB_ACTIONS");
    g_github = options.github || (actions != nullptr && std::string(actions) == "true");
    if (!options.notRun.empty()) {
        const std::vector<PluginReport> reports = Unfinished("the check did not run: " + options.notRun);
        WriteReports(reports);
        WriteGithub(reports);
        return kExitUsage;
    }
    if (problem) return EndEarly(kExitUsage, *problem, "wrong command line");
    // The stop signals' reports come first, so that a signal at any moment after leaves one.
    PrepareReportsForSignals(g_reports, [](ReportFormat format, int signal) {
        return ReportText(
            format, Unfinished(std::string("the check did not finish: interrupted by SIG") + sigabbrev_np(signal)));
    });
    StopCasesOnSignals(WriteReportsForSignal);
    // From here on every report file says the run did not finish until the run replaces it.
    if (auto failed = WriteReports(
            Unfinished("the check did not finish: it was still running, or ended before it wrote its results"), true))
        return EndEarly(kExitUnreadable, *failed);
    if (unreadableFolder) return EndEarly(kExitUnreadable, *unreadableFolder);
    if (options.engines.windows && !IsFile(options.command.runner, X_OK))
        return EndEarly(kExitUnreadable, "the runner " + options.command.runner + " is not an executable file");
    if (options.engines.windows && !IsFile(options.command.simulator, R_OK))
        return EndEarly(kExitUnreadable, "the simulator " + options.command.simulator + " is not a readable file");
    if (options.engines.console && !IsFile(options.console, X_OK))
        return EndEarly(kExitUnreadable, "the console engine " + options.console + " is not an executable file");
    if (!options.systemDlls.empty() && !IsFolder(options.systemDlls))
        return EndEarly(kExitUnreadable, "the system DLL folder " + options.systemDlls + " does not exist");
    std::vector<std::string> transcripts;
    if (auto failed = TranscriptFolders(options.command.transcripts, plugins, transcripts))
        return EndEarly(kExitUnreadable, *failed);

    // The plug-ins side by side, -j at a time, each into its own slot, so that the order of the
    // output is the order given whatever finishes first.
    std::vector<PluginOutcome> outcomes(plugins.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < plugins.size();)
            outcomes[i] = CheckPlugin(options, g_unfinished[i], transcripts[i]);
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < std::min<size_t>(options.jobs, plugins.size()); ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();

    std::vector<PluginReport> reports;
    int status = kExitPassed;
    for (PluginOutcome& outcome : outcomes) {
        if (!outcome.error.empty()) Error(outcome.status, outcome.error);
        status = std::max(status, outcome.status);
        reports.push_back(std::move(outcome.report));
    }
    // The reports first: they hold the verdict a CI job reads. The text report goes to standard
    // error when a report takes standard output.
    const std::optional<std::string> reportProblem = WriteReports(reports);
    std::ostringstream text;
    if (reports.size() == 1) {
        if (outcomes[0].error.empty()) WriteText(text, reports[0].results, reports[0].run.namedEngines);
    } else {
        size_t passed = 0, failed = 0, unread = 0;
        for (size_t i = 0; i < reports.size(); ++i) {
            text << "== " << reports[i].run.plugin << "\n";
            if (!outcomes[i].error.empty()) {
                text << "not checked: " << outcomes[i].error << "\n";
                ++unread;
                continue;
            }
            WriteText(text, reports[i].results, reports[i].run.namedEngines);
            ++(outcomes[i].status == kExitPassed ? passed : failed);
        }
        text << "== " << reports.size() << " plug-ins: " << passed << " passed, " << failed << " failed";
        if (unread > 0) text << ", " << unread << " not checked";
        text << "\n";
    }
    const std::optional<std::string> textProblem =
        WriteToStandardStream(ReportOnStandardOutput() ? STDERR_FILENO : STDOUT_FILENO, text.str());
    const std::optional<std::string> githubProblem = WriteGithub(reports);
    for (const std::optional<std::string>& lost : {reportProblem, textProblem, githubProblem})
        if (lost) return Error(kExitUnreadable, *lost);
    return status;
}

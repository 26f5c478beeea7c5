#include "CheckOptions.h"

#include "Configuration.h"

#include "CheckTable.h"
#include "HelpText.h"

#include <unistd.h>

#include <ctime>
#include <random>

namespace varnel::check {

namespace {

constexpr unsigned kDefaultRoundsUntilFail = 100;  // --repeat-until-fail without --repeat
using varnel::checktable::kDefaultFuzzRuns;
using varnel::options::ParsedOptions;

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
    text("--name", options.name);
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

}  // namespace

// varnel-check's own usage, from the table of options.
std::string CheckerUsage() {
    return "usage: varnel-check" + varnel::options::OptionsUsage(varnel::options::kChecker) +
           " PLUGIN.dll|FOLDER... | varnel-check --list" + varnel::options::OptionsUsage(varnel::options::kCheckerList);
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

}  // namespace varnel::check

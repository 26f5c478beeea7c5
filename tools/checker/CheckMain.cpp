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

#include "CheckInputs.h"
#include "CheckList.h"
#include "CheckOptions.h"
#include "CheckReports.h"
#include "CheckRun.h"
#include "Report.h"
#include "ReportFiles.h"
#include "ToolExitStatus.h"

#include "OptionParser.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace varnel::check;
using varnel::options::ParsedOptions;

// The name that starts each error line.
std::string g_name = "varnel-check";

int Error(int status, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", g_name.c_str(), message.c_str());
    return status;
}

// Ends a run before its checks are through: the error line, and each report saying why (the
// message, after `what` when given).
int EndEarly(const RunReports& runReports, int status, const std::string& message, const std::string& what = {}) {
    const std::vector<PluginReport> reports = runReports.Unfinished(what.empty() ? message : what + ": " + message);
    runReports.Write(reports);
    runReports.WriteGithub(reports);
    return Error(status, message);
}

// --list: the check table, as text or as one JSON document.
int ListChecks(const Options& options) {
    std::ostringstream list;
    if (options.listAsJson) WriteCheckListJson(list);
    else WriteCheckList(list);
    if (auto failed = WriteToStandardStream(STDOUT_FILENO, list.str())) return Error(kExitUnreadable, *failed);
    return kExitPassed;
}

// A program or folder the options name that is not there, in words, or nothing.
std::optional<std::string> MissingTool(const Options& options) {
    if (options.engines.windows && !IsFile(options.command.runner, X_OK))
        return "the runner " + options.command.runner + " is not an executable file";
    if (options.engines.windows && !IsFile(options.command.simulator, R_OK))
        return "the simulator " + options.command.simulator + " is not a readable file";
    if (options.engines.console && !IsFile(options.console, X_OK))
        return "the console engine " + options.console + " is not an executable file";
    if (!options.systemDlls.empty() && !IsFolder(options.systemDlls))
        return "the system DLL folder " + options.systemDlls + " does not exist";
    return std::nullopt;
}

// The plug-ins side by side, -j at a time, each into its own slot, so that the order of the
// output is the order given whatever finishes first.
std::vector<PluginOutcome> CheckPlugins(const Options& options, const RunReports& runReports,
                                        const std::vector<std::string>& plugins,
                                        const std::vector<std::string>& transcripts) {
    std::vector<PluginOutcome> outcomes(plugins.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < plugins.size();)
            outcomes[i] = CheckPlugin(options, runReports.UnfinishedOf(i), transcripts[i]);
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < std::min<size_t>(options.jobs, plugins.size()); ++j) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return outcomes;
}

// The text report: one plug-in's lines, or each plug-in's under its name and the count of them.
std::string TextReport(const std::vector<PluginReport>& reports, const std::vector<PluginOutcome>& outcomes) {
    std::ostringstream text;
    if (reports.size() == 1) {
        if (outcomes[0].error.empty()) WriteText(text, reports[0].results, reports[0].run.namedEngines);
        return text.str();
    }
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
    return text.str();
}

// Every plug-in's results: the reports first, as they hold the verdict a CI job reads, then the
// text report (to standard error when a report takes standard output) and GitHub's output; the
// worst status of the plug-ins, or 3 when some output could not be written.
int Conclude(const RunReports& runReports, std::vector<PluginOutcome>& outcomes) {
    std::vector<PluginReport> reports;
    int status = kExitPassed;
    for (PluginOutcome& outcome : outcomes) {
        if (!outcome.error.empty()) Error(outcome.status, outcome.error);
        status = std::max(status, outcome.status);
        reports.push_back(std::move(outcome.report));
    }
    const std::optional<std::string> reportProblem = runReports.Write(reports);
    const std::optional<std::string> textProblem = WriteToStandardStream(
        runReports.OnStandardOutput() ? STDERR_FILENO : STDOUT_FILENO, TextReport(reports, outcomes));
    const std::optional<std::string> githubProblem = runReports.WriteGithub(reports);
    for (const std::optional<std::string>& lost : {reportProblem, textProblem, githubProblem})
        if (lost) return Error(kExitUnreadable, *lost);
    return status;
}

}  // namespace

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
    g_name = options.name;
    if (problem && problem->find("; usage: ") == std::string::npos) *problem += "; " + options.usage;
    if (!problem && options.list) return ListChecks(options);
    std::vector<std::string> plugins;
    const std::optional<std::string> unreadableFolder = ExpandPlugins(options.plugins, plugins);
    if (plugins.empty()) plugins = options.plugins;
    // A report path that would overwrite a plug-in or another report is refused before any file
    // is touched.
    const std::vector<ReportDestination> destinations = ReportsOf(options);
    std::vector<PluginReport> unfinished;
    for (const std::string& plugin : plugins.empty() ? std::vector<std::string>{""} : plugins)
        if (auto conflict = ReportConflict(destinations, plugin)) return Error(kExitUsage, *conflict);
    for (const std::string& plugin : plugins.empty() ? std::vector<std::string>{""} : plugins)
        unfinished.push_back({SummaryOf(options, plugin), {}});
    const char* actions = std::getenv("GITHUB_ACTIONS");
    const RunReports runReports(destinations, std::move(unfinished),
                                options.github || (actions != nullptr && std::string(actions) == "true"));
    if (!options.notRun.empty()) {
        const std::vector<PluginReport> reports = runReports.Unfinished("the check did not run: " + options.notRun);
        runReports.Write(reports);
        runReports.WriteGithub(reports);
        return kExitUsage;
    }
    if (problem) return EndEarly(runReports, kExitUsage, *problem, "wrong command line");
    // The stop signals' reports come first, so that a signal at any moment after leaves one.
    PrepareReportsForSignals(runReports.Destinations(), [&runReports](ReportFormat format, int signal) {
        return ReportText(format, runReports.Unfinished(std::string("the check did not finish: interrupted by SIG") +
                                                        sigabbrev_np(signal)));
    });
    StopCasesOnSignals(WriteReportsForSignal);
    // From here on every report file says the run did not finish until the run replaces it.
    if (auto failed = runReports.Write(
            runReports.Unfinished(
                "the check did not finish: it was still running, or ended before it wrote its results"),
            true))
        return EndEarly(runReports, kExitUnreadable, *failed);
    if (unreadableFolder) return EndEarly(runReports, kExitUnreadable, *unreadableFolder);
    if (auto missing = MissingTool(options)) return EndEarly(runReports, kExitUnreadable, *missing);
    std::vector<std::string> transcripts;
    if (auto failed = TranscriptFolders(options.command.transcripts, plugins, transcripts))
        return EndEarly(runReports, kExitUnreadable, *failed);
    std::vector<PluginOutcome> outcomes = CheckPlugins(options, runReports, plugins, transcripts);
    return Conclude(runReports, outcomes);
}

#include "CheckRun.h"

#include "FileChecks.h"
#include "FindingSymbols.h"
#include "LoaderCheck.h"
#include "Text.h"
#include "ToolExitStatus.h"

#include "CheckTable.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace varnel::check {

namespace {

using namespace varnel::pe;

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

}  // namespace varnel::check

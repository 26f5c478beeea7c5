// varnel-check's options: where they come from (a configuration file, the VARNEL_CHECK_*
// variables, the command line, each read through the one table of options, tools/options) and
// what they mean for the run: the checks, the engines, the rounds, the fuzzer, the reports.
#ifndef VARNEL_CHECKER_CHECK_OPTIONS_H
#define VARNEL_CHECKER_CHECK_OPTIONS_H

#include "CaseRunner.h"
#include "CheckSelection.h"
#include "Report.h"
#include "ReportFiles.h"

#include "OptionParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

// varnel-check's own usage, from the table of options.
std::string CheckerUsage();

// The engines that run the run checks (--engine).
struct Engines {
    bool windows = true;
    bool console = false;
};

struct Options {
    std::string name = "varnel-check";  // --name: the name that starts each error line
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

// The options: those of the configuration file that --config names, over them those of the
// VARNEL_CHECK_* variables, over them the command line's own, each place read through the table
// of options, a single-valued option of a later place replacing an earlier one's; the first error
// reading them, or nothing. --list reads the command line alone.
std::optional<std::string> AllOptions(int argc, char** argv, options::ParsedOptions& parsed);

// The options' meaning once every one is read; returns an error message for a wrong command line.
std::optional<std::string> Parse(const options::ParsedOptions& parsed, Options& options);

// The report files the command line names, in the order their formats are written.
std::vector<ReportDestination> ReportsOf(const Options& options);

// What the reports say about a run of `plugin`, from the options.
RunSummary SummaryOf(const Options& options, const std::string& plugin);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_OPTIONS_H

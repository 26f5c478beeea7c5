/*
 * Defines the option rows as constant data and derives three things from them: the row that a word
 * means to a given taker, the bounds in words, and the usage form. A name alone does not identify
 * a row, because "--console", "--json" and "--name" each have two with different meanings, so
 * lookups go by name and taker bits together. Error reasons, usage text and the tab-separated
 * listing draw on the same rows, so changing a bound here changes what is accepted and what is
 * printed. The header has to be included first: its extern declarations give these const objects
 * external linkage, which a const at namespace scope otherwise lacks.
 */
#include "OptionTable.h"

#include "CheckTable.h"
#include "RunPlan.h"

namespace varnel::options {

namespace {

// The takers of the options most of them share.
constexpr unsigned kRuns = kRun | kConsole;  // a run of either engine
// The two engine programs, kept apart from the front end's modes. A row marked kRuns | kEngines is
// accepted both from the user and by the program started for the run, while "--budget" names only
// kConsole and kConsoleEngine and is refused by the Windows engine's side.
constexpr unsigned kEngines = kSupervisor | kConsoleEngine;
// Leaves out the two list takers on purpose. That keeps the rows of "--json" disjoint: a flag when
// the checks are listed, an option with a FILE when they are made. Adding kList here would give
// one name two rows for the same taker, and the earlier one would win.
constexpr unsigned kChecks = kCheck | kChecker;
// The largest uint32_t, 4294967295, for options limited only by the type that holds them.
// RangeText prints it like any other bound, so a refused seed is told "0 to 4294967295".
constexpr uint32_t kMost = 0xFFFFFFFFu;
// Taken from the run plan rather than written again, so that the parser's limit on "--frames" and
// the plan's own constant cannot drift apart.
constexpr uint32_t kMostFrames = host::RunPlan::kMaxFrames;
// The upper bound of "--fuzz-runs", shared with the check table for the same reason; the row sets
// the lower bound to 1, so zero runs are refused.
constexpr uint32_t kMostFuzzRuns = checktable::kMostFuzzRuns;
// A row keeps its default as text, so the number in the check table cannot be used there directly.
// This stops the build when that constant moves away from 20; the "20" in the row and the one here
// then have to change together, since NumberByDefault reads the row's text.
static_assert(checktable::kDefaultFuzzRuns == 20, "--fuzz-runs' default in the table below is the check table's");

}  // namespace

// clang-format off
const Option kOptions[] = {
    // The front end's modes.
    {"--check", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kCheck | kList,
     "the conformance check (below)"},
    {"--console", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kConsole,
     "run on the emulated console (below), with no Windows and no Wine"},
    {"--list", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kList | kCheckerList,
     "(--check) list the checks instead of making them"},
    {"--json", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kList | kCheckerList,
     "(--check --list) the list as one JSON document"},
    {"--new-plugin", nullptr, "DIR", Argument::Text, 0, 0, nullptr, nullptr, false, kNewPlugin,
     "a new plug-in project in DIR from the SDK's template"},
    {"--name", nullptr, "NAME", Argument::Text, 0, 0, nullptr, "FrameFlasher", false, kNewPlugin,
     "(--new-plugin) the plug-in's class name: a capital letter, then letters and digits"},
    {"--prepare", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kPrepare,
     "make the Wine prefix now (for a CI job's cache) and print its path"},
    {"--deploy", nullptr, "ftp://HOST[:PORT]/PATH/", Argument::Text, 0, 0, nullptr, nullptr, false, kDeploy,
     "check the module, then put it on a console over FTP, keeping the one there as NAME.previous"},
    {"--deployed", nullptr, "ftp://HOST[:PORT]/PATH/", Argument::Text, 0, 0, nullptr, nullptr, false, kDeploy,
     "what the console holds"},
    {"--rollback", nullptr, "ftp://HOST[:PORT]/PATH/", Argument::Text, 0, 0, nullptr, nullptr, false, kDeploy,
     "put NAME.previous back"},
    {"--version", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, 0, "the SDK's version"},
    {"--help", "-h", "", Argument::None, 0, 0, nullptr, nullptr, false, kRuns | kCheck | kSupervisor,
     "this text"},

    // A run of either engine.
    {"--frames", nullptr, "N", Argument::Whole, 0, kMostFrames, nullptr, "0", false, kRuns | kEngines,
     "after OnInitialize, N frames of OnFrameMove, OnRender and OnNotify"},
    {"--timeout", nullptr, "SECONDS", Argument::Whole, 1, 86400, nullptr, "10", false,
     kRuns | kEngines | kChecks, "the longest one plug-in operation may take"},
    {"--memory-limit", nullptr, "BYTES", Argument::Whole, 0, kMost, nullptr, "no limit", false,
     kRuns | kEngines | kChecks, "the most the host's AllocateMemory gives the plug-in at once; 0 gives none at all"},
    {"--quiet", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kRuns | kEngines,
     "only the LED lines at the end and the errors, for long frame runs (--console: the costs too)"},
    {"--record", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kRuns,
     "also write the run's event lines to FILE, a transcript (not with --quiet)"},
    {"--expect", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kRuns,
     "compare the run's event lines with the transcript FILE: status 23 and a short diff when they differ"},
    {"--symbols", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false,
     kRuns | kConsoleEngine | kChecks,
     "the module's PDB or debug file kept elsewhere, by which every code address of a message is named "
     "with its function, file and line (also --check)"},
    {"--budget", nullptr, "INSTRUCTIONS", Argument::Whole, 1, kMost, nullptr,
     "what the console runs in --timeout seconds", false, kConsole | kConsoleEngine,
     "(--console) the most instructions one operation may execute"},
    {"--relocate", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kConsole | kConsoleEngine,
     "(--console) load the module away from its preferred base"},
    {"--profile", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kConsole | kConsoleEngine,
     "(--console) after the costs, where the instructions went: the ten costliest functions"},
    {"--profile-out", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kConsole | kConsoleEngine,
     "(--console) write the profile's folded stacks (\"a;b;c COUNT\") to FILE"},
    {"--profile-svg", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kConsole | kConsoleEngine,
     "(--console) write the profile's flame graph to FILE, an SVG image"},

    // The conformance check.
    {"--engine", nullptr, "ENGINE", Argument::Choice, 0, 0, "windows|console|both", "windows", false,
     kChecks | kDeploy, "where the run checks run"},
    {"--level", nullptr, "LEVEL", Argument::Choice, 0, 0, "quick|full|fuzz", "full", false, kChecks,
     "how deep: quick, the file checks and frames; full, every check but the fuzzer; fuzz, every check"},
    {"--only", nullptr, "ID,...", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "exactly these checks, whatever their level"},
    {"--skip", nullptr, "ID,...|ID=REASON", Argument::Text, 0, 0, nullptr, nullptr, true, kChecks,
     "every check but these, or one with the reason; may be given more than once"},
    {"--rerun-failed", nullptr, "REPORT.json", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "the checks that failed in an earlier JSON report"},
    {"--config", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "take options from FILE first (then the VARNEL_CHECK_* variables; the command line counts last)"},
    {"--repeat", nullptr, "N", Argument::Whole, 1, 1000, nullptr, "1", false, kChecks,
     "the run checks N times, each round in fresh processes"},
    {"--repeat-until-fail", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kChecks,
     "stop the rounds at the first that fails (at most N of --repeat N, 100 without it)"},
    {"--fuzz", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kChecks, "the same as --level fuzz"},
    {"--seed", nullptr, "S", Argument::Whole, 0, kMost, nullptr, "a new one each time", false,
     kChecks | kEngines, "(--fuzz) the seed the fuzzer draws its runs from"},
    {"--fuzz-runs", nullptr, "N", Argument::Whole, 1, kMostFuzzRuns, nullptr, "20", false, kChecks | kEngines,
     "(--fuzz) how many runs the fuzzer draws"},
    {"--json", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "the results as one JSON document (\"-\": standard output, the text report then on standard error)"},
    {"--junit", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "the results as a JUnit XML report"},
    {"--sarif", nullptr, "FILE", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks,
     "the results as a SARIF 2.1.0 log"},
    {"--github", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kChecks,
     "GitHub's annotations and step summary (as GITHUB_ACTIONS=true)"},
    {"--transcripts", nullptr, "DIR", Argument::Text, 0, 0, nullptr, nullptr, false, kChecks | kSupervisor,
     "keep each run check's event lines in DIR/<id>.txt"},
    {"--jobs", "-j", "N", Argument::Whole, 1, 64, nullptr, "1", false, kChecks,
     "with several plug-ins, check N of them side by side"},

    // Putting a module on a console (varnel-deploy reads these itself).
    {"--as", nullptr, "NAME", Argument::Text, 0, 0, nullptr, "VarnelLoaderPlugin.dll", false, kDeploy,
     "(--deploy) the module's name in the console's folder"},
    {"--force", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kDeploy,
     "(--deploy) send a module that failed the check, saying so"},
    {"--verify", nullptr, "", Argument::None, 0, 0, nullptr, nullptr, false, kDeploy,
     "(--deploy) read the upload back and compare its SHA-256"},
    {"--ftp-timeout", nullptr, "S", Argument::Whole, 1, 3600, nullptr, "30", false, kDeploy,
     "(--deploy) the longest wait for a connection, a reply or a stalled transfer"},

    // What the front end tells the programs it starts.
    {"--name", nullptr, "NAME", Argument::Text, 0, 0, nullptr, nullptr, false,
     kConsoleEngine | kChecker | kCheckerList, "the program to report errors as"},
    {"--check-cases", nullptr, "ID,...", Argument::Text, 0, 0, nullptr, nullptr, false, kEngines,
     "run these run checks, each in a process of its own, and print their verdicts and END"},
    {"--grace", nullptr, "SECONDS", Argument::Seconds, 0, 86400, nullptr, "30", false, kChecker,
     "how much longer than its cases the engine's process may take"},
    {"--usage", nullptr, "TEXT", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker | kCheckerList,
     "the usage line of the command the user typed"},
    {"--not-run", nullptr, "REASON", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker,
     "write only the reports, saying the check did not run and why"},
    {"--console", nullptr, "PATH", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker,
     "the console engine's program"},
    {"--runner", nullptr, "PATH", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker,
     "the program that runs the Windows engine (wine-run.sh)"},
    {"--simulator", nullptr, "PATH", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker,
     "the Windows engine's program (varnel-host.exe)"},
    {"--system-dlls", nullptr, "DIR", Argument::Text, 0, 0, nullptr, nullptr, false, kChecker,
     "the system DLLs of the Wine prefix, for the imports check"},
};
// clang-format on
const size_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

// Takes the first row in table order that matches the name and shares at least one bit with
// `takers`. Pass a single taker where a name has two rows: "--json" gives the flag for kList and
// the FILE option for kCheck, but with both bits set it gives the flag, which stands first. A row
// whose takers are 0, as for "--version", is never returned.
const Option* FindOption(std::string_view name, unsigned takers) {
    for (const Option& option : kOptions) {
        // The null test has to come first, because most rows have no alias and comparing a
        // string_view with a null pointer is undefined.
        const bool named = name == option.name || (option.alias != nullptr && name == option.alias);
        // A row with the right name but other takers does not end the search, so kChecker passes
        // over the "--console" flag and reaches the later row that takes a PATH.
        if (named && (option.takers & takers) != 0) return &option;
    }
    // Covers both a name that no row has and one that belongs to other takers. ParseOptions scans
    // the table again to tell the two apart for its reason.
    return nullptr;
}

// Reads only the fields that belong to the row's kind. The text is worded to fit inside a
// sentence, as in "--timeout takes a whole number of seconds from 1 to 86400".
std::string RangeText(const Option& option) {
    switch (option.kind) {
        case Argument::Whole: return std::to_string(option.least) + " to " + std::to_string(option.most);
        // Zero itself is excluded and `least` is not consulted, which matches the test in
        // ValueProblem. A row of this kind can therefore not raise its lower bound through
        // `least`.
        case Argument::Seconds: return "above 0 and at most " + std::to_string(option.most);
        // The row must have `choices` set, since a string_view cannot be built from a null
        // pointer.
        case Argument::Choice: {
            const std::string_view choices = option.choices;
            // With a single choice there is no bar and this is npos; the loop then only copies
            // characters and never compares against it.
            const size_t last = choices.rfind('|');
            std::string text;
            // Copies the choices and replaces each bar, the last one with " or ". In
            // "windows|console|both" the bars are at 7 and 15, so 7 becomes a comma and 15 the
            // "or", giving "windows, console or both". Two choices get no comma.
            for (size_t i = 0; i < choices.size(); ++i) {
                if (choices[i] != '|') text += choices[i];
                else text += i == last ? " or " : ", ";
            }
            return text;
        }
        // Flags and text have no bounds to state. Callers can test for the empty string, as the
        // tab-separated listing does when it prints "-" in its place.
        default: return "";
    }
}

// Starts from the table name and leaves the alias out, so a "-j" without its value is answered
// with "-j needs a value (--jobs N)".
std::string Synopsis(const Option& option) {
    std::string text = option.name;
    // Shows the choices themselves in place of the argument's name: "--engine
    // windows|console|both", not "--engine ENGINE". The row's `argument` is thus not used here for
    // this kind.
    if (option.kind == Argument::Choice) return text + " " + option.choices;
    // A flag has "" as its argument and ends as the bare name, without a trailing space. The first
    // character is read without a null test, so a new row must give "" and not nullptr.
    if (*option.argument != '\0') text += std::string(" ") + option.argument;
    return text;
}

}  // namespace varnel::options

// The one table of the command-line options of varnel-host and of the programs it starts: each
// option's name, its argument, its bounds and default, its help line, its line in the reference
// pages and who takes it. Every program parses its command line through this table
// (OptionParser.h), `varnel-host --help` is written from it (HelpText.h) and the option tables of
// docs/simulator.md and docs/checks.md are held equal to it (OptionPages.h). Pure C++17, so that
// the Windows program links it too.
#ifndef VARNEL_OPTIONS_OPTION_TABLE_H
#define VARNEL_OPTIONS_OPTION_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel::options {

// Who takes an option: the front end's modes, and the programs the front end starts.
enum Taker : unsigned {
    kRun = 1u << 0,  // varnel-host PLUGIN.dll: a run of the Windows engine
    kConsole = 1u << 1,  // varnel-host --console PLUGIN.dll
    kCheck = 1u << 2,  // varnel-host --check PLUGIN.dll|FOLDER...
    kList = 1u << 3,  // varnel-host --check --list (varnel-check --list)
    kDeploy = 1u << 4,  // varnel-host --deploy, --deployed, --rollback
    kNewPlugin = 1u << 5,  // varnel-host --new-plugin DIR
    kPrepare = 1u << 6,  // varnel-host --prepare
    kSupervisor = 1u << 7,  // varnel-host.exe, the Windows engine's supervisor
    kConsoleEngine = 1u << 8,  // varnel-console-host
    kChecker = 1u << 9,  // varnel-check
    kCheckerList = 1u << 10,  // varnel-check --list
};
inline constexpr unsigned kFrontEndModes = kRun | kConsole | kCheck | kList | kDeploy | kNewPlugin | kPrepare;

// What an option's argument is.
enum class Argument {
    None,  // a flag
    Whole,  // a whole number within [least, most]
    Seconds,  // a number of seconds above 0 and at most `most`, fractions allowed
    Choice,  // one of `choices`, separated by '|'
    Text,  // any text but ""
};

struct Option {
    const char* name;  // "--frames"
    const char* alias;  // "-h", or nullptr
    const char* argument;  // the argument's name in usage lines, "N"; "" for a flag
    Argument kind;
    uint32_t least;  // Whole: the bounds
    uint32_t most;  // Whole and Seconds: the most
    const char* choices;  // Choice: "windows|console|both"
    const char* byDefault;  // the default in words, or nullptr
    bool repeatable;  // given more than once, each counts (--skip); otherwise a second one is refused
    unsigned takers;  // Taker bits
    const char* help;  // the --help line, after the name and argument
};

// Every option, each (name, taker) once. A name may have two rows for disjoint takers: `--console`
// is the front end's mode and the checker's path of the console engine.
extern const Option kOptions[];
extern const size_t kOptionCount;

// The first row of `name` (or its alias) that one of `takers` takes; nullptr when none does.
const Option* FindOption(std::string_view name, unsigned takers);

// The bounds in words: "0 to 100000" for a whole number, "above 0 and at most 86400" for seconds,
// "windows, console or both" for a choice; "" for text and flags.
std::string RangeText(const Option& option);

// The option as a usage line names it: "--frames N", "--quiet".
std::string Synopsis(const Option& option);

}  // namespace varnel::options

#endif  // VARNEL_OPTIONS_OPTION_TABLE_H

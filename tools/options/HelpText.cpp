#include "HelpText.h"

#include <string_view>

#include "ExitStatus.h"
#include "OptionTable.h"

namespace varnel::options {

namespace {

const size_t kWidth = 100;  // The help's lines are wrapped to this many columns.
const size_t kHelpColumn = 24;  // where an option's help line starts
const char kUnbroken = '\x01';  // a space a usage line is not wrapped at

// A mode of the front end: the flag that chooses it, what follows its options, and its rows.
struct Mode {
    unsigned taker;
    const char* flag;  // "" for a run of the Windows engine
    const char* operands;
};
const Mode kModes[] = {
    {kRun, "", "PLUGIN.dll"},
    {kConsole, "--console", "PLUGIN.dll"},
    {kCheck, "--check", "PLUGIN.dll|FOLDER..."},
    {kList, "--check --list", ""},
    {kNewPlugin, "--new-plugin DIR", ""},
    {kPrepare, "--prepare", ""},
    {kDeploy, "--deploy ftp://HOST[:PORT]/PATH/", "PLUGIN.dll"},
};

// Whether a row is the flag that chooses a mode, which its usage names first.
bool IsModeFlag(const Option& option) {
    const std::string_view name = option.name;
    return name == "--check" || name == "--console" || name == "--list" || name == "--new-plugin" ||
           name == "--prepare" || name == "--deploy" || name == "--deployed" || name == "--rollback" ||
           name == "--help";
}

// Lines of at most kWidth columns from `text`, the first led by `first`, the rest by `indent`.
void Wrap(const std::string& first, const std::string& indent, const std::string& text,
          std::vector<std::string>& lines) {
    std::string line = first;
    size_t start = 0;
    bool empty = true;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            lines.push_back(line);
            line = indent;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
        start = end + 1;
    }
    lines.push_back(line);
}

const char* const kAbout[] = {
    "Loads a loader plug-in DLL, plays the console host's part, emulates the SMC's LED and shows what the "
    "plug-in did: one line per host call, each result, and the LED at the end. The plug-in runs in a worker "
    "process of its own, so nothing it does can decide the result.",
};

const char* const kCheckAbout =
    "varnel-host --check PLUGIN.dll runs the conformance check: one line per check (PASS, WARN, FAIL with the "
    "reason, or SKIP for one the options leave out or the engine cannot run), then \"N passed, N failed\"; exit "
    "status 0 when nothing failed, 1 when a check failed, 2 and 3 as below. --level, --only and --skip choose "
    "the checks, --repeat runs them N times, --fuzz adds the seeded fuzzer, --json, --junit and --sarif write the "
    "results for CI systems (\"-\": to standard output; a file says \"incomplete\" until the check has ended), "
    "--transcripts keeps each run's event lines and its error. Several plug-ins (or folders of them) are checked "
    "in one call, -j N of them side by side. --config FILE and VARNEL_CHECK_* variables (VARNEL_CHECK_TIMEOUT=20) "
    "give options too, the command line counting last. --engine runs the checks that run the plug-in on the "
    "Windows engine (the default), on the console engine (below) or on both. varnel-host --check --list lists "
    "the checks; docs/checks.md, beside the README, explains each option and check.";

const char* const kConsoleAbout =
    "varnel-host --console PLUGIN.dll runs the same plug-in run natively on an emulated console (Pentium III, "
    "the console host's own loader, no Windows and no Wine) with the same lines and statuses, stops at the first "
    "instruction the console's CPU lacks (16), and shows the instructions each operation executes and their "
    "least time at 733 MHz. --profile adds where they went, --profile-out and --profile-svg write the folded "
    "stacks and the flame graph. Instruction counts: the same on every run.";

// An option's help line with its bounds and default: "the longest ... (1 to 86400; default 10)".
std::string HelpOf(const Option& option) {
    std::string text = option.help;
    std::string range = option.kind == Argument::Choice ? "" : RangeText(option);
    if (option.byDefault != nullptr)
        range += (range.empty() ? "default " : "; default ") + std::string(option.byDefault);
    if (!range.empty()) text += " (" + range + ")";
    return text;
}

}  // namespace

std::string OptionsUsage(unsigned taker) {
    std::string usage;
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        if ((option.takers & taker) == 0 || IsModeFlag(option) || std::string_view(option.name) == "--version")
            continue;
        std::string shown = Synopsis(option);
        if (option.alias != nullptr && option.alias[1] != '-')
            shown = std::string(option.alias) + shown.substr(shown.find(' '));
        usage += " [" + shown + "]";
        if (option.repeatable) usage += "...";
    }
    return usage;
}

std::string ModeUsage(unsigned taker) {
    for (const Mode& mode : kModes) {
        if (mode.taker != taker) continue;
        std::string usage = "varnel-host";
        if (*mode.flag != '\0') usage += std::string(" ") + mode.flag;
        usage += OptionsUsage(taker);
        if (*mode.operands != '\0') usage += std::string(" ") + mode.operands;
        if (taker == kDeploy)
            usage += " | varnel-host --deployed ftp://HOST[:PORT]/PATH/ | --rollback ftp://HOST[:PORT]/PATH/";
        return usage;
    }
    return "varnel-host --help";
}

std::string UsageOf(unsigned taker) { return "usage: " + ModeUsage(taker); }

std::vector<std::string> HelpLines() {
    std::vector<std::string> lines;
    bool first = true;
    for (const Mode& mode : kModes) {
        std::string usage = ModeUsage(mode.taker);
        std::string more;  // --deployed and --rollback, on a line of their own
        if (const size_t bar = usage.find(" | varnel-host "); bar != std::string::npos) {
            more = usage.substr(bar + 3);
            usage.resize(bar);
        }
        for (const std::string& one : {usage, more}) {
            if (one.empty()) continue;
            // An option and its argument stay on one line: the spaces inside brackets do not break.
            std::string kept = one;
            for (size_t i = 0, depth = 0; i < kept.size(); ++i) {
                depth += kept[i] == '[' ? 1 : kept[i] == ']' ? -1 : 0;
                if (kept[i] == ' ' && depth > 0) kept[i] = kUnbroken;
            }
            const size_t from = lines.size();
            Wrap(first ? "usage: " : "       ", "                   ", kept, lines);
            for (size_t i = from; i < lines.size(); ++i)
                for (char& c : lines[i])
                    if (c == kUnbroken) c = ' ';
            first = false;
        }
    }
    lines.push_back("       varnel-host --version   the SDK's version");
    lines.push_back("       varnel-host --help, -h   this text");
    lines.push_back("");
    for (const char* paragraph : kAbout) Wrap("", "", paragraph, lines);
    lines.push_back("");
    lines.push_back("options:");
    for (size_t i = 0; i < kOptionCount; ++i) {
        const Option& option = kOptions[i];
        if ((option.takers & kFrontEndModes) == 0 && std::string_view(option.name) != "--version") continue;
        // A name with two rows in the front end's modes (--json) is shown once, by its first.
        if (FindOption(option.name, kFrontEndModes) != &option && (option.takers & kFrontEndModes) != 0) continue;
        std::string shown = "  ";
        if (option.alias != nullptr) shown += std::string(option.alias) + ", ";
        shown += Synopsis(option);
        if (shown.size() + 1 > kHelpColumn) {
            lines.push_back(shown);
            shown.clear();
        }
        shown.resize(kHelpColumn, ' ');
        Wrap(shown, std::string(kHelpColumn, ' '), HelpOf(option), lines);
    }
    lines.push_back("");
    Wrap("", "", kCheckAbout, lines);
    lines.push_back("");
    Wrap("", "", kConsoleAbout, lines);
    lines.push_back("");
    lines.push_back("exit status:");
    for (const host::ExitStatusMeaning& status : host::kSimulatorStatuses) {
        const std::string number = status.status;
        lines.push_back(std::string(4 - number.size(), ' ') + number + "  " + status.meaning);
    }
    lines.push_back("the varnel-host front end adds:");
    for (const host::ExitStatusMeaning& status : host::kScriptStatuses) {
        const std::string number = status.status;
        lines.push_back(std::string(number.size() < 4 ? 4 - number.size() : 2, ' ') + number + "  " + status.meaning);
    }
    lines.push_back("--deploy, --deployed and --rollback (varnel-host --deploy --help) add:");
    for (const host::ExitStatusMeaning& status : host::kDeployStatuses)
        lines.push_back(std::string(2, ' ') + status.status + "  " + status.meaning);
    lines.push_back("");
    lines.push_back("Every error is one line on standard error that starts with \"varnel-host: error:\".");
    return lines;
}

}  // namespace varnel::options

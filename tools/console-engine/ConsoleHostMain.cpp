// varnel-console-host: runs a loader plug-in on an emulated console (`./varnel-host --console`).
//
//   varnel-console-host [--name NAME] [--frames N] [--timeout SECONDS] [--budget INSTRUCTIONS]
//                       [--relocate] [--symbols FILE] [--profile] [--profile-out FILE]
//                       [--profile-svg FILE] PLUGIN.dll
//   varnel-console-host --check-cases ID[,ID...] [--timeout SECONDS] [--memory-limit BYTES]
//                       [--seed S --fuzz-runs N] PLUGIN.dll
//
// --name is the program to report errors as (the varnel-host script runs this tool on the user's
// behalf); --budget limits the instructions of each operation (default: what the console runs in
// --timeout seconds); --relocate loads the image away from its preferred base; --memory-limit,
// --seed and --fuzz-runs are the run checks' as the checker passes them. A run's error names the
// function, file and line behind each code address from the module's symbols (--symbols names a
// PDB or debug file kept elsewhere; tools/symbols); a check case's reasons are named by the
// checker, which shows them. --profile shows after the costs where the instructions went, by
// function (ProfileReport.h); --profile-out writes the folded stacks, --profile-svg the flame
// graph (FlameGraph.h); either asks for the profile. The exit statuses
// are the host simulator's (ExitStatus.h).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "AddressText.h"
#include "CheckRecord.h"
#include "ConsoleCheckCases.h"
#include "ConsoleRun.h"
#include "ExitStatus.h"
#include "FlameGraph.h"
#include "Format.h"
#include "ProfileReport.h"
#include "RunPlan.h"

namespace {

using varnel::host::ParseWholeNumber;

const uint32_t kLongestTimeout = 86400;

int Usage(const std::string& name, const std::string& problem) {
    std::cerr << name << ": error: " << problem << "; usage: " << name
              << " --console [--frames N] [--timeout SECONDS] [--memory-limit BYTES] [--quiet] [--symbols FILE] "
                 "[--profile] [--profile-out FILE] [--profile-svg FILE] PLUGIN.dll\n";
    return varnel::host::kExitUsage;
}

// A file a profile goes to, opened before the run so that a path that cannot be written costs no run.
struct ProfileFile {
    std::string path;
    std::ofstream out;
};

// Writes the profile's files and shows its lines; false when a file could not be written.
bool WriteProfile(const varnel::console::ConsoleRunResult& result, const varnel::symbols::ModuleSymbols& symbols,
                  bool show, ProfileFile& folded, ProfileFile& svg, const std::string& name) {
    const varnel::console::ProfileReport report(result.profile, result.imageBase, result.imageSize, symbols);
    if (show) {
        for (const std::string& line : report.Lines()) std::cout << line << '\n';
    }
    bool written = true;
    auto finish = [&](ProfileFile& file, const std::string& text, const char* what) {
        if (file.path.empty()) return;
        file.out << text;
        file.out.close();
        if (!file.out) {
            std::cerr << name << ": error: the " << what << " could not be written to " << file.path << '\n';
            written = false;
        }
    };
    finish(folded, report.Folded(), "folded stacks");
    const std::string title = "Instructions by call path: " + std::to_string(report.Instructions()) + " in all";
    finish(svg, varnel::console::FlameGraphSvg(report.Stacks(), title), "flame graph");
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = "varnel-console-host";
    varnel::console::ConsoleRunOptions options;
    options.colour = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
    std::vector<const varnel::checktable::CheckDefinition*> cases;
    bool optionsEnded = false;
    std::string symbolsPath;
    bool showProfile = false;
    ProfileFile folded, svg;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--name" && value != nullptr) {
            name = argv[++i];
        } else if (!optionsEnded && argument == "--frames") {
            if (!ParseWholeNumber(value, 0, varnel::host::RunPlan::kMaxFrames, &options.frames)) {
                return Usage(name, "--frames takes a whole number from 0 to " +
                                       std::to_string(varnel::host::RunPlan::kMaxFrames));
            }
            ++i;
        } else if (!optionsEnded && argument == "--timeout") {
            if (!ParseWholeNumber(value, 1, kLongestTimeout, &options.timeoutSeconds)) {
                return Usage(name,
                             "--timeout takes a whole number of seconds from 1 to " + std::to_string(kLongestTimeout));
            }
            ++i;
        } else if (!optionsEnded && argument == "--budget") {
            uint32_t budget = 0;
            if (!ParseWholeNumber(value, 1, 0xFFFFFFFFu, &budget)) {
                return Usage(name, "--budget takes a whole number of instructions from 1 to 4294967295");
            }
            options.instructionBudget = budget;
            ++i;
        } else if (!optionsEnded && argument == "--memory-limit") {
            uint32_t bytes = 0;
            if (!ParseWholeNumber(value, 0, 0xFFFFFFFFu, &bytes)) {
                return Usage(name, "--memory-limit takes a whole number of bytes from 0 to 4294967295");
            }
            options.planPrefix = "memory:" + std::to_string(bytes) + ";";
            ++i;
        } else if (!optionsEnded && (argument == "--seed" || argument == "--fuzz-runs")) {
            const bool seed = argument == "--seed";
            if (!ParseWholeNumber(value, seed ? 0 : 1, seed ? 0xFFFFFFFFu : varnel::checktable::kMostFuzzRuns,
                                  seed ? &options.fuzzSeed : &options.fuzzRuns)) {
                return Usage(name, seed ? std::string("--seed takes a whole number from 0 to 4294967295")
                                        : "--fuzz-runs takes a whole number from 1 to " +
                                              std::to_string(varnel::checktable::kMostFuzzRuns));
            }
            ++i;
        } else if (!optionsEnded && argument == "--quiet") {
            options.quiet = true;
        } else if (!optionsEnded && argument == "--check-cases") {
            if (!cases.empty() || value == nullptr || !varnel::host::ParseCheckIds(value, &cases)) {
                return Usage(name, argument + " takes the ids of run checks, each once, separated by commas");
            }
            ++i;
        } else if (!optionsEnded && argument == "--symbols" && value != nullptr) {
            symbolsPath = argv[++i];
        } else if (!optionsEnded && argument == "--profile") {
            showProfile = true;
        } else if (!optionsEnded && (argument == "--profile-out" || argument == "--profile-svg")) {
            if (value == nullptr || *value == '\0') return Usage(name, argument + " needs a FILE");
            (argument == "--profile-out" ? folded : svg).path = argv[++i];
        } else if (!optionsEnded && argument == "--relocate") {
            options.avoidPreferredBase = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return Usage(name, "unknown option " + varnel::host::Quoted(argument));
        } else if (options.path.empty()) {
            options.path = argument;
        } else {
            return Usage(name, "one plug-in at a time");
        }
    }
    if (options.path.empty()) return Usage(name, "no plug-in given");
    // The checker runs a file whose name Windows cannot spell through a link of its own; the user
    // sees the name as typed.
    if (const char* shown = std::getenv("VARNEL_HOST_SHOWN_AS")) options.shownAs = shown;
    options.symbolsPath = symbolsPath;
    if (!cases.empty()) return varnel::console::RunCheckCases(cases, options, std::cout);
    for (ProfileFile* file : {&folded, &svg}) {
        if (file->path.empty()) continue;
        file->out.open(file->path, std::ios::binary | std::ios::trunc);
        if (!file->out) return Usage(name, "cannot write " + file->path);
    }
    options.profile = showProfile || !folded.path.empty() || !svg.path.empty();
    const varnel::console::ConsoleRunResult result = varnel::console::RunOnConsole(options, std::cout);
    for (const std::string& line : varnel::console::CostLines(result)) std::cout << line << '\n';
    // The module's symbols, read once for the profile and the error, and only when one needs them.
    std::optional<varnel::symbols::ModuleSymbols> symbols;
    if (options.profile || result.status != 0)
        symbols = varnel::symbols::ModuleSymbols::Open(options.path, symbolsPath);
    const bool profileWritten = !options.profile || WriteProfile(result, *symbols, showProfile, folded, svg, name);
    std::cout.flush();
    if (result.status != 0)
        std::cerr << name << ": error: " << varnel::symbols::NameCodeAddresses(result.message, *symbols) << '\n';
    if (result.status == 0 && !profileWritten) return varnel::host::kExitSimulatorFailed;
    return static_cast<int>(result.status);
}

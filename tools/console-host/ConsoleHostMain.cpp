// varnel-console-host: runs a loader plug-in on an emulated console (`./varnel-host --console`).
//
//   varnel-console-host [--name NAME] [--frames N] [--timeout SECONDS] [--budget INSTRUCTIONS]
//                       [--relocate] [--symbols FILE] PLUGIN.dll
//   varnel-console-host --check-cases ID[,ID...] [--timeout SECONDS] [--memory-limit BYTES]
//                       [--seed S --fuzz-runs N] PLUGIN.dll
//
// --name is the program to report errors as (the varnel-host script runs this tool on the user's
// behalf); --budget limits the instructions of each operation (default: what the console runs in
// --timeout seconds); --relocate loads the image away from its preferred base; --memory-limit,
// --seed and --fuzz-runs are the run checks' as the checker passes them. A run's error names the
// function, file and line behind each code address from the module's symbols (--symbols names a
// PDB or debug file kept elsewhere; tools/symbols); a check case's reasons are named by the
// checker, which shows them. The exit statuses
// are the host simulator's (ExitStatus.h).
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "AddressText.h"
#include "CheckRecord.h"
#include "ConsoleCheckCases.h"
#include "ConsoleRun.h"
#include "ExitStatus.h"
#include "Format.h"
#include "RunPlan.h"

namespace {

using varnel::host::ParseWholeNumber;

const uint32_t kLongestTimeout = 86400;

int Usage(const std::string& name, const std::string& problem) {
    std::cerr << name << ": error: " << problem << "; usage: " << name
              << " --console [--frames N] [--timeout SECONDS] [--memory-limit BYTES] [--quiet] [--symbols FILE] PLUGIN.dll\n";
    return varnel::host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = "varnel-console-host";
    varnel::console::ConsoleRunOptions options;
    options.colour = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
    std::vector<const varnel::checks::CheckDefinition*> cases;
    bool optionsEnded = false;
    std::string symbolsPath;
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
                return Usage(name, "--timeout takes a whole number of seconds from 1 to " + std::to_string(kLongestTimeout));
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
            if (!ParseWholeNumber(value, seed ? 0 : 1, seed ? 0xFFFFFFFFu : varnel::checks::kMostFuzzRuns,
                                  seed ? &options.fuzzSeed : &options.fuzzRuns)) {
                return Usage(name, seed ? std::string("--seed takes a whole number from 0 to 4294967295")
                                        : "--fuzz-runs takes a whole number from 1 to " +
                                              std::to_string(varnel::checks::kMostFuzzRuns));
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
    if (!cases.empty()) return varnel::console::RunCheckCases(cases, options, std::cout);
    const varnel::console::ConsoleRunResult result = varnel::console::RunOnConsole(options, std::cout);
    for (const std::string& line : varnel::console::CostLines(result)) std::cout << line << '\n';
    std::cout.flush();
    if (result.status != 0) {
        const varnel::symbols::ModuleSymbols symbols = varnel::symbols::ModuleSymbols::Open(options.path, symbolsPath);
        std::cerr << name << ": error: " << varnel::symbols::NameCodeAddresses(result.message, symbols) << '\n';
    }
    return static_cast<int>(result.status);
}

// varnel-console-host: runs a loader plug-in on an emulated console (`./varnel-host --console`).
//
//   varnel-console-host [--name NAME] [--frames N] [--timeout SECONDS] [--budget INSTRUCTIONS]
//                       [--relocate] [--symbols FILE] [--profile] [--profile-out FILE]
//                       [--profile-svg FILE] PLUGIN.dll
//   varnel-console-host --check-cases ID[,ID...] [--timeout SECONDS] [--memory-limit BYTES]
//                       [--seed S --fuzz-runs N] PLUGIN.dll
//
// --name is the program to report errors as (the varnel-host front end runs this tool on the user's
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
#include "HelpText.h"
#include "OptionParser.h"
#include "ProfileReport.h"
#include "RunPlan.h"

namespace {

// A wrong command line: the reason and the usage of `varnel-host --console`, which runs this.
int Usage(const std::string& name, const std::string& problem) {
    std::cerr << name << ": error: " << problem << "; " << varnel::options::UsageOf(varnel::options::kConsole) << '\n';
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
    // Colour on a terminal only, and not with NO_COLOR set (to anything but nothing), as the front
    // end tells the Windows engine.
    const char* noColour = std::getenv("NO_COLOR");
    options.colour = isatty(STDOUT_FILENO) && (noColour == nullptr || *noColour == '\0');
    std::vector<const varnel::checktable::CheckDefinition*> cases;
    // The command line, through the one table of options (tools/options).
    namespace opt = varnel::options;
    opt::ParsedOptions parsed;
    const std::optional<std::string> wrong =
        opt::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt::kConsoleEngine, parsed);
    if (const std::string* given = parsed.Value("--name")) name = *given;
    if (wrong) return Usage(name, *wrong);
    options.frames = parsed.Whole("--frames");
    options.timeoutSeconds = parsed.Whole("--timeout");
    if (parsed.Has("--budget")) options.instructionBudget = parsed.Whole("--budget", 0);
    if (parsed.Has("--memory-limit"))
        options.planPrefix = varnel::host::MemoryLimitStep(parsed.Whole("--memory-limit", 0));
    options.fuzzSeed = parsed.Whole("--seed", options.fuzzSeed);
    options.fuzzRuns = parsed.Whole("--fuzz-runs");
    options.quiet = parsed.Has("--quiet");
    options.avoidPreferredBase = parsed.Has("--relocate");
    if (const std::string* ids = parsed.Value("--check-cases");
        ids != nullptr && !varnel::host::ParseCheckIds(*ids, &cases))
        return Usage(name, "--check-cases takes the ids of run checks, each once, separated by commas");
    const std::string symbolsPath = parsed.Value("--symbols") ? *parsed.Value("--symbols") : "";
    const bool showProfile = parsed.Has("--profile");
    ProfileFile folded, svg;
    if (const std::string* path = parsed.Value("--profile-out")) folded.path = *path;
    if (const std::string* path = parsed.Value("--profile-svg")) svg.path = *path;
    if (parsed.operands.size() > 1) return Usage(name, "one plug-in at a time");
    if (!parsed.operands.empty()) options.path = parsed.operands[0];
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

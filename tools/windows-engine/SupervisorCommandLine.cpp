// The supervisor's command line, read through the one table of options (tools/options).
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "CheckRecord.h"
#include "HelpText.h"
#include "OptionParser.h"
#include "RunPlan.h"
#include "Supervisor.h"
#include "WideText.h"

namespace varnel::windows {

using namespace varnel::host;

namespace {

// --help: the front end's help, written from the one table of options.
void PrintHelp() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (const std::string& line : options::HelpLines()) {
        const std::string text = line + "\n";
        DWORD written = 0;
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

[[noreturn]] void UsageError(const std::string& what) {
    FailSupervisor(kExitUsage, what + "; " + options::UsageOf(options::kRun) + " (--help for more)");
}

}  // namespace

void RunSupervisor(int argc, wchar_t** argv) {
    // The command line, through the one table of options (tools/options).
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(ToUtf8(argv[i]));
    }
    // A path as given, wide: the argument that reads as `text` in UTF-8, the last one so given.
    auto wide = [&](const std::string& text) {
        int i = argc - 1;
        while (i > 1 && ToUtf8(argv[i]) != text) {
            --i;
        }
        return std::wstring(argv[i]);
    };
    options::ParsedOptions parsed;
    const std::optional<std::string> wrong = options::ParseOptions(arguments, options::kSupervisor, parsed);
    if (parsed.Has("--help")) {
        PrintHelp();
        EndSupervisorWith(kExitSuccess);
    }
    if (wrong) {
        UsageError(*wrong);
    }
    SupervisorRequest request;
    request.frames = parsed.Whole("--frames");
    request.timeoutSeconds = parsed.Whole("--timeout");
    // The fuzz check's (CheckTable.h "fuzz"): the seed its plans are drawn from, and how many.
    request.seed = parsed.Whole("--seed", 0);
    request.fuzzRuns = parsed.Whole("--fuzz-runs");
    if (parsed.Has("--memory-limit")) {
        request.memoryStep = MemoryLimitStep(parsed.Whole("--memory-limit", 0));
    }
    // Where a check's run checks keep their event lines.
    if (const std::string* folder = parsed.Value("--transcripts")) {
        request.transcripts = wide(*folder);
    }
    request.quiet = parsed.Has("--quiet");
    // Run checks of `varnel-host --check` for the native checker (CheckRecord.h): side by side,
    // each line led by its case's id and END after the last verdict.
    if (const std::string* ids = parsed.Value("--check-cases");
        ids != nullptr && !ParseCheckIds(*ids, &request.cases)) {
        UsageError("--check-cases takes the ids of run checks, each once, separated by commas");
    }
    if (parsed.operands.size() != 1) {
        UsageError(parsed.operands.empty() ? "no plug-in given" : "one plug-in at a time");
    }
    request.plugin = wide(parsed.operands[0]);
    SuperviseRuns(request);
}

}  // namespace varnel::windows

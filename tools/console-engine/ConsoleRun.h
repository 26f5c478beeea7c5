// One run of a plug-in on the emulated console, as the Windows engine runs it: the module loaded
// by the console host's loader, its entry function (attach), then a run plan (RunPlan.h) carried
// out as the Windows worker carries it out (a normal run: the factory bound as ordinal 1 and by
// name, OnInitialize with the simulated host, N frames of OnFrameMove, OnRender and OnNotify, and
// the LED), and the entry function (detach). The lines are the Windows engine's (the same host
// model, event printer and wording); the cost of each operation in the console's terms follows.
// A run check of the conformance check is such a run with the check's plan, judged by the same
// check record as the Windows supervisor's.
#ifndef VARNEL_CONSOLE_ENGINE_CONSOLE_RUN_H
#define VARNEL_CONSOLE_ENGINE_CONSOLE_RUN_H

#include <stdint.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "CallProfile.h"
#include "CheckTable.h"
#include "WireRecord.h"

namespace varnel::console {

struct ConsoleRunOptions {
    std::string path;
    std::string shownAs;  // the name messages give the file when path is a link to it (else path)
    uint32_t frames = 0;
    uint32_t timeoutSeconds = 10;
    // The most instructions one operation may execute; 0: what the console runs in --timeout
    // seconds at one instruction per cycle.
    uint64_t instructionBudget = 0;
    bool colour = false;  // draw the LED phases as coloured blocks
    bool avoidPreferredBase = false;  // load the image elsewhere and relocate it
    bool quiet = false;  // show the LED lines only (the caller adds the costs)
    bool profile = false;  // count the instructions by block and calls (CallProfile.h)
    std::string symbolsPath;  // --symbols: the module's PDB or debug file kept elsewhere
    // A run check's: the steps before every plan (--memory-limit's), and the fuzz check's seed and
    // number of runs (--seed, --fuzz-runs).
    std::string planPrefix;
    uint32_t fuzzSeed = 0;
    uint32_t fuzzRuns = checktable::kDefaultFuzzRuns;
};

// The instructions the plug-in executed in one kind of operation.
struct OperationCost {
    std::string name;  // "OnInitialize", "entry function (attach)", ...
    uint32_t calls = 0;
    uint64_t instructions = 0;  // all calls together
    uint64_t longest = 0;  // the most of one call
};

struct ConsoleRunResult {
    unsigned status = 0;
    std::string message;  // why the run failed, empty on success
    std::vector<OperationCost> costs;  // in the order the operations first ran
    OperationCost frames;  // the three operations of each frame together
    uint32_t failableCalls = 0;  // the host calls that could fail that the run made
    // With options.profile: the instructions by block and calls, and where the image lay.
    std::vector<ProfileSample> profile;
    uint32_t imageBase = 0;
    uint32_t imageSize = 0;
};

// Runs the plug-in, writing the run's lines to out.
ConsoleRunResult RunOnConsole(const ConsoleRunOptions& options, std::ostream& out);

// The cost lines that `--console` shows after the run.
std::vector<std::string> CostLines(const ConsoleRunResult& result);

// One run of a series check (the fuzzer, os-error-each: SeriesCase.h) by its plan, in a fresh
// emulated console, its lines not shown.
ConsoleRunResult RunPlanOnConsole(const std::string& plan, const ConsoleRunOptions& options);

// One run check of the table on the console engine, in a fresh emulated console: the case's
// record as the Windows supervisor gives it (figures, info lines, the verdict). The figures are instruction counts
// ("OnRender.median_instructions"), and a check with figures judges each frame by the console's
// frame budget (FrameCycleBudget.h), and names the function that executed the most instructions
// (ProfileReport.h). options.frames and colour are not used.
wire::CaseRecord RunCheckOnConsole(const checktable::CheckDefinition& check, const ConsoleRunOptions& options);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_CONSOLE_RUN_H

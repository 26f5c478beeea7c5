// Runs the run checks as one supervised child process: RUNNER SIMULATOR --check-cases ID[,ID...]
// --timeout SECONDS [--memory-limit BYTES] [--transcripts DIR] [--seed S --fuzz-runs N] PLUGIN
// (RUNNER alone when there is no SIMULATOR: the native console engine answers the same protocol),
// in a process group of its own (tools/process), with no standard input and its
// standard error discarded, and gives each case its result by the protocol of RunProtocol.h.
//
// It reads at most kMostOutputBytesPerCase of standard output per case, and kills the whole
// process group when the one deadline passes, when the output grows too long, or when the runner
// has exited but something it started still holds the output open. It never waits past the
// deadline plus a few seconds, whatever the child does.
#ifndef VARNEL_CHECKER_CASE_RUNNER_H
#define VARNEL_CHECKER_CASE_RUNNER_H

#include "CheckResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::check {

struct CaseCommand {
    std::string runner;  // e.g. tools/wine-run.sh, or /bin/sh for a script simulator
    std::string simulator;  // the Windows simulator; empty when the runner answers itself
    std::string plugin;
    double timeoutSeconds = 10;  // given to the simulator for each operation
    double graceSeconds = 30;  // the runner's own start-up allowance (Wine's prefix creation)
    std::string memoryLimit;  // given to the simulator as --memory-limit when not empty
    std::string transcripts;  // given to the simulator as --transcripts when not empty
    unsigned fuzzRuns = 0;  // the fuzz check's runs (--fuzz-runs), 0 when it does not run
    uint32_t fuzzSeed = 0;  // and the seed they are drawn from (--seed)
    bool eachFailure = false;  // whether os-error-each runs
};

constexpr size_t kMostOutputBytesPerCase = 64 * 1024;

// The checker's deadline for the process: four operation timeouts and the grace (the cases run
// side by side), and the rounds of the checks made of a series of runs when they run.
double CasesDeadlineSeconds(const CaseCommand& command);

// Makes SIGHUP, SIGINT and SIGTERM end the checker with 128 + the signal's number, after killing
// the process group of the cases that are running, so that an interrupted check leaves nothing
// behind, and calling `beforeExit` (when given; it must be safe in a signal handler).
void StopCasesOnSignals(void (*beforeExit)(int signal) = nullptr);

// Runs the cases `ids` in one process; their results in the same order, each with the time from
// the start of the process to its record (the cases run side by side), or to the end of the
// process for a case that did not finish. Starts nothing for none.
std::vector<CheckResult> RunCases(const CaseCommand& command, const std::vector<std::string>& ids);

// Runs the cases `rounds` times, each round in a process of its own, or until the first round in
// which one fails (`untilFail`). A case keeps its first failure, else its first warning, else the
// last pass, and each round's verdict in `rounds`; its time is that of every round together. With
// several rounds a failure's reason says in how many it failed and when first, "failed in 2 of 5
// rounds (flaky; first in round 3): ..." ("flaky" when it passed in others), a warning's when
// first, "in round 2 of 5 rounds: ...".
std::vector<CheckResult> RunCasesRepeated(const CaseCommand& command, const std::vector<std::string>& ids,
                                          unsigned rounds, bool untilFail = false);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CASE_RUNNER_H

// Runs the run checks as one supervised child process: RUNNER SIMULATOR --check-cases ID[,ID...]
// --timeout SECONDS PLUGIN (RUNNER alone when there is no SIMULATOR: the native console engine
// answers the same protocol), in a process group of its own, with no standard input and its
// standard error discarded, and gives each case its result by the protocol of RunProtocol.h.
//
// It reads at most kMostOutputBytesPerCase of standard output per case, and kills the whole
// process group when the one deadline passes, when the output grows too long, or when the runner
// has exited but something it started still holds the output open. It never waits past the
// deadline plus a few seconds, whatever the child does.
#ifndef VARNEL_PLUGIN_CHECK_CASE_RUNNER_H
#define VARNEL_PLUGIN_CHECK_CASE_RUNNER_H

#include "CheckResult.h"

#include <string>
#include <vector>

namespace varnel::check {

struct CaseCommand {
    std::string runner;     // e.g. tools/wine-run.sh, or /bin/sh for a script simulator
    std::string simulator;  // the Windows simulator; empty when the runner answers itself
    std::string plugin;
    double timeoutSeconds = 10;  // given to the simulator for each operation
    double graceSeconds = 30;    // the runner's own start-up allowance (Wine's prefix creation)
};

constexpr size_t kMostOutputBytesPerCase = 64 * 1024;

// The checker's deadline for the process: four operation timeouts and the grace (the cases run
// side by side).
double CasesDeadlineSeconds(const CaseCommand& command);

// Makes SIGHUP, SIGINT and SIGTERM end the checker with 128 + the signal's number, after killing
// the process group of the cases that are running, so that an interrupted check leaves nothing
// behind.
void StopCasesOnSignals();

// Runs the cases `ids` in one process; their results in the same order. Starts nothing for none.
std::vector<CheckResult> RunCases(const CaseCommand& command, const std::vector<std::string>& ids);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_CASE_RUNNER_H

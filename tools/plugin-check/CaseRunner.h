// Runs one run check as a supervised child process: RUNNER SIMULATOR --check-case ID
// --timeout SECONDS PLUGIN, in a process group of its own, with no standard input and its
// standard error discarded.
//
// Called by varnel-check once per run check id, one at a time. It reads at most kMostOutputBytes
// of standard output, and kills the whole process group
// when the deadline passes, when the output grows too long, or when the runner has exited but
// something it started still holds the output open. It never waits past the deadline plus a few
// seconds, whatever the child does.
#pragma once

#include "CheckResult.h"

#include <string>

namespace varnel::check {

struct CaseCommand {
    std::string runner;     // e.g. tools/wine-run.sh, or /bin/sh for a script simulator
    std::string simulator;  // the Windows simulator
    std::string plugin;
    double timeoutSeconds = 10;  // given to the simulator for each operation
    double graceSeconds = 30;    // the runner's own start-up allowance (Wine's prefix creation)
};

constexpr size_t kMostOutputBytes = 64 * 1024;

// The checker's deadline for one case: four operation timeouts and the grace.
double caseDeadlineSeconds(const CaseCommand& command);

// Makes SIGHUP, SIGINT and SIGTERM end the checker with 128 + the signal's number, after killing
// the process group of the case that is running, so that an interrupted check leaves nothing behind.
void stopCasesOnSignals();

// Runs the case `id` and reads its result with readCaseOutput.
CheckResult runCase(const CaseCommand& command, const std::string& id);

}  // namespace varnel::check

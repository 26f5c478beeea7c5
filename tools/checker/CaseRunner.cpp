#include "CaseRunner.h"

#include "RunProtocol.h"
#include "WindowsName.h"

#include "CheckTable.h"

#include "ProcessRunner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace varnel::check {
namespace {

// How long the output may stay open once the runner itself has exited.
constexpr std::chrono::milliseconds kDrainAfterExit{2000};

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The child's environment: this process's, and the name to show for a linked plug-in.
std::vector<std::string> ChildEnvironment(const CaseCommand& command, const std::string& plugin) {
    constexpr std::string_view kShownAs = "VARNEL_HOST_SHOWN_AS=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view(*variable).substr(0, kShownAs.size()) != kShownAs) variables.emplace_back(*variable);
    if (plugin != command.plugin) variables.push_back(std::string(kShownAs) + command.plugin);
    return variables;
}

// RUNNER [SIMULATOR] --check-cases IDS --timeout S [--memory-limit B] [--transcripts DIR]
// [--seed S --fuzz-runs N] PLUGIN. Standard error goes nowhere: the verdict is on standard
// output, and a server the runner starts (Wine's) would otherwise hold a pipe open long after the
// cases have ended.
std::vector<std::string> CasesArguments(const CaseCommand& command, const std::string& plugin, const std::string& ids) {
    std::vector<std::string> argv = {command.runner};
    if (!command.simulator.empty()) argv.push_back(command.simulator);
    for (const std::string& argument :
         {std::string("--check-cases"), ids, std::string("--timeout"), FormatSeconds(command.timeoutSeconds)})
        argv.push_back(argument);
    if (!command.memoryLimit.empty()) {
        argv.push_back("--memory-limit");
        argv.push_back(command.memoryLimit);
    }
    if (!command.transcripts.empty()) {
        argv.push_back("--transcripts");
        argv.push_back(command.transcripts);
    }
    if (command.fuzzRuns > 0) {
        for (const std::string& argument : {std::string("--seed"), std::to_string(command.fuzzSeed),
                                            std::string("--fuzz-runs"), std::to_string(command.fuzzRuns)})
            argv.push_back(argument);
    }
    argv.push_back(plugin);
    return argv;
}

CasesEnd EndOf(const process::ProcessEnd& end, double deadlineSeconds) {
    using Kind = process::ProcessEnd::Kind;
    switch (end.kind) {
        case Kind::Exited: return {CasesEnd::Kind::Exited, end.code, 0};
        case Kind::Signalled: return {CasesEnd::Kind::Signalled, end.code, 0};
        case Kind::DeadlinePassed: return {CasesEnd::Kind::DeadlinePassed, 0, deadlineSeconds};
        case Kind::OutputTooLong: return {CasesEnd::Kind::OutputTooLong, 0, 0};
        case Kind::NotStarted: break;
    }
    return {};
}

}  // namespace

void StopCasesOnSignals(void (*beforeExit)(int signal)) { process::StopChildrenOnSignals(beforeExit); }

double CasesDeadlineSeconds(const CaseCommand& command) {
    // A worker's own start and end, beyond the plug-in's operation, for each run of a series.
    constexpr double kSeriesRunStartSeconds = 5;
    using checktable::kSeriesRunsSideBySide;
    unsigned rounds = 0;
    if (command.fuzzRuns > 0)
        rounds +=
            (command.fuzzRuns + kSeriesRunsSideBySide - 1) / kSeriesRunsSideBySide + checktable::kMostShrinkingRuns;
    if (command.eachFailure) rounds += 1 + checktable::kMostEachFailureRuns / kSeriesRunsSideBySide;
    return 4 * command.timeoutSeconds + command.graceSeconds +
           rounds * (command.timeoutSeconds + kSeriesRunStartSeconds);
}

std::vector<CheckResult> RunCases(const CaseCommand& command, const std::vector<std::string>& ids) {
    if (ids.empty()) return {};
    std::string idList;
    for (const std::string& id : ids) idList += (idList.empty() ? "" : ",") + id;
    // The simulator opens the file under a name Windows can spell.
    const SpellableLink link(command.plugin);
    process::Limits limits;
    limits.deadlineSeconds = CasesDeadlineSeconds(command);
    limits.mostOutputBytes = kMostOutputBytesPerCase * ids.size();
    limits.drainAfter = kDrainAfterExit;
    // From before the start, as the deadline is counted: a case that did not finish took all of it.
    const process::Clock::time_point started = process::Clock::now();
    process::ProcessRunner runner;
    runner.Exec(CasesArguments(command, link.Path(), idList), ChildEnvironment(command, link.Path()), limits);

    auto elapsedMs = [&started] {
        return std::chrono::duration<double, std::milli>(process::Clock::now() - started).count();
    };
    // When each case's record arrived, read from each whole line as it comes.
    std::vector<double> verdictMs(ids.size(), -1);
    std::string pending;
    process::Finished finished;
    runner.Wait(&finished, [&](size_t, std::string_view piece) {
        pending.append(piece.data(), piece.size());
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos; pending.erase(0, newline + 1)) {
            const std::string id = VerdictCaseId(std::string_view(pending).substr(0, newline));
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id && verdictMs[i] < 0) verdictMs[i] = elapsedMs();
        }
    });
    if (finished.end.kind == process::ProcessEnd::Kind::NotStarted)
        return CasesNotFinished(ids, "the runner could not be started");

    std::vector<CheckResult> results =
        ReadCasesOutput(ids, finished.output, EndOf(finished.end, limits.deadlineSeconds));
    const double allMs = elapsedMs();
    // A case that did not finish took the whole time, whenever its record came.
    for (size_t i = 0; i < results.size(); ++i)
        results[i].durationMs = verdictMs[i] >= 0 && !DidNotFinish(results[i]) ? verdictMs[i] : allMs;
    return results;
}

std::vector<CheckResult> RunCasesRepeated(const CaseCommand& command, const std::vector<std::string>& ids,
                                          unsigned rounds, bool untilFail) {
    std::vector<CheckResult> kept;
    std::vector<unsigned> failedRounds(ids.size(), 0), firstFailure(ids.size(), 0), firstWarning(ids.size(), 0);
    unsigned ran = 0;
    for (unsigned round = 1; round <= rounds; ++round) {
        std::vector<CheckResult> results = RunCases(command, ids);
        ++ran;
        bool anyFailed = false;
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i].status == Status::Fail) {
                anyFailed = true;
                if (failedRounds[i]++ == 0) firstFailure[i] = round;
            }
            if (results[i].status == Status::Warn && firstWarning[i] == 0) firstWarning[i] = round;
        }
        if (kept.empty()) {
            kept = std::move(results);
            for (CheckResult& result : kept) result.rounds = {result.status};
        } else {
            for (size_t i = 0; i < kept.size(); ++i) {
                std::vector<Status> statuses = std::move(kept[i].rounds);
                statuses.push_back(results[i].status);
                const double durationMs = kept[i].durationMs + results[i].durationMs;
                const bool worse = kept[i].status != Status::Fail &&
                                   (results[i].status == Status::Fail ||
                                    (kept[i].status == Status::Pass && results[i].status == Status::Warn));
                if (worse || (kept[i].status == Status::Pass && results[i].status == Status::Pass))
                    kept[i] = std::move(results[i]);
                kept[i].durationMs = durationMs;
                kept[i].rounds = std::move(statuses);
            }
        }
        if (untilFail && anyFailed) break;
    }
    if (rounds == 1) return kept;
    const std::string of = " of " + std::to_string(ran) + " rounds";
    for (size_t i = 0; i < kept.size(); ++i) {
        CheckResult& result = kept[i];
        if (result.status == Status::Fail) {
            // A check that fails in some rounds only depends on something other than the plug-in's
            // code alone (timing, the machine): flaky, which a reader must know.
            const bool flaky = failedRounds[i] < ran;
            result.reason = "failed in " + std::to_string(failedRounds[i]) + of + " (" + (flaky ? "flaky; " : "") +
                            "first in round " + std::to_string(firstFailure[i]) + "): " + result.reason;
        } else if (result.status == Status::Warn) {
            result.reason = "in round " + std::to_string(firstWarning[i]) + of + ": " + result.reason;
        }
    }
    return kept;
}

}  // namespace varnel::check

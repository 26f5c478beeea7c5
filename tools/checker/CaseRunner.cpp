#include "CaseRunner.h"

#include "RunProtocol.h"
#include "WindowsName.h"

#include "CheckTable.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace varnel::check {
namespace {

using Clock = std::chrono::steady_clock;

// The process groups of the cases that are running (several plug-ins are checked side by side),
// for the signal handler; a slot is 0 when free.
constexpr size_t kMostRunningGroups = 256;
std::atomic<pid_t> g_runningGroups[kMostRunningGroups];
// What the checker does last on a stop signal (its reports); set once, before the handler is.
void (*g_beforeStopExit)(int signal) = nullptr;

void OnStopSignal(int signal) {
    // The varnel-host script that started the checker says what happened; nothing to print here.
    for (std::atomic<pid_t>& group : g_runningGroups) {
        const pid_t running = group.load();
        if (running > 0) ::kill(-running, SIGKILL);
    }
    if (g_beforeStopExit != nullptr) g_beforeStopExit(signal);
    ::_exit(128 + signal);
}

// How long the output may stay open once the runner itself has exited.
constexpr std::chrono::milliseconds kDrainAfterExit{2000};
constexpr size_t kReadChunk = 4096;

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The child's environment: this process's, and the name to show for a linked plug-in. Made before
// the fork, as the child of a process with several threads may only call what is safe there.
std::vector<std::string> ChildEnvironment(const CaseCommand& command, const std::string& plugin) {
    constexpr std::string_view kShownAs = "VARNEL_HOST_SHOWN_AS=";
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::string_view(*variable).substr(0, kShownAs.size()) != kShownAs) variables.emplace_back(*variable);
    if (plugin != command.plugin) variables.push_back(std::string(kShownAs) + command.plugin);
    return variables;
}

[[noreturn]] void ExecCases(const CaseCommand& command, const std::string& plugin, const std::string& ids, int out,
                            char* const* environment) {
    ::setpgid(0, 0);
    // Standard error goes nowhere: the verdict is on standard output, and a server the runner
    // starts (Wine's) would otherwise hold a pipe open long after the cases have ended.
    const int input = ::open("/dev/null", O_RDONLY);
    const int errors = ::open("/dev/null", O_WRONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (errors >= 0) ::dup2(errors, STDERR_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const std::string timeout = FormatSeconds(command.timeoutSeconds);
    std::vector<const char*> argv = {command.runner.c_str()};
    if (!command.simulator.empty()) argv.push_back(command.simulator.c_str());
    for (const char* argument : {"--check-cases", ids.c_str(), "--timeout", timeout.c_str()}) argv.push_back(argument);
    if (!command.memoryLimit.empty()) {
        argv.push_back("--memory-limit");
        argv.push_back(command.memoryLimit.c_str());
    }
    if (!command.transcripts.empty()) {
        argv.push_back("--transcripts");
        argv.push_back(command.transcripts.c_str());
    }
    const std::string seed = std::to_string(command.fuzzSeed), runs = std::to_string(command.fuzzRuns);
    if (command.fuzzRuns > 0) {
        for (const char* argument : {"--seed", seed.c_str(), "--fuzz-runs", runs.c_str()}) argv.push_back(argument);
    }
    argv.push_back(plugin.c_str());
    argv.push_back(nullptr);
    ::execve(command.runner.c_str(), const_cast<char* const*>(argv.data()), environment);
    _exit(127);
}

}  // namespace

void StopCasesOnSignals(void (*beforeExit)(int signal)) {
    g_beforeStopExit = beforeExit;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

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
    const std::vector<std::string> variables = ChildEnvironment(command, link.Path());
    std::vector<char*> environment;
    for (const std::string& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return CasesNotFinished(ids, "no pipe");
    // The stop signals wait until the signal handler knows the new group, so that none can end
    // the checker between the fork and that moment and leave the cases running.
    sigset_t stops, previous;
    ::sigemptyset(&stops);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) ::sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ExecCases(command, link.Path(), idList, out[1], environment.data());
    }
    ::close(out[1]);
    if (child < 0) {
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(out[0]);
        return CasesNotFinished(ids, "the runner could not be started");
    }
    ::setpgid(child, child);  // also here, so that the group exists before any kill below
    std::atomic<pid_t>* slot = nullptr;
    for (std::atomic<pid_t>& group : g_runningGroups) {
        pid_t free = 0;
        if (group.compare_exchange_strong(free, child)) {
            slot = &group;
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    const Clock::time_point started = Clock::now();
    auto elapsedMs = [&started] { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); };
    // When each case's verdict arrived, read from each whole line as it comes.
    std::vector<double> verdictMs(ids.size(), -1);
    size_t linesRead = 0;  // of the output: the whole lines before this were looked at
    const double deadlineSeconds = CasesDeadlineSeconds(command);
    const size_t mostOutputBytes = kMostOutputBytesPerCase * ids.size();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
    std::string output;
    CasesEnd end;
    bool exited = false, killed = false;
    int waitStatus = 0;
    Clock::time_point drainUntil = Clock::time_point::max();
    pollfd pipe = {out[0], POLLIN, 0};
    char buffer[kReadChunk];

    auto killGroup = [&] {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);  // in case it left its group
        killed = true;
    };

    while (pipe.fd >= 0 || !exited) {
        if (!exited && ::waitpid(child, &waitStatus, WNOHANG) == child) {
            exited = true;
            drainUntil = Clock::now() + kDrainAfterExit;
        }
        const Clock::time_point now = Clock::now();
        if (!killed && now >= deadline) {
            end.kind = CasesEnd::Kind::DeadlinePassed;
            end.deadlineSeconds = deadlineSeconds;
            killGroup();
        }
        if (!killed && exited && now >= drainUntil) killGroup();  // a leftover holds the output open
        if (killed) break;
        if (pipe.fd < 0) {
            // The output is closed; wait for the runner, polling so that the deadline still holds.
            ::poll(nullptr, 0, 10);
            continue;
        }
        const Clock::time_point wake = std::min(deadline, exited ? drainUntil : now + std::chrono::milliseconds(50));
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()));
        if (::poll(&pipe, 1, waitMs) < 0 && errno != EINTR) {
            killGroup();  // Nothing more can be read: end the cases rather than wait for them.
            break;
        }
        if (!(pipe.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::read(pipe.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(pipe.fd);
            pipe.fd = -1;
            continue;
        }
        output.append(buffer, static_cast<size_t>(got));
        for (size_t newline; (newline = output.find('\n', linesRead)) != std::string::npos; linesRead = newline + 1) {
            const std::string id = VerdictCaseId(std::string_view(output).substr(linesRead, newline - linesRead));
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id && verdictMs[i] < 0) verdictMs[i] = elapsedMs();
        }
        if (output.size() > mostOutputBytes) {
            end.kind = CasesEnd::Kind::OutputTooLong;
            killGroup();
        }
    }
    if (pipe.fd >= 0) ::close(pipe.fd);
    if (!exited) ::waitpid(child, &waitStatus, 0);  // killed above, so this returns at once
    if (slot != nullptr) slot->store(0);

    if (end.kind == CasesEnd::Kind::Exited) {
        // Also when killed only because a leftover process kept the output open: the runner
        // itself ended, so its status and output stand.
        if (WIFSIGNALED(waitStatus)) {
            end.kind = CasesEnd::Kind::Signalled;
            end.code = WTERMSIG(waitStatus);
        } else {
            end.code = WEXITSTATUS(waitStatus);
        }
    }
    std::vector<CheckResult> results = ReadCasesOutput(ids, output, end);
    const double allMs = elapsedMs();
    // A case that did not finish took the whole time, whenever its verdict line came.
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

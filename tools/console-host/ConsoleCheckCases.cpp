#include "ConsoleCheckCases.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ExitStatus.h"

namespace varnel::console {
namespace {

struct CaseProcess {
    const checks::CheckDefinition* check = nullptr;
    pid_t pid = -1;
    int output = -1;  // the read end of its pipe; -1 once it is closed
    std::string lines;
};

// In the child: the case's lines, whole, into the pipe.
[[noreturn]] void RunCase(const checks::CheckDefinition& check, const ConsoleRunOptions& options, int out) {
    std::string text;
    for (const std::string& line : RunCheckOnConsole(check, options)) text += std::string(check.id) + " " + line + "\n";
    for (size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(out, text.data() + written, text.size() - written);
        if (count <= 0) ::_exit(host::kExitSimulatorFailed);
        written += static_cast<size_t>(count);
    }
    ::_exit(host::kExitSuccess);
}

// The verdict for a case whose process did not give one.
std::string Unfinished(const checks::CheckDefinition& check, int status) {
    const std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                : "ended with status " + std::to_string(WEXITSTATUS(status));
    return std::string(check.id) + " FAIL: the console engine's process for this case " + how + "\n";
}

}  // namespace

int RunCheckCases(const std::vector<const checks::CheckDefinition*>& cases, const ConsoleRunOptions& options,
                  std::ostream& out) {
    out.flush();
    std::vector<CaseProcess> processes;
    for (const checks::CheckDefinition* check : cases) {
        CaseProcess process;
        process.check = check;
        int pipe[2];
        if (::pipe(pipe) == 0) {
            process.pid = ::fork();
            if (process.pid == 0) {
                ::close(pipe[0]);
                RunCase(*check, options, pipe[1]);
            }
            ::close(pipe[1]);
            process.output = process.pid > 0 ? pipe[0] : (::close(pipe[0]), -1);
        }
        processes.push_back(std::move(process));
    }
    for (;;) {
        std::vector<pollfd> open;
        for (const CaseProcess& process : processes) {
            if (process.output >= 0) open.push_back({process.output, POLLIN, 0});
        }
        if (open.empty()) break;
        if (::poll(open.data(), open.size(), -1) < 0) continue;
        for (CaseProcess& process : processes) {
            if (process.output < 0) continue;
            char buffer[4096];
            pollfd probe = {process.output, POLLIN, 0};
            if (::poll(&probe, 1, 0) <= 0) continue;
            const ssize_t count = ::read(process.output, buffer, sizeof buffer);
            if (count > 0) {
                process.lines.append(buffer, static_cast<size_t>(count));
            } else {
                ::close(process.output);
                process.output = -1;
            }
        }
    }
    for (CaseProcess& process : processes) {
        int status = 0;
        const bool ended = process.pid > 0 && ::waitpid(process.pid, &status, 0) == process.pid;
        const bool whole = ended && WIFEXITED(status) && WEXITSTATUS(status) == host::kExitSuccess;
        out << (whole ? process.lines : Unfinished(*process.check, ended ? status : 0x7F00));
    }
    out << "END\n";
    out.flush();
    return host::kExitSuccess;
}

}  // namespace varnel::console

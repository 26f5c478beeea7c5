#include "ChildProcesses.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExitStatus.h"

namespace varnel::console {
namespace {

void WriteAll(int out, const std::string& text) {
    for (size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(out, text.data() + written, text.size() - written);
        if (count <= 0) ::_exit(host::kExitSimulatorFailed);
        written += static_cast<size_t>(count);
    }
}

}  // namespace

size_t ChildProcesses::Start(const std::function<std::string()>& body) {
    Child child;
    int pipe[2];
    if (::pipe(pipe) == 0) {
        child.pid = ::fork();
        if (child.pid == 0) {
            ::close(pipe[0]);
            try {
                WriteAll(pipe[1], body());
            } catch (...) {
                ::_exit(host::kExitSimulatorFailed);  // never back into the parent's code
            }
            ::_exit(host::kExitSuccess);
        }
        ::close(pipe[1]);
        child.output = child.pid > 0 ? pipe[0] : (::close(pipe[0]), -1);
    }
    children_.push_back(std::move(child));
    return children_.size() - 1;
}

bool ChildProcesses::Wait(size_t* number, bool* whole, std::string* text) {
    for (;;) {
        std::vector<pollfd> open;
        std::vector<size_t> numbers;
        for (size_t i = 0; i < children_.size(); ++i) {
            if (children_[i].output >= 0) {
                open.push_back({children_[i].output, POLLIN, 0});
                numbers.push_back(i);
            } else if (!children_[i].reaped) {
                return Reap(i, number, whole, text);  // one whose pipe is closed, or that could not start
            }
        }
        if (open.empty()) return false;
        if (::poll(open.data(), open.size(), -1) < 0) continue;
        for (size_t k = 0; k < open.size(); ++k) {
            if (open[k].revents == 0) continue;
            Child& child = children_[numbers[k]];
            char buffer[4096];
            const ssize_t count = ::read(child.output, buffer, sizeof buffer);
            if (count > 0) {
                child.text.append(buffer, static_cast<size_t>(count));
                continue;
            }
            ::close(child.output);
            child.output = -1;
            return Reap(numbers[k], number, whole, text);
        }
    }
}

bool ChildProcesses::Reap(size_t i, size_t* number, bool* whole, std::string* text) {
    Child& child = children_[i];
    child.reaped = true;
    int status = 0x7F00;
    const bool ended = child.pid > 0 && ::waitpid(child.pid, &status, 0) == child.pid;
    *number = i;
    *whole = ended && WIFEXITED(status) && WEXITSTATUS(status) == host::kExitSuccess;
    *text = *whole                ? child.text
            : WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                  : "ended with status " + std::to_string(WEXITSTATUS(status));
    return true;
}

}  // namespace varnel::console

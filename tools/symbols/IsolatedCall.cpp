#include "IsolatedCall.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace varnel::symbols {
namespace {

constexpr int kForkAttempts = 5;
constexpr int kForkPauseMicroseconds = 50000;

}  // namespace

std::optional<std::string> RunIsolated(const std::function<std::string()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    // A machine short of processes for a moment gets a few more tries before the call fails.
    pid_t child = ::fork();
    for (int attempt = 1; child < 0 && errno == EAGAIN && attempt <= kForkAttempts; ++attempt) {
        ::usleep(useconds_t(kForkPauseMicroseconds * attempt));
        child = ::fork();
    }
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // The caller's handlers (a checker stopping its cases) are not the child's to run.
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
        ::close(pipeEnds[0]);
        const std::string text = work();
        for (size_t written = 0; written < text.size();) {
            const ssize_t count = ::write(pipeEnds[1], text.data() + written, text.size() - written);
            if (count <= 0) ::_exit(1);
            written += size_t(count);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string text;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kIsolatedCallSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd wait{pipeEnds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, int(left)) == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, size_t(count));
    }
    ::close(pipeEnds[0]);
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace varnel::symbols

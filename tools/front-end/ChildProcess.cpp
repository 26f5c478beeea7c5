#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace varnel::front {

namespace {

int g_signalPipe[2] = {-1, -1};  // The handler writes each signal's number here.
volatile sig_atomic_t g_stopSignal = 0;
const int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};
const int kLookMilliseconds = 100;  // How often the wait looks at the program without a wake-up.
// How long a program asked to stop (the checker, which writes its reports first) may take before
// it is killed.
const std::chrono::seconds kStopGrace(30);

void OnSignal(int signal) {
    const int saved = errno;
    if (signal != SIGCHLD && g_stopSignal == 0) g_stopSignal = signal;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (::write(g_signalPipe[1], &number, 1) < 0) {
        // The pipe is full: a wake-up is already waiting in it.
    }
    errno = saved;
}

// Reads what is there without waiting; false at the end of the pipe (or an error).
bool ReadAvailable(int fd, std::string& into) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got > 0) {
            into.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The whole lines of `pending`, each to onLine; the start of a line stays.
void PassLines(std::string& pending, const std::function<void(const std::string&)>& onLine, bool all) {
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        if (onLine) onLine(pending.substr(start, end - start));
    pending.erase(0, start);
    if (all && !pending.empty()) {
        if (onLine) onLine(pending);
        pending.clear();
    }
}

int StatusOf(int waited) {
    if (WIFEXITED(waited)) return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
    return 127;
}

std::vector<char*> Words(std::vector<std::string>& strings) {
    std::vector<char*> words;
    for (std::string& one : strings) words.push_back(one.data());
    words.push_back(nullptr);
    return words;
}

void SetEnvironment(const std::vector<std::string>& environment) {
    for (const std::string& setting : environment) {
        const size_t equals = setting.find('=');
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
}

}  // namespace

void CatchStopSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }

std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string Exec(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> copy = arguments;
    std::vector<char*> words = Words(copy);
    SetEnvironment(environment);
    ::execv(words[0], words.data());
    return std::strerror(errno);
}

Ended Run(Child& child) {
    Ended ended;
    int outputPipe[2] = {-1, -1};
    int errorsPipe[2] = {-1, -1};
    int startPipe[2] = {-1, -1};  // the child's errno when exec fails, else closed by exec
    if ((child.outputPiped && ::pipe2(outputPipe, O_CLOEXEC) != 0) ||
        (child.errorsPiped && ::pipe2(errorsPipe, O_CLOEXEC) != 0) || ::pipe2(startPipe, O_CLOEXEC) != 0) {
        ended.status = 127;
        ended.cannotStart = std::strerror(errno);
        return ended;
    }
    std::vector<std::string> arguments = child.arguments;
    std::vector<char*> words = Words(arguments);
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        for (int signal : kStopSignals) ::sigaction(signal, &plain, nullptr);
        ::sigaction(SIGCHLD, &plain, nullptr);
        const auto become = [](int from, int to) {
            if (from >= 0 && from != to) ::dup2(from, to);
        };
        become(child.input, STDIN_FILENO);
        become(child.outputPiped ? outputPipe[1] : child.output, STDOUT_FILENO);
        become(child.errorsPiped ? errorsPipe[1] : child.errors, STDERR_FILENO);
        SetEnvironment(child.environment);
        ::execv(words[0], words.data());
        const int error = errno;
        if (::write(startPipe[1], &error, sizeof(error)) < 0) {
            // Nothing else can tell the parent.
        }
        ::_exit(127);
    }
    ::close(startPipe[1]);
    if (outputPipe[1] >= 0) ::close(outputPipe[1]);
    if (errorsPipe[1] >= 0) ::close(errorsPipe[1]);
    if (pid < 0) {
        ended.status = 127;
        ended.cannotStart = std::strerror(errno);
        return ended;
    }
    int error = 0;
    if (::read(startPipe[0], &error, sizeof(error)) == static_cast<ssize_t>(sizeof(error)))
        ended.cannotStart = std::strerror(error);
    ::close(startPipe[0]);
    for (int fd : {outputPipe[0], errorsPipe[0]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    std::string output, errorLines;
    bool outputOpen = outputPipe[0] >= 0, errorsOpen = errorsPipe[0] >= 0;
    const auto drain = [&](bool all) {
        if (outputOpen) {
            outputOpen = ReadAvailable(outputPipe[0], output);
            if (!output.empty() && child.onOutput) child.onOutput(output);
            output.clear();
        }
        if (errorsOpen) errorsOpen = ReadAvailable(errorsPipe[0], errorLines);
        PassLines(errorLines, child.onErrors, all);
    };
    int waited = 0;
    std::chrono::steady_clock::time_point stopAsked;
    for (;;) {
        const pid_t gone = ::waitpid(pid, &waited, WNOHANG);
        if (gone == pid) break;
        if (g_stopSignal != 0 && ended.stoppedBy == 0) {
            ended.stoppedBy = g_stopSignal;
            ::kill(pid, child.stopWith);
            stopAsked = std::chrono::steady_clock::now();
        } else if (ended.stoppedBy != 0 && child.stopWith != SIGKILL &&
                   std::chrono::steady_clock::now() - stopAsked > kStopGrace) {
            // It was asked to stop and has not: it is ended, so that varnel-host keeps its promise.
            ::kill(pid, SIGKILL);
            child.stopWith = SIGKILL;
        }
        pollfd fds[3] = {{g_signalPipe[0], POLLIN, 0},
                         {outputOpen ? outputPipe[0] : -1, POLLIN, 0},
                         {errorsOpen ? errorsPipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 3, kLookMilliseconds) > 0) {
            unsigned char numbers[64];
            while (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], numbers, sizeof(numbers)) > 0) {
            }
        }
        drain(false);
    }
    // Everything it wrote is in the pipes now; what a process it left behind writes later is not its.
    drain(true);
    for (int fd : {outputPipe[0], errorsPipe[0]})
        if (fd >= 0) ::close(fd);
    ended.status = ended.cannotStart.empty() ? StatusOf(waited) : 127;
    if (ended.stoppedBy == 0 && g_stopSignal != 0) ended.stoppedBy = g_stopSignal;
    return ended;
}

}  // namespace varnel::front

#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ProcessRunner.h"

namespace varnel::front {

namespace {

// How long a program asked to stop (the checker, which writes its reports first) may take before
// it is killed.
const std::chrono::seconds kStopGrace(30);

// The whole lines of `pending`, each to onLine; the start of a line stays, unless `all`.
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

// A descriptor of the child's, or this process's own stream.
int StreamOf(int descriptor, bool piped) {
    if (piped) return process::kPipe;
    return descriptor >= 0 ? descriptor : process::kInherit;
}

Ended EndedOf(const process::Finished& finished) {
    Ended ended;
    ended.stoppedBy = finished.stoppedBy;
    if (finished.end.kind == process::ProcessEnd::Kind::NotStarted || finished.startError != 0) {
        ended.status = 127;
        ended.cannotStart = std::strerror(finished.startError);
    } else {
        ended.status =
            finished.end.kind == process::ProcessEnd::Kind::Signalled ? 128 + finished.end.code : finished.end.code;
    }
    return ended;
}

}  // namespace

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
    std::vector<std::string> variables = process::EnvironmentWith(environment);
    std::vector<char*> words, settings;
    for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    for (std::string& variable : variables) settings.push_back(variable.data());
    settings.push_back(nullptr);
    ::execve(words[0], words.data(), settings.data());
    return std::strerror(errno);
}

Ended Run(const Child& child) {
    process::Streams streams;
    streams.input = StreamOf(child.input, false);
    streams.output = StreamOf(child.output, child.outputPiped);
    streams.errors = StreamOf(child.errors, child.errorsPiped);
    streams.keepOutput = false;  // each piece goes to onOutput as it arrives
    process::Limits limits;
    // In varnel-host's own group, as a terminal's job control has it; its end is its end.
    limits.ownGroup = false;
    limits.drainAfter = std::chrono::milliseconds(0);
    limits.stopWith = child.stopWith;
    limits.stopGrace = kStopGrace;
    process::ProcessRunner runner;
    runner.Exec(child.arguments, process::EnvironmentWith(child.environment), limits, streams);
    std::string errorLines;
    process::Finished finished;
    runner.Wait(
        &finished,
        [&child](size_t, std::string_view piece) {
            if (child.onOutput) child.onOutput(std::string(piece));
        },
        [&](size_t, std::string_view piece) {
            errorLines.append(piece);
            PassLines(errorLines, child.onErrors, false);
        });
    // Everything it wrote is read now; what a process it left behind writes later is not its.
    PassLines(errorLines, child.onErrors, true);
    return EndedOf(finished);
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, chunk, sizeof(chunk))) > 0;) text.append(chunk, static_cast<size_t>(got));
    return text;
}

int AnonymousFile() {
    const char* folder = ::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/varnel-output.XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

}  // namespace varnel::front

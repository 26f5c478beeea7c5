/*
 * Delivers report texts to standard output, to pipes and devices, or to regular files, and reports
 * failure as a message, with nothing returned on success. A regular file is written under a
 * temporary name and renamed into place, so a failed write leaves the earlier report as it was;
 * AppendTo instead adds to the file directly. GuardStandardStreams records which standard streams
 * were closed, and the tests and writes of standard output consult that record, so it has to run
 * first. For signals, PrepareReportsForSignals builds the texts ahead and WriteReportsForSignal
 * later puts them on disk.
 */
#include "ReportFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varnel::check {
namespace {

// The file a path names, by device and inode, following links; nothing when there is none.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::make_pair(status.st_dev, status.st_ino);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "out/a.json" gives "out", "/a.json" gives "/" and a bare "a.json" gives the current folder.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its folder spelled as the system resolves it, so that two spellings of a file
// that does not exist yet compare equal.
std::string Resolved(const std::string& path) {
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    // When the folder cannot be resolved, the path is compared as it was spelled.
    if (folder == nullptr) return path;
    std::string whole = std::string(folder) + "/" + BaseOf(path);
    std::free(folder);
    return whole;
}

bool SameFile(const std::string& a, const std::string& b) {
    // When both files exist, device and inode decide, which also catches hard and symbolic links.
    // Otherwise the names are compared.
    const auto first = FileIdentity(a), second = FileIdentity(b);
    if (first && second) return *first == *second;
    return Resolved(a) == Resolved(b);
}

// A temporary file's name beside the path, unique to this process and call.
std::string TemporaryBeside(const std::string& path, const char* tag) {
    static std::atomic<unsigned> count{0};
    // The path "out/a.json" with the tag "partial" gives "out/.a.json.partial.123.0.tmp" for
    // process 123. Staying in the same folder matters because rename cannot move a file between
    // file systems.
    return FolderOf(path) + "/." + BaseOf(path) + "." + tag + "." + std::to_string(::getpid()) + "." +
           std::to_string(count++) + ".tmp";
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // A write can be interrupted before it moves a byte, or accept just a part; both cases go
        // round again with what is left. After an error errno is still set for the caller's
        // message.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Everything a stopped run needs to leave a report, built in advance because a signal handler must
// not allocate memory.
struct SignalReport {
    std::string path, temporary;
    std::string texts[3];  // for SIGHUP, SIGINT, SIGTERM
};
std::vector<SignalReport> g_signalReports;
// True while g_signalReports may be read by WriteReportsForSignal.
std::atomic<bool> g_signalReportsReady{false};

// Indexed by descriptor: the streams that were closed when GuardStandardStreams ran and now lead
// to /dev/null.
bool g_closedStreams[3] = {false, false, false};

// The index into SignalReport::texts, or -1 for a signal that has no report.
int SignalSlot(int signal) { return signal == SIGHUP ? 0 : signal == SIGINT ? 1 : signal == SIGTERM ? 2 : -1; }

}  // namespace

bool IsStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat named {
    }, output{};
    // Comparing device and inode also recognises /dev/stdout, or the file that the output is
    // redirected to. A closed standard output now points to /dev/null, so without the test of
    // g_closedStreams a report sent to /dev/null would be taken for it.
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 && !g_closedStreams[1] &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

bool IsStream(const std::string& path) {
    struct stat status {};
    // A path that does not exist is no stream, so it will be created as a regular file.
    return IsStandardOutput(path) ||
           (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
}

// Must run before other files are opened: a file opened while descriptor 1 is closed could receive
// that number, and text for standard output would land in it. Going upwards from 0 makes the
// closed descriptor the lowest free one at each open.
void GuardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        g_closedStreams[fd] = true;
        // The lowest free number is this one.
        if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(125);
    }
}

std::optional<std::string> WriteToStandardStream(int fd, const std::string& text) {
    const char* name = fd == STDOUT_FILENO ? "standard output" : "standard error";
    // Writing would appear to succeed, since the descriptor leads to /dev/null, so the loss is
    // reported here.
    if (fd >= 0 && fd <= 2 && g_closedStreams[fd]) return std::string("cannot write to ") + name + ": it is closed";
    if (WriteAll(fd, text.data(), text.size())) return std::nullopt;
    return std::string("cannot write to ") + name + ": " + std::strerror(errno);
}

std::optional<std::string> ReportConflict(const std::vector<ReportDestination>& reports, const std::string& plugin) {
    for (size_t i = 0; i < reports.size(); ++i) {
        const ReportDestination& report = reports[i];
        // Standard output is exempt from this test, as is a run with no plug-in path.
        if (!IsStandardOutput(report.path) && !plugin.empty() && SameFile(report.path, plugin))
            return report.option + " " + report.path + " is the plug-in itself; the report would overwrite it";
        // Comparing with the earlier reports alone meets each pair once and names the options in
        // the order given.
        for (size_t k = 0; k < i; ++k) {
            const ReportDestination& other = reports[k];
            const bool bothOut = IsStandardOutput(report.path) && IsStandardOutput(other.path);
            // "-" is not a file name, so it is kept from SameFile; bothOut covers it, including
            // "-" beside /dev/stdout.
            if (bothOut || (report.path != "-" && other.path != "-" && SameFile(report.path, other.path)))
                return other.option + " and " + report.option + " name the same file " + report.path +
                       "; give each report a file of its own";
        }
    }
    return std::nullopt;
}

std::optional<std::string> WriteWhole(const std::string& path, const std::string& text) {
    if (IsStandardOutput(path)) return WriteToStandardStream(STDOUT_FILENO, text);
    // Pipes and devices are written in place, because a rename would put a regular file where the
    // device or pipe was.
    if (IsStream(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
        const bool written = WriteAll(fd, text.data(), text.size());
        // Saved at once because close may change errno. An error of close itself is reported when
        // the write had succeeded.
        const int error = errno;
        if (::close(fd) != 0 || !written) return "cannot write " + path + ": " + std::strerror(written ? errno : error);
        return std::nullopt;
    }
    const std::string temporary = TemporaryBeside(path, "partial");
    // O_EXCL refuses a name that already exists, so no other file is overwritten and no link is
    // followed.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    const bool written = WriteAll(fd, text.data(), text.size());
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(error);
    }
    // The rename swaps the file in one step: a reader sees the old report or the new one, not a
    // part. If the path is a symbolic link, the link itself is replaced.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(error);
    }
    return std::nullopt;
}

std::optional<std::string> AppendTo(const std::string& path, const std::string& text) {
    // There is no temporary file here, so a write that fails midway can leave part of the text at
    // the end of the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
    const bool written = WriteAll(fd, text.data(), text.size());
    const int error = errno;
    if (::close(fd) != 0 || !written) return "cannot write " + path + ": " + std::strerror(written ? errno : error);
    return std::nullopt;
}

void PrepareReportsForSignals(const std::vector<ReportDestination>& reports,
                              const std::function<std::string(ReportFormat, int signal)>& text) {
    // Lowered before the list changes and raised after the move, so that a signal arriving in
    // between writes nothing instead of reading a half-replaced list.
    g_signalReportsReady = false;
    std::vector<SignalReport> prepared;
    for (const ReportDestination& report : reports) {
        // Streams get no report on a signal; a temporary file and a rename would not suit them.
        if (IsStream(report.path)) continue;
        SignalReport entry{report.path, TemporaryBeside(report.path, "stopped"), {}};
        for (int signal : {SIGHUP, SIGINT, SIGTERM}) entry.texts[SignalSlot(signal)] = text(report.format, signal);
        prepared.push_back(std::move(entry));
    }
    g_signalReports = std::move(prepared);
    g_signalReportsReady = true;
}

// Works from the prepared strings with open, write, close, rename and unlink, which POSIX permits
// in a signal handler. A report that cannot be written is passed over and the next one is tried.
void WriteReportsForSignal(int signal) {
    const int slot = SignalSlot(signal);
    if (slot < 0 || !g_signalReportsReady) return;
    for (const SignalReport& report : g_signalReports) {
        const std::string& text = report.texts[slot];
        // The temporary name was fixed during preparation, so a file left from an earlier attempt
        // is emptied and reused, where O_EXCL would refuse it.
        const int fd = ::open(report.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        const bool written = WriteAll(fd, text.data(), text.size());
        // Just a completely written text replaces the report; otherwise the earlier file stays.
        if (::close(fd) == 0 && written) ::rename(report.temporary.c_str(), report.path.c_str());
        else ::unlink(report.temporary.c_str());
    }
}

}  // namespace varnel::check

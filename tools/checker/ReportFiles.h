// Where varnel-check's reports go (--json, --junit, --sarif): each file is replaced whole, never left half
// written or stale.
//
// A report file is written through a temporary file in its own folder, then renamed over the
// path, so that a reader sees the old file or the new one, never a part. "-" is standard output.
// Before any check runs, each file gets an "incomplete" report, so that a run that ends early (a
// crash, a kill) leaves a report saying it did not finish rather than an older run's; a stop by
// SIGHUP, SIGINT or SIGTERM writes, from the signal handler, the report that names the signal.
#ifndef VARNEL_CHECKER_REPORT_FILES_H
#define VARNEL_CHECKER_REPORT_FILES_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

enum class ReportFormat { Json, Junit, Sarif };

struct ReportDestination {
    ReportFormat format;
    std::string option;  // "--json", for messages
    std::string path;  // "-" for standard output
};

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the checker opens takes its number, and remembers which were closed, so that writing to them
// still fails. Called first thing.
void GuardStandardStreams();

// Writes `text` to standard output or standard error (STDOUT_FILENO, STDERR_FILENO) as a whole;
// the reason it could not (a full disk, a closed stream), in words, or nothing.
std::optional<std::string> WriteToStandardStream(int fd, const std::string& text);

// Appends `text` to the file at `path` (made when missing); the reason it could not, or nothing.
std::optional<std::string> AppendTo(const std::string& path, const std::string& text);

// Whether the path names standard output: "-", or a path to the file standard output is (such as
// /dev/stdout).
bool IsStandardOutput(const std::string& path);

// Whether the report goes to a stream rather than a file of its own: standard output, or any
// path that is no regular file (a device, a pipe), which is written straight, as no file can be
// renamed over it, and gets no incomplete report first.
bool IsStream(const std::string& path);

// A report path that would destroy another file of the run: the plug-in itself (the same file by
// device and inode, so through any link or spelling), another report's path, or two reports on
// standard output; in words, for a wrong command line. Nothing when the paths are sound.
std::optional<std::string> ReportConflict(const std::vector<ReportDestination>& reports, const std::string& plugin);

// Writes `text` to `path` as a whole: a temporary file in the path's folder, then a rename over
// it; for "-" to standard output. The reason it could not, in words, or nothing.
std::optional<std::string> WriteWhole(const std::string& path, const std::string& text);

// Makes the reports that the signal handler writes when SIGHUP, SIGINT or SIGTERM stops the run:
// `text(format, signal)` for each file report (standard output gets none). Their temporary files'
// names are fixed now, as the handler may only call what is safe in one.
void PrepareReportsForSignals(const std::vector<ReportDestination>& reports,
                              const std::function<std::string(ReportFormat, int signal)>& text);

// Writes the reports PrepareReportsForSignals made for `signal`; safe in a signal handler.
void WriteReportsForSignal(int signal);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_REPORT_FILES_H

// The output of varnel-check: one line per check, the INFO lines, the closing count line, and
// the same results as one JSON document (JunitReport.h writes them for JUnit readers).
//
// Called by varnel-check once all checks have run. Reasons and info are printable ASCII already
// (escaped where they came from); the JSON writer escapes them again for JSON.
#ifndef VARNEL_CHECKER_REPORT_H
#define VARNEL_CHECKER_REPORT_H

#include "CheckResult.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::check {

struct Counts {
    size_t passed = 0, failed = 0, warnings = 0, skipped = 0;
};

// The version of the JSON document's form: 2 added `schema`, `version`, `level`, `rounds`, `seed`, each
// check's `duration_ms`, the status SKIP and the count `skipped`; 3 the run's `status` and `reason`
// (a report of a run that did not finish), `started`, `hostname`, `module_sha256`, `engine`,
// `timeout_s`, `fuzz_runs`, `memory_limit` and each check's `rounds`; 4 each check's `stack`. The
// JSON Schema of the form is share/varnel/schemas/check-report-<N>.schema.json.
constexpr int kJsonSchema = 4;

// How many of a finding's innermost frames the JUnit failure text shows.
constexpr size_t kTopFrames = 5;

// What a report says about the whole run besides the checks.
struct RunSummary {
    std::string plugin;  // the path as given
    // Why the run did not finish, for the report of one that ended early (or has not ended yet):
    // such a report holds no checks and is never a pass. Empty for a finished run.
    std::string incomplete;
    std::string level = "full";  // "quick", "full", "fuzz", or "only" for a run of --only
    unsigned rounds = 1;  // --repeat
    std::optional<uint32_t> seed;  // the fuzzer's, when it ran
    std::optional<unsigned> fuzzRuns;  // likewise
    double durationMs = 0;
    bool namedEngines = false;  // the console engine ran: each run check is named with its engine
    std::string engine = "windows";  // --engine: windows, console or both
    double timeoutSeconds = 10;  // --timeout
    std::optional<uint64_t> memoryLimit;  // --memory-limit, when given
    std::string started;  // when the run started, UTC, "2027-01-04T03:17:45Z"
    std::string hostname;  // the machine it ran on
    std::string moduleSha256;  // the plug-in file's SHA-256 in hex; empty when it was not read
};

// One plug-in's part of a check of several: what the reports say about its run, and its results.
struct PluginReport {
    RunSummary run;
    std::vector<CheckResult> results;
};

// The time as a report gives it, UTC to the second: "2027-01-04T03:17:45Z".
std::string UtcTimestamp(std::time_t time);

// This machine's name, or "localhost" when it has none.
std::string HostName();

// The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// The checking tools' version, as the project states it.
std::string ToolVersion();

// A frame as the reports' texts give it: "RVA 0x1055 in WriteThrough (src/TestPlugins.cpp:42)",
// "RVA 0x1055" where no symbol is known.
std::string FrameText(const StackFrame& frame);

// "PASS", "WARN", "FAIL" or "SKIP".
const char* StatusWord(Status status);

Counts CountResults(const std::vector<CheckResult>& results);

// PASS <id> / WARN <id>: <reason> / FAIL <id>: <reason> / SKIP <id>: <reason> lines, then
// `INFO <id>: <text>` lines, then "N passed, N failed" and ", N warnings" and ", N skipped" when
// there are any. With namedEngines (the console engine ran) each run check's id is followed by
// its engine, "PASS frames (console)", "INFO frames (console): ...", so that a reader of the id as
// the second word still finds it.
void WriteText(std::ostream& out, const std::vector<CheckResult>& results, bool namedEngines = false);

// {"schema": 4, "version", "status" ("passed", "failed" or "incomplete"), "reason" (why it is
//  incomplete, else null), "plugin", "module_sha256", "started", "hostname", "engine", "level",
//  "timeout_s", "rounds", "seed" and "fuzz_runs" (null unless the fuzzer ran), "memory_limit",
//  "duration_ms", "checks": [{"id", "status", "reason", "duration_ms", "figures": {...},
//  "info": [...], "engine", "rounds": [status, ...], "stack": [{"rva", "function", "file",
//  "line"}, ...]}], "passed", "failed", "warnings", "skipped"}; a check's "engine" is null for a
//  file check, its "rounds" empty; a frame's function, file and line are null where unknown.
void WriteJson(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results);

// For one plug-in the document above; for several {"schema": 4, "version", "status" (the worst of
// theirs: incomplete, then failed), "plugins": [one document above per plug-in, in order]}.
void WriteJson(std::ostream& out, const std::vector<PluginReport>& reports);

// A number as JSON writes it (null when not finite).
std::string JsonNumber(double value);

// Milliseconds rounded to a hundredth, as both reports give them.
double RoundedMs(double ms);

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_REPORT_H

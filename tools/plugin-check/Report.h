// The output of varnel-check: one line per check, the INFO lines, the closing count line, and
// the same results as one JSON document (JunitReport.h writes them for JUnit readers).
//
// Called by varnel-check once all checks have run. Reasons and info are printable ASCII already
// (escaped where they came from); the JSON writer escapes them again for JSON.
#ifndef VARNEL_PLUGIN_CHECK_REPORT_H
#define VARNEL_PLUGIN_CHECK_REPORT_H

#include "CheckResult.h"

#include <cstdint>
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
// check's `duration_ms`, the status SKIP and the count `skipped`.
constexpr int kJsonSchema = 2;

// What a report says about the whole run besides the checks.
struct RunSummary {
    std::string plugin;  // the path as given
    std::string level;   // "quick", "full", or "only" for a run of --only
    unsigned rounds = 1; // --repeat
    std::optional<uint32_t> seed;  // the fuzzer's, when it ran
    double durationMs = 0;
    bool namedEngines = false;  // the console engine ran: each run check is named with its engine
};

// The checking tools' version, as the project states it.
std::string ToolVersion();

// "PASS", "WARN", "FAIL" or "SKIP".
const char* StatusWord(Status status);

Counts CountResults(const std::vector<CheckResult>& results);

// PASS <id> / WARN <id>: <reason> / FAIL <id>: <reason> / SKIP <id>: <reason> lines, then
// `INFO <id>: <text>` lines, then "N passed, N failed" and ", N warnings" and ", N skipped" when
// there are any. With namedEngines (the console engine ran) each run check's id is followed by
// its engine, "PASS frames (console)", "INFO frames (console): ...", so that a reader of the id as
// the second word still finds it.
void WriteText(std::ostream& out, const std::vector<CheckResult>& results, bool namedEngines = false);

// {"schema": 2, "version", "plugin", "level", "rounds", "seed" (null unless the fuzzer ran),
//  "duration_ms", "checks": [{"id", "status", "reason", "duration_ms", "figures": {...}, "info": [...],
//  "engine"}], "passed", "failed", "warnings", "skipped"}; "engine" is null for a file check.
void WriteJson(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results);

// A number as JSON writes it (null when not finite).
std::string JsonNumber(double value);

// Milliseconds rounded to a hundredth, as both reports give them.
double RoundedMs(double ms);

// The text for another format: each valid UTF-8 character from 0x80 on kept, each byte from 0x80
// on that is no part of one as `invalid`, each ASCII character as `ascii` appends it.
std::string Transcoded(const std::string& text, std::string_view invalid, void (*ascii)(std::string& out, char c));

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_REPORT_H

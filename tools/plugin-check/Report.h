// The output of varnel-check: one line per check, the INFO lines, the closing count line, and
// the same results as one JSON document.
//
// Called by varnel-check once all checks have run. Reasons and info are printable ASCII already
// (escaped where they came from); the JSON writer escapes them again for JSON.
#ifndef VARNEL_PLUGIN_CHECK_REPORT_H
#define VARNEL_PLUGIN_CHECK_REPORT_H

#include "CheckResult.h"

#include <ostream>
#include <string>
#include <vector>

namespace varnel::check {

struct Counts {
    size_t passed = 0, failed = 0, warnings = 0, skipped = 0;
};

Counts CountResults(const std::vector<CheckResult>& results);

// PASS <id> / WARN <id>: <reason> / FAIL <id>: <reason> / SKIP <id>: <reason> lines, then
// `INFO <id>: <text>` lines, then "N passed, N failed" and ", N warnings", ", N skipped" when
// there are any. With namedEngines (the console engine ran) each run check's id is followed by
// its engine, "PASS frames (console)", "INFO frames (console): ...", so that a reader of the id as
// the second word still finds it.
void WriteText(std::ostream& out, const std::vector<CheckResult>& results, bool namedEngines = false);

// {"plugin": ..., "checks": [{"id", "status", "reason", "figures": {...}, "info": [...], "engine"}],
//  "passed": N, "failed": N, "warnings": N, "skipped": N}; "engine" is null for a file check.
void WriteJson(std::ostream& out, const std::string& plugin, const std::vector<CheckResult>& results);

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace varnel::check

#endif  // VARNEL_PLUGIN_CHECK_REPORT_H

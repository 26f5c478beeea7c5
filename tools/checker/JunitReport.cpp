#include "JunitReport.h"

#include "CheckTable.h"
#include "VarnelText.h"

#include <algorithm>
#include <cstdio>

namespace varnel::check {
namespace {

using text::XmlText;

// JUnit's times are decimal seconds, without an exponent.
std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000);
    return text;
}

// "varnel-check.file" or "varnel-check.run": CI systems group test cases by their class name.
std::string ClassName(const std::string& id) {
    const checktable::CheckDefinition* check = checktable::FindCheck(id);
    return std::string("varnel-check.") +
           (check != nullptr && check->kind == checktable::CheckKind::Run ? "run" : "file");
}

// A check that failed in some rounds of --repeat and not in others.
bool Flaky(const CheckResult& result) {
    bool failed = false, other = false;
    for (const Status status : result.rounds) (status == Status::Fail ? failed : other) = true;
    return failed && other;
}

// A failure's text: the reason, then its innermost frames, one a line, for a reader that shows
// the text and not the message.
std::string FailureText(const CheckResult& result) {
    std::string text = result.reason;
    if (!result.stack.empty()) text += "\ncall stack, innermost first:";
    for (size_t f = 0; f < result.stack.size() && f < kTopFrames; ++f) text += "\n  " + FrameText(result.stack[f]);
    if (result.stack.size() > kTopFrames)
        text += "\n  and " + std::to_string(result.stack.size() - kTopFrames) + " more in the JSON report";
    return text;
}

std::string SystemOut(const CheckResult& result) {
    std::string text;
    if (result.status == Status::Warn) text += "WARN: " + result.reason + "\n";
    for (const std::string& info : result.info) text += "INFO: " + info + "\n";
    for (const auto& [name, value] : result.figures) text += "FIGURE " + name + " " + JsonNumber(value) + "\n";
    return text;
}

// A report's totals as JUnit attributes; an unfinished run is one test case in error, so that no
// reader counts it as passed.
struct Totals {
    size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    double ms = 0;
};

Totals TotalsOf(const RunSummary& run, const std::vector<CheckResult>& results) {
    const Counts counts = CountResults(results);
    const bool incomplete = !run.incomplete.empty();
    return {incomplete ? 1 : results.size(), counts.failed, incomplete ? 1u : 0u, counts.skipped, run.durationMs};
}

std::string TotalsText(const Totals& totals) {
    return " tests=\"" + std::to_string(totals.tests) + "\" failures=\"" + std::to_string(totals.failures) +
           "\" errors=\"" + std::to_string(totals.errors) + "\"";
}

void WriteSuite(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    const Totals totals = TotalsOf(run, results);
    const bool incomplete = !run.incomplete.empty();
    // The Jenkins JUnit schema's timestamp has no zone: it is UTC, as the JSON document's says.
    std::string timestamp = run.started;
    if (!timestamp.empty() && timestamp.back() == 'Z') timestamp.pop_back();
    out << "  <testsuite name=\"" << XmlText(run.plugin) << "\"" << TotalsText(totals) << " skipped=\""
        << totals.skipped << "\" time=\"" << Seconds(run.durationMs) << "\" timestamp=\"" << XmlText(timestamp)
        << "\" hostname=\"" << XmlText(run.hostname) << "\">\n"
        << "    <properties>\n";
    auto property = [&out](const char* name, const std::string& value) {
        out << "      <property name=\"" << name << "\" value=\"" << XmlText(value) << "\"/>\n";
    };
    property("version", ToolVersion());
    property("engine", run.engine);
    property("level", run.level);
    property("timeout", JsonNumber(run.timeoutSeconds));
    property("rounds", std::to_string(run.rounds));
    if (run.seed) property("seed", std::to_string(*run.seed));
    if (run.fuzzRuns) property("fuzz-runs", std::to_string(*run.fuzzRuns));
    if (run.memoryLimit) property("memory-limit", std::to_string(*run.memoryLimit));
    if (!run.moduleSha256.empty()) property("module-sha256", run.moduleSha256);
    out << "    </properties>\n";
    if (incomplete)
        out << "    <testcase classname=\"varnel-check\" name=\"varnel-check\" time=\"" << Seconds(run.durationMs)
            << "\">\n      <error message=\"" << XmlText(run.incomplete) << "\" type=\"incomplete\">"
            << XmlText(run.incomplete) << "</error>\n    </testcase>\n";
    for (const CheckResult& result : results) {
        // With both engines each run check is two test cases, told apart by the engine, as the
        // text report names them.
        const std::string name =
            run.namedEngines && !result.engine.empty() ? result.id + " (" + result.engine + ")" : result.id;
        out << "    <testcase classname=\"" << ClassName(result.id) << "\" name=\"" << XmlText(name) << "\" time=\""
            << Seconds(result.durationMs) << "\">\n";
        if (result.status == Status::Skip) out << "      <skipped message=\"" << XmlText(result.reason) << "\"/>\n";
        if (result.status == Status::Fail)
            out << "      <failure message=\"" << XmlText(result.reason) << "\" type=\""
                << (Flaky(result) ? "flaky" : "FAIL") << "\">" << XmlText(FailureText(result)) << "</failure>\n";
        const std::string systemOut = SystemOut(result);
        if (!systemOut.empty()) out << "      <system-out>" << XmlText(systemOut) << "</system-out>\n";
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n";
}

}  // namespace

void WriteJunit(std::ostream& out, const std::vector<PluginReport>& reports) {
    Totals all;
    for (const PluginReport& report : reports) {
        const Totals one = TotalsOf(report.run, report.results);
        all.tests += one.tests;
        all.failures += one.failures;
        all.errors += one.errors;
        all.ms = std::max(all.ms, one.ms);  // side by side: the longest is the whole
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"varnel-check\"" << TotalsText(all) << " time=\"" << Seconds(all.ms) << "\">\n";
    for (const PluginReport& report : reports) WriteSuite(out, report.run, report.results);
    out << "</testsuites>\n";
}

void WriteJunit(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    WriteJunit(out, std::vector<PluginReport>{{run, results}});
}

}  // namespace varnel::check

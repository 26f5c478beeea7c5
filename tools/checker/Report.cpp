/*
 * Turns finished check results into the text report and the JSON document, and supplies the small
 * values that reports share: time stamp, host name, file hash and number forms. Both writers get
 * their totals from CountResults and their status words from StatusWord, so the two reports agree.
 * The JSON writer for several plug-ins calls the one for a single plug-in, then indents its text
 * into an array. Strings written as JSON values go through JsonString, which leaves no raw newline
 * in them, and that indenting relies on it.
 */
#include "Report.h"

#include <llvm/ADT/ArrayRef.h>
#include <llvm/ADT/StringRef.h>
#include <llvm/Support/SHA256.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "VarnelText.h"

namespace varnel::check {

const char* StatusWord(Status status) {
    switch (status) {
        case Status::Pass: return "PASS";
        case Status::Warn: return "WARN";
        case Status::Fail: return "FAIL";
        case Status::Skip: return "SKIP";
    }
    // Reached for a value that none of the cases names; it reads as a failure so that it cannot be
    // taken for a pass.
    return "FAIL";
}

std::string FrameText(const StackFrame& frame) {
    std::string text = "RVA " + text::Hex(frame.rva);
    if (!frame.function.empty()) text += " in " + frame.function;
    if (!frame.file.empty())
        text += " (" + frame.file + (frame.line != 0 ? ":" + std::to_string(frame.line) : std::string()) + ")";
    return text;
}

std::string ToolVersion() { return VARNEL_VERSION; }

std::string UtcTimestamp(std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    // A four-digit year gives 20 characters and the terminator, well within the buffer.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string HostName() {
    // The buffer starts zeroed and gethostname is told of one byte less, because POSIX does not
    // promise a terminator when it cuts a long name.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

std::string FileSha256(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    llvm::SHA256 hash;
    std::array<char, 65536> buffer;
    // The last, short read sets the stream's fail state but still delivers bytes, hence the test
    // of gcount. A file of 70000 bytes is hashed as 65536 and then 4464, and the break ends the
    // loop. An empty file skips the loop and yields the hash of no bytes, not an empty string.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        hash.update(llvm::ArrayRef<uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()),
                                            static_cast<size_t>(file.gcount())));
        if (!file) break;
    }
    // Reaching the end of the file sets eof and fail but not bad; a real read error must not pass
    // off the hash of a part as the file's.
    if (file.bad()) return {};
    std::string hex;
    for (const uint8_t byte : hash.final()) {
        char digits[3];
        // The leading zero matters: byte 10 must give "0a", so that the result is 64 digits long.
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

std::string JsonNumber(double value) {
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    char text[32];
    // Fifteen significant digits print 0.1 as "0.1" without binary rounding noise; a whole number
    // with more digits than that is rounded. The longest form, such as -1.23456789012345e-308,
    // takes 22 characters.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// For example 12.3456 becomes 1234.56, rounds to 1235 and comes back as 12.35.
double RoundedMs(double ms) { return std::round(ms * 100) / 100; }

Counts CountResults(const std::vector<CheckResult>& results) {
    Counts counts;
    for (const CheckResult& result : results) {
        if (result.status == Status::Pass) ++counts.passed;
        if (result.status == Status::Fail) ++counts.failed;
        if (result.status == Status::Warn) ++counts.warnings;
        if (result.status == Status::Skip) ++counts.skipped;
    }
    return counts;
}

void WriteText(std::ostream& out, const std::vector<CheckResult>& results, bool namedEngines) {
    // A result without an engine keeps its bare id even when engines are named.
    auto name = [namedEngines](const CheckResult& result) {
        return namedEngines && !result.engine.empty() ? result.id + " (" + result.engine + ")" : result.id;
    };
    for (const CheckResult& result : results) {
        out << StatusWord(result.status) << ' ' << name(result);
        // The reason of a passed check is left out here, though the JSON document carries it.
        if (result.status != Status::Pass) out << ": " << result.reason;
        out << '\n';
    }
    // A second pass, so that the verdict lines stand together before the first INFO line.
    for (const CheckResult& result : results) {
        for (const std::string& info : result.info) out << "INFO " << name(result) << ": " << info << '\n';
        if (result.figures.empty()) continue;
        out << "INFO " << name(result) << ":";
        for (size_t f = 0; f < result.figures.size(); ++f)
            out << (f == 0 ? " " : ", ") << result.figures[f].first << ' ' << JsonNumber(result.figures[f].second);
        out << '\n';
    }
    const Counts counts = CountResults(results);
    // Passed and failed are printed even when zero; the other two counts appear when there is
    // something to count.
    out << counts.passed << " passed, " << counts.failed << " failed";
    if (counts.warnings > 0) out << ", " << counts.warnings << " warnings";
    if (counts.skipped > 0) out << ", " << counts.skipped << " skipped";
    out << '\n';
}

namespace {

void JsonAscii(std::string& json, char c) {
    switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\t': json += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                json += code;
            } else {
                json += c;
            }
    }
}

}  // namespace

// UTF-8, such as a path, stays as it is; a byte that is not UTF-8 becomes U+FFFD.
std::string JsonString(const std::string& text) {
    return "\"" + varnel::text::Transcoded(text, "\\ufffd", JsonAscii) + "\"";
}

namespace {

// An unfinished run is "incomplete" whatever its results say, so it cannot appear as passed for
// want of failures.
const char* RunStatus(const RunSummary& run, const std::vector<CheckResult>& results) {
    return !run.incomplete.empty() ? "incomplete" : CountResults(results).failed > 0 ? "failed" : "passed";
}

}  // namespace

void WriteJson(std::ostream& out, const std::vector<PluginReport>& reports) {
    // One report is written without the surrounding "plugins" array. An empty list takes the other
    // way and gives an empty array with the status "passed".
    if (reports.size() == 1) {
        WriteJson(out, reports[0].run, reports[0].results);
        return;
    }
    std::string status = "passed";
    for (const PluginReport& report : reports) {
        const std::string its = RunStatus(report.run, report.results);
        // The status can only get worse: "failed" replaces "passed" alone, while "incomplete"
        // replaces either. The sequence failed, incomplete, failed therefore ends as "incomplete".
        if (its == "incomplete" || (its == "failed" && status == "passed")) status = its;
    }
    out << "{\n  \"schema\": " << kJsonSchema << ",\n  \"version\": " << JsonString(ToolVersion())
        << ",\n  \"status\": " << JsonString(status) << ",\n  \"plugins\": [";
    for (size_t i = 0; i < reports.size(); ++i) {
        std::ostringstream one;
        WriteJson(one, reports[i].run, reports[i].results);
        std::string text = one.str();
        // Relies on the single-report writer ending its document with a newline.
        text.pop_back();  // the final newline
        // Each document indented one level, so that the whole stays readable.
        std::string indented = "    ";
        // Newlines inside values are already escaped, so the ones found here belong to the layout
        // and indenting after them changes no value.
        for (const char c : text) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
        out << (i == 0 ? "\n" : ",\n") << indented;
    }
    out << "\n  ]\n}\n";
}

void WriteJson(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    const Counts counts = CountResults(results);
    const char* status = RunStatus(run, results);
    // For texts where empty means unknown or not applicable, so that a reader can tell this from a
    // real value.
    auto orNull = [](const std::string& text) { return text.empty() ? std::string("null") : JsonString(text); };
    // The keys and their order are part of the form that kJsonSchema numbers. The optional numbers
    // are tested for presence and not for zero, so a seed of 0 is written as 0 and a missing one
    // as null.
    out << "{\n  \"schema\": " << kJsonSchema << ",\n  \"version\": " << JsonString(ToolVersion())
        << ",\n  \"status\": " << JsonString(status) << ",\n  \"reason\": " << orNull(run.incomplete)
        << ",\n  \"plugin\": " << JsonString(run.plugin) << ",\n  \"module_sha256\": " << orNull(run.moduleSha256)
        << ",\n  \"started\": " << JsonString(run.started) << ",\n  \"hostname\": " << JsonString(run.hostname)
        << ",\n  \"engine\": " << JsonString(run.engine) << ",\n  \"level\": " << JsonString(run.level)
        << ",\n  \"timeout_s\": " << JsonNumber(run.timeoutSeconds) << ",\n  \"rounds\": " << run.rounds
        << ",\n  \"seed\": " << (run.seed ? std::to_string(*run.seed) : std::string("null"))
        << ",\n  \"fuzz_runs\": " << (run.fuzzRuns ? std::to_string(*run.fuzzRuns) : std::string("null"))
        << ",\n  \"memory_limit\": " << (run.memoryLimit ? std::to_string(*run.memoryLimit) : std::string("null"))
        << ",\n  \"duration_ms\": " << JsonNumber(RoundedMs(run.durationMs)) << ",\n  \"checks\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const CheckResult& result = results[i];
        out << (i == 0 ? "\n" : ",\n") << "    {\"id\": " << JsonString(result.id)
            << ", \"status\": " << JsonString(StatusWord(result.status))
            << ", \"reason\": " << JsonString(result.reason)
            << ", \"duration_ms\": " << JsonNumber(RoundedMs(result.durationMs)) << ", \"figures\": {";
        for (size_t f = 0; f < result.figures.size(); ++f)
            out << (f == 0 ? "" : ", ") << JsonString(result.figures[f].first) << ": "
                << JsonNumber(result.figures[f].second);
        out << "}, \"info\": [";
        for (size_t n = 0; n < result.info.size(); ++n) out << (n == 0 ? "" : ", ") << JsonString(result.info[n]);
        out << "], \"engine\": " << (result.engine.empty() ? "null" : JsonString(result.engine)) << ", \"rounds\": [";
        for (size_t r = 0; r < result.rounds.size(); ++r)
            out << (r == 0 ? "" : ", ") << JsonString(StatusWord(result.rounds[r]));
        out << "], \"stack\": [";
        for (size_t f = 0; f < result.stack.size(); ++f) {
            const StackFrame& frame = result.stack[f];
            // JSON has no hex numbers, so the RVA is written in decimal: 0x1055 appears as 4181.
            // FrameText gives the same value in hex.
            out << (f == 0 ? "" : ", ") << "{\"rva\": " << frame.rva << ", \"function\": " << orNull(frame.function)
                << ", \"file\": " << orNull(frame.file)
                << ", \"line\": " << (frame.line != 0 ? std::to_string(frame.line) : std::string("null")) << "}";
        }
        out << "]}";
    }
    // With no results the brackets close on the same line, as "checks": [].
    out << (results.empty() ? "" : "\n  ") << "],\n  \"passed\": " << counts.passed
        << ",\n  \"failed\": " << counts.failed << ",\n  \"warnings\": " << counts.warnings
        << ",\n  \"skipped\": " << counts.skipped << "\n}\n";
}

}  // namespace varnel::check

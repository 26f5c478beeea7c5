/*
 * Writes the SARIF log as JSON text straight to the stream, with no document tree in between, so
 * brackets and commas are balanced by hand. WriteSarif writes the outer frame and WriteRun one run
 * per plug-in: the rules, the invocation, the plug-in as the one artifact, then the results.
 * Results point back by position, to a rule through RuleIndex and to the plug-in as artifact 0, so
 * the order of those arrays matters.
 */
#include "SarifReport.h"

#include "CheckSelection.h"
#include "CheckTable.h"
#include "VarnelText.h"

#include <cctype>
#include <cstdio>

namespace varnel::check {
namespace {

constexpr const char* kSarifSchema = "https://json.schemastore.org/sarif-2.1.0.json";

// A SARIF message object. It quotes and escapes the text itself, so it must be given plain text,
// not the output of JsonString.
std::string Text(const std::string& text) { return "{\"text\": " + JsonString(text) + "}"; }

// The position in kChecks is also the position in the "rules" array, because WriteRun writes one
// rule per entry in the same order. Filtering or sorting the rules there would make the indexes
// point to the wrong rule.
size_t RuleIndex(const std::string& id) {
    size_t index = 0;
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        if (check.id == id) return index;
        ++index;
    }
    return index;
}

}  // namespace

std::string PathUri(const std::string& path) {
    // A Windows path with a drive, as a PDB written on Windows names its sources, is a file: URI
    // too, its backslashes slashes.
    const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    std::string uri = drive ? "file:///" + path.substr(0, 2) : !path.empty() && path[0] == '/' ? "file://" : "";
    for (const char c : drive ? path.substr(2) : path) {
        // Without a drive a backslash is an ordinary character of a file name, and becomes %5C
        // below.
        if (drive && c == '\\') {
            uri += '/';
            continue;
        }
        // A plain char may be negative, which isalnum does not accept and %02X would print as more
        // than two digits. As unsigned bytes, a UTF-8 "é" becomes "%C3%A9".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            // Room for '%', two hex digits and the NUL.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            uri += code;
        }
    }
    return uri;
}

namespace {

// The module's file name, as the stack frames name it.
std::string ModuleName(const std::string& plugin) {
    const size_t slash = plugin.find_last_of('/');
    return slash == std::string::npos ? plugin : plugin.substr(slash + 1);
}

// Where a frame lies: its source line where the module's symbols know it, else the module itself;
// its function as a logical location; its RVA in the module as the message.
std::string FrameLocation(const StackFrame& frame, const std::string& moduleUri, const std::string& module) {
    // `moduleUri` comes already quoted as JSON, while `module` is plain text and is quoted here.
    // The outermost brace stays open until the return, so that the logical location and the
    // message can follow.
    std::string location = "{\"physicalLocation\": {\"artifactLocation\": ";
    if (frame.file.empty()) {
        location += "{\"uri\": " + moduleUri + ", \"index\": 0}}";
    } else {
        // Only the artifact location is closed here, since the region belongs beside it inside the
        // physical location.
        location += "{\"uri\": " + JsonString(PathUri(frame.file)) + "}";
        if (frame.line != 0) location += ", \"region\": {\"startLine\": " + std::to_string(frame.line) + "}";
        location += "}";
    }
    if (!frame.function.empty())
        location += ", \"logicalLocations\": [{\"name\": " + JsonString(frame.function) +
                    ", \"fullyQualifiedName\": " + JsonString(module + "!" + frame.function) +
                    ", \"kind\": \"function\"}]";
    return location + ", \"message\": " + Text("RVA " + text::Hex(frame.rva) + " of " + module) + "}";
}

void WriteRun(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    const std::string uri = JsonString(PathUri(run.plugin));
    const std::string module = ModuleName(run.plugin);
    out << "{\n    \"tool\": {\"driver\": {\"name\": \"varnel-check\", \"version\": " << JsonString(ToolVersion())
        << ", \"rules\": [";
    bool first = true;
    // Every check of the table becomes a rule, whether or not it has a result in this run, which
    // keeps the indexes of RuleIndex right.
    for (const checktable::CheckDefinition& check : checktable::kChecks) {
        out << (first ? "\n" : ",\n") << "      {\"id\": " << JsonString(std::string(check.id))
            << ", \"shortDescription\": " << Text(std::string(check.description))
            << ", \"fullDescription\": " << Text("Guards against " + std::string(check.guardsAgainst) + ".")
            << ", \"defaultConfiguration\": {\"level\": \"error\"}, \"properties\": {\"kind\": "
            << (check.kind == checktable::CheckKind::Run ? "\"run\"" : "\"file\"")
            << ", \"level\": " << JsonString(std::string(checktable::LevelName(check.level))) << "}}";
        first = false;
    }
    // This says whether the run came to its end, not whether the plug-in passed: a finished run
    // with FAIL results still gets "true".
    out << "\n    ]}},\n    \"invocations\": [{\"executionSuccessful\": "
        << (run.incomplete.empty() ? "true" : "false");
    if (!run.started.empty()) out << ", \"startTimeUtc\": " << JsonString(run.started);
    if (!run.incomplete.empty())
        out << ", \"toolExecutionNotifications\": [{\"level\": \"error\", \"message\": " << Text(run.incomplete)
            << "}]";
    // The only artifact of the run, which the locations without a source file name by index 0.
    out << "}],\n    \"artifacts\": [{\"location\": {\"uri\": " << uri << "}";
    if (!run.moduleSha256.empty()) out << ", \"hashes\": {\"sha-256\": " << JsonString(run.moduleSha256) << "}";
    out << "}],\n    \"results\": [";
    // The flag served the rules above and must be set again, or the first result would start with
    // a comma.
    first = true;
    for (const CheckResult& result : results) {
        // A check the user skipped (--skip, with its reason) is a result that does not apply.
        const bool skipped = result.status == Status::Skip && result.reason.rfind(kSkippedBySkip, 0) == 0;
        // A PASS gets no result, nor does a check skipped for a reason other than --skip.
        if (result.status != Status::Fail && result.status != Status::Warn && !skipped) continue;
        out << (first ? "\n" : ",\n") << "      {\"ruleId\": " << JsonString(result.id)
            << ", \"ruleIndex\": " << RuleIndex(result.id) << (skipped ? ", \"kind\": \"notApplicable\"" : "")
            << ", \"level\": "
            << (skipped                         ? "\"none\""
                : result.status == Status::Fail ? "\"error\""
                                                : "\"warning\"")
            << ", \"message\": " << Text(result.reason) << ", \"locations\": [";
        // A finding that names code is located at its innermost frame; the calls that led
        // there are its stack. Any other is located at the plug-in file.
        if (result.stack.empty())
            out << "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " << uri << ", \"index\": 0}}}]";
        else
            out << FrameLocation(result.stack[0], uri, module)
                << "], \"stacks\": [{\"message\": " << Text("the calls that led to it, innermost first")
                << ", \"frames\": [";
        // The innermost frame appears twice, as the result's location and as the first frame of
        // its stack. The last frame also closes the frames, the stack and the list of stacks. With
        // an empty stack the loop does nothing, as the branch above has already closed the
        // locations.
        for (size_t f = 0; f < result.stack.size(); ++f)
            out << (f == 0 ? "" : ", ") << "{\"location\": " << FrameLocation(result.stack[f], uri, module)
                << ", \"module\": " << JsonString(module) << "}" << (f + 1 == result.stack.size() ? "]}]" : "");
        if (!result.engine.empty()) out << ", \"properties\": {\"engine\": " << JsonString(result.engine) << "}";
        out << "}";
        first = false;
    }
    // With no results the array closes on the same line, as "[]".
    out << (first ? "" : "\n    ") << "]\n  }";
}

}  // namespace

void WriteSarif(std::ostream& out, const std::vector<PluginReport>& reports) {
    out << "{\n  \"$schema\": " << JsonString(kSarifSchema) << ",\n  \"version\": \"2.1.0\",\n  \"runs\": [";
    for (size_t i = 0; i < reports.size(); ++i) {
        out << (i == 0 ? "" : ", ");
        WriteRun(out, reports[i].run, reports[i].results);
    }
    out << "]\n}\n";
}

void WriteSarif(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    // The run and its results are copied into a list of one, so that both forms write the same
    // layout.
    WriteSarif(out, std::vector<PluginReport>{{run, results}});
}

}  // namespace varnel::check

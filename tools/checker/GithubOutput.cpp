/*
 * Turns a run's results into two strings, workflow command lines and a Markdown summary, which the
 * caller has to write out. Both title a check through Name but escape differently: CommandData and
 * CommandProperty serve the commands, Cell the Markdown. Both put an incomplete run's reason
 * first; the annotations then go on to the findings, while the summary stops there.
 */
#include "GithubOutput.h"

#include <sstream>

namespace varnel::check {
namespace {

// A workflow command's message: '%', CR and LF escaped.
std::string CommandData(const std::string& text) {
    // One pass over the input, so the '%' of an escape is not escaped again: "50%" and a line feed
    // give "50%25%0A".
    std::string out;
    for (const char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// A workflow command's property value: also ':' and ','.
std::string CommandProperty(const std::string& text) {
    std::string out;
    // CommandData goes first; in the other order the "%3A" made from a colon would become "%253A".
    for (const char c : CommandData(text)) {
        if (c == ':') out += "%3A";
        else if (c == ',') out += "%2C";
        else out += c;
    }
    return out;
}

// A Markdown table cell: '|' escaped, code spans not opened, one line.
std::string Cell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '`') out += "\\`";
        else if (c == '\n' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

std::string Name(const RunSummary& run, const CheckResult& result) {
    return run.namedEngines && !result.engine.empty() ? result.id + " (" + result.engine + ")" : result.id;
}

}  // namespace

std::string GithubAnnotations(const RunSummary& run, const std::vector<CheckResult>& results,
                              const std::string& workspace) {
    std::string out;
    if (!run.incomplete.empty())
        out += "::error title=varnel-check::" + CommandData(run.plugin + ": " + run.incomplete) + "\n";
    for (const CheckResult& result : results) {
        if (result.status != Status::Fail && result.status != Status::Warn) continue;
        // The source line of the innermost frame, where the module's symbols know it, is where
        // GitHub shows the annotation: GitHub places a path of the repository's, relative to it.
        std::string where;
        if (!result.stack.empty() && !result.stack[0].file.empty()) {
            std::string file = result.stack[0].file;
            // The closing slash keeps "/work/repo" from matching "/work/repo2/a.cpp", while
            // "/work/repo/src/a.cpp" becomes "src/a.cpp". Files outside the workspace keep their
            // path.
            const std::string prefix = workspace.empty() || workspace.back() == '/' ? workspace : workspace + "/";
            if (!prefix.empty() && file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0)
                file.erase(0, prefix.size());
            where = "file=" + CommandProperty(file) + ",";
            if (result.stack[0].line != 0) where += "line=" + std::to_string(result.stack[0].line) + ",";
        }
        out += std::string(result.status == Status::Fail ? "::error " : "::warning ") + where +
               "title=" + CommandProperty(Name(run, result)) + "::" + CommandData(run.plugin + ": " + result.reason) +
               "\n";
    }
    return out;
}

std::string GithubStepSummary(const RunSummary& run, const std::vector<CheckResult>& results) {
    const Counts counts = CountResults(results);
    std::ostringstream out;
    // An incomplete run outranks its failures, and warnings alone still count as passed.
    const char* verdict = !run.incomplete.empty() ? "did not finish" : counts.failed > 0 ? "failed" : "passed";
    out << "### varnel-check: " << Cell(run.plugin) << " " << verdict << "\n\n";
    if (!run.incomplete.empty()) {
        out << Cell(run.incomplete) << "\n\n";
        return out.str();
    }
    out << "| check | status | reason |\n| --- | --- | --- |\n";
    for (const CheckResult& result : results)
        out << "| " << Cell(Name(run, result)) << " | " << StatusWord(result.status) << " | " << Cell(result.reason)
            << " |\n";
    // The blank line ends the table, so that the counts do not become another row.
    out << "\n"
        << counts.passed << " passed, " << counts.failed << " failed, " << counts.warnings << " warnings, "
        << counts.skipped << " skipped\n\n";
    return out.str();
}

}  // namespace varnel::check

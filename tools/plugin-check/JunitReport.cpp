/*
 * Writes the results of one run as a JUnit XML report with a single test suite. WriteJunit counts
 * the results first, because the opening tags carry the totals, and then streams one test case per
 * result. Text from the plug-in or the checks goes through XmlText, which has XmlAscii escape it
 * for attributes and element bodies alike.
 */
#include "JunitReport.h"

#include "CheckTable.h"

#include <cstdio>

namespace varnel::check {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// JUnit's times are decimal seconds, without an exponent.
std::string Seconds(double ms) {
    // 1500 ms becomes "1.500", and a check that took 0.2 ms shows as "0.000".
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms / 1000);
    return text;
}

// "varnel-check.file" or "varnel-check.run": CI systems group test cases by their class name.
std::string ClassName(const std::string& id) {
    // An id that the table does not know is grouped with the file checks.
    const checks::CheckDefinition* check = checks::FindCheck(id);
    return std::string("varnel-check.") + (check != nullptr && check->kind == checks::CheckKind::Run ? "run" : "file");
}

std::string SystemOut(const CheckResult& result) {
    std::string text;
    // JUnit has no state for a warning, so such a test case counts as passed and its reason
    // appears only in this output.
    if (result.status == Status::Warn) text += "WARN: " + result.reason + "\n";
    for (const std::string& info : result.info) text += "INFO: " + info + "\n";
    for (const auto& [name, value] : result.figures) text += "FIGURE " + name + " " + JsonNumber(value) + "\n";
    return text;
}

void XmlAscii(std::string& xml, char c) {
    switch (c) {
    case '&': xml += "&amp;"; break;
    case '<': xml += "&lt;"; break;
    case '>': xml += "&gt;"; break;
    case '"': xml += "&quot;"; break;
    case '\'': xml += "&apos;"; break;
    // A raw line break or tab in an attribute would be read back as a space; as a character
    // reference it survives.
    case '\n': xml += "&#10;"; break;
    case '\t': xml += "&#9;"; break;
    default:
        // XML 1.0 has no legal form for most control characters, not even as a reference, and one
        // such byte would make the whole report unreadable to a parser.
        if (c < 0x20 || c == 0x7f) xml += kReplacement;
        else xml += c;
    }
}

}  // namespace

std::string XmlText(const std::string& text) { return Transcoded(text, kReplacement, XmlAscii); }

void WriteJunit(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results) {
    const Counts counts = CountResults(results);
    // Both elements take the same totals, since the only suite holds all the results.
    const std::string attributes = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                                   std::to_string(counts.failed) + "\" errors=\"0\" skipped=\"" +
                                   std::to_string(counts.skipped) + "\" time=\"" + Seconds(run.durationMs) + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"varnel-check\"" << attributes << ">\n"
        << "  <testsuite name=\"" << XmlText(run.plugin) << "\"" << attributes << ">\n"
        << "    <properties>\n"
        << "      <property name=\"version\" value=\"" << XmlText(ToolVersion()) << "\"/>\n"
        << "      <property name=\"level\" value=\"" << XmlText(run.level) << "\"/>\n"
        << "      <property name=\"rounds\" value=\"" << run.rounds << "\"/>\n";
    if (run.seed) out << "      <property name=\"seed\" value=\"" << *run.seed << "\"/>\n";
    out << "    </properties>\n";
    for (const CheckResult& result : results) {
        // With both engines each run check is two test cases, told apart by the engine, as the
        // text report names them.
        const std::string name =
            run.namedEngines && !result.engine.empty() ? result.id + " (" + result.engine + ")" : result.id;
        out << "    <testcase classname=\"" << ClassName(result.id) << "\" name=\"" << XmlText(name)
            << "\" time=\"" << Seconds(result.durationMs) << "\">\n";
        // The reason is given twice, because some readers show the attribute and others the body.
        if (result.status == Status::Fail)
            out << "      <failure message=\"" << XmlText(result.reason) << "\" type=\"FAIL\">"
                << XmlText(result.reason) << "</failure>\n";
        if (result.status == Status::Skip) out << "      <skipped message=\"" << XmlText(result.reason) << "\"/>\n";
        const std::string systemOut = SystemOut(result);
        // Left out when empty, as for a passed check without information or figures.
        if (!systemOut.empty()) out << "      <system-out>" << XmlText(systemOut) << "</system-out>\n";
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace varnel::check

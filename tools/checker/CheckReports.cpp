/*
 * Renders the plug-ins' reports as JSON, JUnit or SARIF text and sends each to its destination, a
 * file or a stream; GitHub's annotations and step summary take a separate path. The object keeps
 * only what it was constructed with, so callers pass in the reports to write, be they Unfinished's
 * copies or final results. A failed write does not stop the later ones.
 */
#include "CheckReports.h"

#include "GithubOutput.h"
#include "JunitReport.h"
#include "SarifReport.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <utility>

namespace varnel::check {

std::string ReportText(ReportFormat format, const std::vector<PluginReport>& reports) {
    std::ostringstream text;
    // Any format but Json and Junit falls through to SARIF, so a new ReportFormat needs its own
    // branch here.
    if (format == ReportFormat::Json) WriteJson(text, reports);
    else if (format == ReportFormat::Junit) WriteJunit(text, reports);
    else WriteSarif(text, reports);
    return text.str();
}

RunReports::RunReports(std::vector<ReportDestination> destinations, std::vector<PluginReport> unfinished, bool github)
    : destinations_(std::move(destinations)), unfinished_(std::move(unfinished)), github_(github) {}

std::vector<PluginReport> RunReports::Unfinished(const std::string& why) const {
    // A copy, so unfinished_ stays as constructed and a later call can give another reason.
    std::vector<PluginReport> reports = unfinished_;
    for (PluginReport& report : reports) report.run.incomplete = why;
    return reports;
}

std::optional<std::string> RunReports::Write(const std::vector<PluginReport>& reports, bool filesOnly) const {
    std::optional<std::string> first;
    for (const ReportDestination& report : destinations_) {
        // Text sent to a stream cannot be replaced later, unlike a file's.
        if (filesOnly && IsStream(report.path)) continue;
        std::optional<std::string> problem = WriteWhole(report.path, ReportText(report.format, reports));
        if (problem && !first) first = std::move(problem);
    }
    return first;
}

bool RunReports::OnStandardOutput() const {
    for (const ReportDestination& report : destinations_)
        if (IsStandardOutput(report.path)) return true;
    return false;
}

std::optional<std::string> RunReports::WriteGithub(const std::vector<PluginReport>& reports) const {
    if (!github_) return std::nullopt;
    std::string annotations, summary;
    const char* workspace = std::getenv("GITHUB_WORKSPACE");
    for (const PluginReport& report : reports) {
        annotations += GithubAnnotations(report.run, report.results, workspace != nullptr ? workspace : "");
        summary += GithubStepSummary(report.run, report.results);
    }
    // With a report on standard output, as JSON say, annotations there would mix into its text.
    std::optional<std::string> problem =
        WriteToStandardStream(OnStandardOutput() ? STDERR_FILENO : STDOUT_FILENO, annotations);
    const char* stepSummary = std::getenv("GITHUB_STEP_SUMMARY");
    if (stepSummary != nullptr && *stepSummary != '\0') {
        std::optional<std::string> appended = AppendTo(stepSummary, summary);
        // The annotations' problem, being first, wins over this one.
        if (!problem) problem = std::move(appended);
    }
    return problem;
}

}  // namespace varnel::check

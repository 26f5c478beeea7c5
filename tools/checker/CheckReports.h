// The reports of one varnel-check run (--json, --junit, --sarif, GitHub's annotations and step
// summary): each written whole, and, until the run's own results replace them, the reports of
// every plug-in saying the run has not finished, and why.
#ifndef VARNEL_CHECKER_CHECK_REPORTS_H
#define VARNEL_CHECKER_CHECK_REPORTS_H

#include "Report.h"
#include "ReportFiles.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel::check {

// The text of a report in `format` of every plug-in's run.
std::string ReportText(ReportFormat format, const std::vector<PluginReport>& reports);

class RunReports {
public:
    // `unfinished`: each plug-in's report before its checks, in the order given; `github`: the
    // annotations and the step summary are written too.
    RunReports(std::vector<ReportDestination> destinations, std::vector<PluginReport> unfinished, bool github);

    const std::vector<ReportDestination>& Destinations() const { return destinations_; }
    const PluginReport& UnfinishedOf(size_t plugin) const { return unfinished_[plugin]; }

    // The reports of a run of every plug-in that has not finished, each saying why.
    std::vector<PluginReport> Unfinished(const std::string& why) const;

    // Writes every report (but those on a stream, with filesOnly); the first reason one could not
    // be written, or nothing.
    std::optional<std::string> Write(const std::vector<PluginReport>& reports, bool filesOnly = false) const;

    // Whether a report goes to standard output (the text report then goes to standard error).
    bool OnStandardOutput() const;

    // On GitHub Actions, the annotations (beside the text report) and the step summary, when the
    // job has one; the first reason either could not be written, or nothing.
    std::optional<std::string> WriteGithub(const std::vector<PluginReport>& reports) const;

private:
    std::vector<ReportDestination> destinations_;
    std::vector<PluginReport> unfinished_;
    bool github_;
};

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_CHECK_REPORTS_H

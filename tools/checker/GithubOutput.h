// varnel-check's results in GitHub Actions' own terms (--github, or GITHUB_ACTIONS=true): a
// workflow command per FAIL (::error) and WARN (::warning), titled with the check id, which the
// job's page shows as annotations, and a Markdown table of every check for the step summary
// ($GITHUB_STEP_SUMMARY, appended to).
#ifndef VARNEL_CHECKER_GITHUB_OUTPUT_H
#define VARNEL_CHECKER_GITHUB_OUTPUT_H

#include "CheckResult.h"
#include "Report.h"

#include <string>
#include <vector>

namespace varnel::check {

// "::error title=<id>::<reason>" lines, one per FAIL and WARN, escaped as workflow commands must be;
// "::error file=<file>,line=<line>,title=<id>::<reason>" where the finding's innermost frame has a
// source file (and line) from the module's symbols, so that GitHub shows it at that line; a file
// under workspace (the job's GITHUB_WORKSPACE, the repository's folder) is named relative to it.
std::string GithubAnnotations(const RunSummary& run, const std::vector<CheckResult>& results,
                              const std::string& workspace = "");

// A heading naming the plug-in and its verdict, a table of the checks (check, status, reason) and
// the count line.
std::string GithubStepSummary(const RunSummary& run, const std::vector<CheckResult>& results);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_GITHUB_OUTPUT_H

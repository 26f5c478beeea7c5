// varnel-check's results as a SARIF 2.1.0 log (--sarif FILE), for code-scanning services: one run
// per plug-in of the tool "varnel-check", one rule per check of the check table (its description, and what it
// guards against as the full description), and one result per FAIL (level "error") or WARN
// ("warning"), located at the plug-in file (a finding that names code: at its innermost frame's
// source line where the module's symbols know it, its function a logical location, with the
// whole call stack as the result's stack), and per check skipped by --skip (kind
// "notApplicable", with its reason). A run that did not finish (RunSummary::incomplete) is
// an invocation that did not succeed, its reason a notification, with no results.
#ifndef VARNEL_CHECKER_SARIF_REPORT_H
#define VARNEL_CHECKER_SARIF_REPORT_H

#include "CheckResult.h"
#include "Report.h"

#include <ostream>
#include <string>
#include <vector>

namespace varnel::check {

void WriteSarif(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results);

// Several plug-ins: one SARIF run each, in order.
void WriteSarif(std::ostream& out, const std::vector<PluginReport>& reports);

// A path as a URI reference: an absolute one (a Windows one with a drive too, its backslashes
// slashes) as a file: URI, a relative one as it is, each byte outside the unreserved characters
// and '/' percent-encoded.
std::string PathUri(const std::string& path);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_SARIF_REPORT_H

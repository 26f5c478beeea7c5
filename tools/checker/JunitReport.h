// varnel-check's results as a JUnit XML report, for CI systems that show test results: one test
// suite for the plug-in, one test case per check (and engine: "frames (console)" once the console
// engine ran, as the text report names them).
//
// A FAIL is a <failure> with the reason as its message and, in its text, after the reason, the
// innermost frames of its call stack (kTopFrames), one a line (of type "flaky" when it failed in some
// rounds of --repeat only: the Jenkins schema has no <flakyFailure>, and Surefire's, which has,
// counts a flaky test as passed, which a failing check is not), a SKIP a <skipped>; a WARN passes, with
// "WARN: <reason>" in <system-out>, where the INFO lines and figures go too. The suite carries
// the start (UTC), the host name and the run's options as properties; the form is that of the
// Jenkins JUnit schema (junit-10), which tests/checker/junit-10.xsd restates. A run that did
// not finish (RunSummary::incomplete) is one test case "varnel-check" with an <error> saying why.
#ifndef VARNEL_CHECKER_JUNIT_REPORT_H
#define VARNEL_CHECKER_JUNIT_REPORT_H

#include "CheckResult.h"
#include "Report.h"

#include <ostream>
#include <string>
#include <vector>

namespace varnel::check {

void WriteJunit(std::ostream& out, const RunSummary& run, const std::vector<CheckResult>& results);

// Several plug-ins: one test suite each, in order, under one root that counts them all.
void WriteJunit(std::ostream& out, const std::vector<PluginReport>& reports);

}  // namespace varnel::check

#endif  // VARNEL_CHECKER_JUNIT_REPORT_H

// The text report's lines and closing count, the JSON escaping, and the JUnit report's.

#include "GithubOutput.h"
#include "JunitReport.h"
#include "Report.h"
#include "SarifReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace varnel::check;

TEST(Report, OneLinePerCheckThenInfoThenTheCount) {
    std::vector<CheckResult> results = {CheckResult::Pass("module-format"), CheckResult::Warn("tls", "1 TLS callback"),
                                        CheckResult::Fail("cpu", "paddq"), CheckResult::Pass("frames")};
    results[3].info.push_back("LED: steady green");
    std::ostringstream text;
    WriteText(text, results);
    EXPECT_EQ(text.str(),
              "PASS module-format\nWARN tls: 1 TLS callback\nFAIL cpu: paddq\nPASS frames\n"
              "INFO frames: LED: steady green\n2 passed, 1 failed, 1 warnings\n");

    std::ostringstream plain;
    WriteText(plain, {CheckResult::Pass("cpu")});
    EXPECT_EQ(plain.str(), "PASS cpu\n1 passed, 0 failed\n");

    // A skipped check is neither passed nor failed.
    std::ostringstream skipped;
    WriteText(skipped, {CheckResult::Skip("frames", "skipped by --skip"), CheckResult::Pass("cpu")});
    EXPECT_EQ(skipped.str(), "SKIP frames: skipped by --skip\nPASS cpu\n1 passed, 0 failed, 1 skipped\n");
}

// A frame's unknowns are null in the JSON report and left out of the texts; the JUnit failure
// shows the innermost frames and says how many more the JSON report holds.
TEST(Report, StackFramesWithAndWithoutSymbols) {
    CheckResult fault = CheckResult::Fail("initialize", "at RVA 0x1004");
    fault.stack = {{0x1004, "WriteThrough", "src/a.c", 168}, {0x1014, "PassOn", "", 0}};
    for (uint32_t rva = 0x1020; fault.stack.size() < kTopFrames + 2; rva += 0x10)
        fault.stack.push_back({rva, {}, {}, 0});
    std::ostringstream json, junit;
    WriteJson(json, RunSummary{}, {fault});
    EXPECT_NE(json.str().find("\"stack\": [{\"rva\": 4100, \"function\": \"WriteThrough\", \"file\": "
                              "\"src/a.c\", \"line\": 168}, {\"rva\": 4116, \"function\": \"PassOn\", \"file\": "
                              "null, \"line\": null}, {\"rva\": 4128, \"function\": null, \"file\": null, "
                              "\"line\": null}, "),
              std::string::npos)
        << json.str();
    WriteJunit(junit, RunSummary{}, {fault});
    EXPECT_NE(junit.str().find(">at RVA 0x1004&#10;call stack, innermost first:&#10;  RVA 0x1004 in WriteThrough "
                               "(src/a.c:168)&#10;  RVA 0x1014 in PassOn&#10;  RVA 0x1020&#10;"),
              std::string::npos)
        << junit.str();
    EXPECT_NE(junit.str().find("&#10;  and 2 more in the JSON report</failure>"), std::string::npos) << junit.str();
}

TEST(Report, NamedEnginesFollowTheIdOfEachRunCheckAndSkipsAreCountedApart) {
    std::vector<CheckResult> results = {CheckResult::Pass("cpu"),
                                        CheckResult::Skip("load-unload", "not run on the console engine: why"),
                                        CheckResult::Fail("frames", "frame 2: slow"), CheckResult::Pass("frames")};
    results[1].engine = "console";
    results[2].engine = "console";
    results[3].engine = "windows";
    results[2].figures.emplace_back("OnRender.median_instructions", 2);
    std::ostringstream text;
    WriteText(text, results, true);
    EXPECT_EQ(text.str(),
              "PASS cpu\nSKIP load-unload (console): not run on the console engine: why\n"
              "FAIL frames (console): frame 2: slow\nPASS frames (windows)\n"
              "INFO frames (console): OnRender.median_instructions 2\n2 passed, 1 failed, 1 skipped\n");

    std::ostringstream json;
    RunSummary summary;
    summary.plugin = "p.dll";
    summary.level = "full";
    WriteJson(json, summary, results);
    EXPECT_NE(json.str().find("{\"id\": \"cpu\", \"status\": \"PASS\", \"reason\": \"\", \"duration_ms\": 0, "
                              "\"figures\": {}, \"info\": [], \"engine\": null, \"rounds\": [], \"stack\": []}"),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find("\"status\": \"SKIP\""), std::string::npos);
    EXPECT_NE(json.str().find("\"engine\": \"console\", \"rounds\": [], \"stack\": []}"), std::string::npos);
    EXPECT_NE(json.str().find("\"status\": \"failed\",\n  \"reason\": null,"), std::string::npos);
    EXPECT_NE(json.str().find("\"skipped\": 1\n"), std::string::npos);
}

// A run that did not finish is never a pass in either report: no checks, its reason, and in
// JUnit one test case in error.
TEST(Report, AnIncompleteRunSaysWhyAndHoldsNoChecks) {
    RunSummary summary;
    summary.plugin = "p.dll";
    summary.incomplete = "the check did not finish: interrupted by SIGTERM";
    std::ostringstream json, junit;
    WriteJson(json, summary, {});
    WriteJunit(junit, summary, {});
    EXPECT_NE(json.str().find("\"status\": \"incomplete\",\n  \"reason\": \"the check did not finish: interrupted by "
                              "SIGTERM\""),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find("\"checks\": [],\n  \"passed\": 0,"), std::string::npos) << json.str();
    EXPECT_NE(junit.str().find("tests=\"1\" failures=\"0\" errors=\"1\""), std::string::npos) << junit.str();
    EXPECT_NE(
        junit.str().find("<error message=\"the check did not finish: interrupted by SIGTERM\" type=\"incomplete\">"),
        std::string::npos)
        << junit.str();
}

// The Jenkins JUnit schema allows `skipped` on a test suite but not on the root.
TEST(Report, JunitCountsSkipsOnTheSuiteOnlyAndCarriesTimestampAndHost) {
    RunSummary summary;
    summary.plugin = "p.dll";
    summary.started = UtcTimestamp(0);
    summary.hostname = "builder";
    std::ostringstream junit;
    WriteJunit(junit, summary, {CheckResult::Skip("frames", "skipped by --skip")});
    EXPECT_NE(junit.str().find("<testsuites name=\"varnel-check\" tests=\"1\" failures=\"0\" errors=\"0\" time="),
              std::string::npos)
        << junit.str();
    EXPECT_NE(junit.str().find("skipped=\"1\" time=\"0.000\" timestamp=\"1970-01-01T00:00:00\" hostname=\"builder\">"),
              std::string::npos)
        << junit.str();
}

// A reason or a path may hold what a workflow command or a Markdown table would take for its own
// syntax: a newline, '%', ':' or ',' in a property, '|' in a cell.
TEST(Report, GithubOutputEscapesWhatItsSyntaxUses) {
    RunSummary summary;
    summary.plugin = "a,b:c.dll";
    summary.namedEngines = true;
    std::vector<CheckResult> results = {CheckResult::Fail("frames", "100% slow\nthen | stuck"),
                                        CheckResult::Warn("tls", "one"), CheckResult::Pass("cpu")};
    results[0].engine = "console";
    EXPECT_EQ(GithubAnnotations(summary, results),
              "::error title=frames (console)::a,b:c.dll: 100%25 slow%0Athen | stuck\n"
              "::warning title=tls::a,b:c.dll: one\n");
    const std::string table = GithubStepSummary(summary, results);
    EXPECT_NE(table.find("| frames (console) | FAIL | 100% slow then \\| stuck |\n"), std::string::npos) << table;
    EXPECT_NE(table.find("1 passed, 1 failed, 1 warnings, 0 skipped"), std::string::npos) << table;
}

// The annotation of a finding names its innermost frame's file and line where they are known,
// relative to the job's workspace when it lies in it.
TEST(Report, GithubAnnotationsNameTheInnermostFramesFileAndLine) {
    struct Case {
        std::vector<StackFrame> stack;
        std::string workspace, expected;
    };
    const std::vector<Case> cases = {
        {{{0x1004, "F", "/w/src/a.c", 168}, {0x1014, "G", "/w/src/b.c", 9}},
         "/w",
         "::error file=src/a.c,line=168,title="},
        {{{0x1004, "F", "/w/src/a.c", 168}}, "/w/", "::error file=src/a.c,line=168,title="},
        {{{0x1004, "F", "/other/a,b.c", 7}}, "/w", "::error file=/other/a%2Cb.c,line=7,title="},
        {{{0x1004, "F", "C:\\src\\a.c", 0}}, "", "::error file=C%3A\\src\\a.c,title="},
        {{{0x1004, "", "", 0}}, "/w", "::error title="},
        {{}, "/w", "::error title="},
    };
    for (const Case& c : cases) {
        CheckResult fault = CheckResult::Fail("initialize", "at RVA 0x1004");
        fault.stack = c.stack;
        EXPECT_EQ(GithubAnnotations(RunSummary{}, {fault}, c.workspace), c.expected + "initialize::: at RVA 0x1004\n");
    }
}

TEST(Report, SarifUrisAreUriReferences) {
    EXPECT_EQ(PathUri("/srv/my plug-in/ö.dll"), "file:///srv/my%20plug-in/%C3%B6.dll");
    EXPECT_EQ(PathUri("C:\\src\\my plug-in\\a.cpp"), "file:///C:/src/my%20plug-in/a.cpp");
    EXPECT_EQ(PathUri("d:/a.cpp"), "file:///d:/a.cpp");
    EXPECT_EQ(PathUri("dist/green/A#1.dll"), "dist/green/A%231.dll");
}

TEST(Report, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01\x7f"), "\"a\\\"b\\\\c\\nd\\u0001\\u007f\"");
}

TEST(Report, JsonKeepsUtf8AndReplacesOtherBytes) {
    EXPECT_EQ(JsonString("Plug-in \xC3\xA9 \xE6\x97\xA5.dll"), "\"Plug-in \xC3\xA9 \xE6\x97\xA5.dll\"");
    EXPECT_EQ(JsonString("cut \xC3 and \xFF"), "\"cut \\ufffd and \\ufffd\"");
}

}  // namespace

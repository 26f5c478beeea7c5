// The text report's lines and closing count, the JSON escaping, and the JUnit report's.

#include "JunitReport.h"
#include "Report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace varnel::check;

TEST(Report, OneLinePerCheckThenInfoThenTheCount) {
    std::vector<CheckResult> results = {CheckResult::Pass("module-format"),
                                        CheckResult::Warn("tls", "1 TLS callback"),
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

TEST(Report, XmlKeepsUtf8AndReplacesWhatXmlCannotHold) {
    EXPECT_EQ(XmlText("<a & \"b\" 'c'>"), "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;");
    EXPECT_EQ(XmlText("\xC3\xA9\x01\xFF\n"), "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD&#10;");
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
                              "\"figures\": {}, \"info\": [], \"engine\": null}"),
              std::string::npos)
        << json.str();
    EXPECT_NE(json.str().find("\"status\": \"SKIP\""), std::string::npos);
    EXPECT_NE(json.str().find("\"engine\": \"console\"}"), std::string::npos);
    EXPECT_NE(json.str().find("\"skipped\": 1\n"), std::string::npos);
}

TEST(Report, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01\x7f"), "\"a\\\"b\\\\c\\nd\\u0001\\u007f\"");
}

TEST(Report, JsonKeepsUtf8AndReplacesOtherBytes) {
    EXPECT_EQ(JsonString("Plug-in \xC3\xA9 \xE6\x97\xA5.dll"), "\"Plug-in \xC3\xA9 \xE6\x97\xA5.dll\"");
    EXPECT_EQ(JsonString("cut \xC3 and \xFF"), "\"cut \\ufffd and \\ufffd\"");
}

}  // namespace

// The text report's lines and closing count, and the JSON escaping.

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
    WriteJson(json, "p.dll", results);
    EXPECT_NE(json.str().find("{\"id\": \"cpu\", \"status\": \"PASS\", \"reason\": \"\", \"figures\": {}, "
                              "\"info\": [], \"engine\": null}"),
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

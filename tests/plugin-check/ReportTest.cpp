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

TEST(Report, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01\x7f"), "\"a\\\"b\\\\c\\nd\\u0001\\u007f\"");
}

TEST(Report, JsonKeepsUtf8AndReplacesOtherBytes) {
    EXPECT_EQ(JsonString("Plug-in \xC3\xA9 \xE6\x97\xA5.dll"), "\"Plug-in \xC3\xA9 \xE6\x97\xA5.dll\"");
    EXPECT_EQ(JsonString("cut \xC3 and \xFF"), "\"cut \\ufffd and \\ufffd\"");
}

}  // namespace

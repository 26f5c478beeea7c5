// --level, --only and --skip: which checks a run makes, and the usage errors.

#include "CheckSelection.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel::check;
using varnel::checktable::CheckLevel;

const varnel::checktable::CheckDefinition& Check(const char* id) { return *varnel::checktable::FindCheck(id); }

TEST(CheckSelection, LevelsOnlyAndSkipPickTheChecks) {
    // The default, full, makes every check but the fuzzer's; the fuzz level makes that too.
    CheckSelection full, fuzz;
    ASSERT_FALSE(ParseCheckLevel("fuzz", fuzz.level));
    for (const varnel::checktable::CheckDefinition& check : varnel::checktable::kChecks) {
        EXPECT_EQ(WhyNotSelected(full, check).has_value(), check.id == "fuzz") << check.id;
        EXPECT_FALSE(WhyNotSelected(fuzz, check)) << check.id;
    }

    CheckSelection quick;
    ASSERT_FALSE(ParseCheckLevel("quick", quick.level));
    EXPECT_FALSE(WhyNotSelected(quick, Check("cpu")));
    EXPECT_FALSE(WhyNotSelected(quick, Check("frames")));
    EXPECT_EQ(WhyNotSelected(quick, Check("no-host")).value_or(""),
              "a check of level full, above the level quick chosen");

    CheckSelection only;
    ASSERT_FALSE(ParseCheckIds("--only", "no-host,cpu", only.only));
    EXPECT_FALSE(WhyNotSelected(only, Check("no-host")));
    EXPECT_EQ(WhyNotSelected(only, Check("frames")).value_or(""), "not named by --only");

    CheckSelection skip;
    ASSERT_FALSE(ParseCheckIds("--skip", "frames", skip.skip));
    EXPECT_EQ(WhyNotSelected(skip, Check("frames")).value_or(""), "skipped by --skip");
    EXPECT_FALSE(WhyNotSelected(skip, Check("cpu")));
}

TEST(CheckSelection, WrongSelectionsAreNamed) {
    std::vector<std::string> ids;
    struct {
        const char* text;
        const char* error;
    } const wrong[] = {
        {"cpu,bogus", "--only names an unknown check 'bogus'; the checks are module-format, relocatable, "},
        {"cpu,,frames", "--only names an empty id; the checks are "},
        {"", "--only names an empty id"},
        {"cpu,cpu", "--only names 'cpu' twice"},
    };
    for (const auto& c : wrong) {
        ids.clear();
        EXPECT_EQ(ParseCheckIds("--only", c.text, ids).value_or("").find(c.error), 0u) << c.text;
    }
    CheckLevel level = CheckLevel::Full;
    EXPECT_EQ(ParseCheckLevel("deep", level).value_or(""), "--level takes one of quick, full, fuzz, not 'deep'");

    CheckSelection both;
    both.only = {"cpu", "frames"};
    both.skip = {"frames"};
    EXPECT_EQ(SelectionProblem(both).value_or(""), "--only and --skip both name 'frames'");
    both.skip.clear();
    EXPECT_FALSE(SelectionProblem(both));
    both.levelGiven = true;
    EXPECT_TRUE(SelectionProblem(both));
}

}  // namespace

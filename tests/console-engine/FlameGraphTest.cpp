// The flame graph's SVG and the folded stacks' lines: what a browser and flame-graph tools read.
#include "FlameGraph.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace varnel::console {
namespace {

// The width of the rectangle whose title begins with the name, or -1.
double WidthOf(const std::string& svg, const std::string& name) {
    const std::regex rectangle("<title>" + name + " \\([0-9]+ instructions[^<]*</title><rect [^>]*width=\"([0-9.]+)\"");
    std::smatch match;
    return std::regex_search(svg, match, rectangle) ? std::stod(match[1]) : -1;
}

TEST(FlameGraph, WidthsFollowTheInstructionsAndRepeatedPathsAddUp) {
    const std::vector<FoldedStack> stacks = {{{"OnRender", "Shade", "Blend"}, 300},
                                             {{"OnRender", "Shade"}, 100},
                                             {{"OnRender", "Shade", "Blend"}, 300},
                                             {{"OnFrameMove"}, 200}};
    const std::string svg = FlameGraphSvg(stacks, "title");
    const double all = WidthOf(svg, "all");
    ASSERT_GT(all, 0);
    EXPECT_NEAR(WidthOf(svg, "OnRender"), all * 700 / 900, 0.02);
    EXPECT_NEAR(WidthOf(svg, "Blend"), all * 600 / 900, 0.02);
    EXPECT_NEAR(WidthOf(svg, "OnFrameMove"), all * 200 / 900, 0.02);
    EXPECT_NE(svg.find("<title>Blend (600 instructions, 66.67%)</title>"), std::string::npos);
    // One group, title and rectangle per function on a path, and the root: five.
    size_t groups = 0;
    for (size_t at = svg.find("<g><title>"); at != std::string::npos; at = svg.find("<g><title>", at + 1)) ++groups;
    EXPECT_EQ(groups, 5u);
}

TEST(FlameGraph, NamesAreEscapedAndLongOnesCutToFit) {
    const std::string name = "Table<int, &Less>::Find\x01";
    const std::string svg = FlameGraphSvg({{{name}, 10}, {{std::string(400, 'x')}, 1000}}, "a < b & c");
    EXPECT_NE(svg.find("Table&lt;int, &amp;Less&gt;::Find\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(svg.find("Table<int"), std::string::npos);
    EXPECT_NE(svg.find("a &lt; b &amp; c"), std::string::npos);
    EXPECT_NE(svg.find("xx..</text>"), std::string::npos);  // the label cut; its title holds the whole name
    EXPECT_NE(svg.find("<title>" + std::string(400, 'x') + " ("), std::string::npos);
}

TEST(FlameGraph, AnEmptyProfileIsAnImageWithNoRectangles) {
    const std::string svg = FlameGraphSvg({}, "nothing ran");
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(svg.find("<g>"), std::string::npos);
}

TEST(FoldedLine, SeparatorsInNamesCannotSplitAFrame) {
    EXPECT_EQ(FoldedLine({{"OnRender", "operator;", "a\nb"}, 42}), "OnRender;operator_;a_b 42");
    EXPECT_EQ(FoldedLine({{"(anonymous namespace)::Blend"}, 7}), "(anonymous namespace)::Blend 7");
}

}  // namespace
}  // namespace varnel::console

// The one text library (tools/text/VarnelText.h): which bytes are UTF-8, which of them are kept in
// a quoted text or in XML, and the hex of numbers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "VarnelText.h"

namespace {

using namespace varnel::text;

struct Utf8Case {
    const char* what;
    std::string_view bytes;
    size_t valid;  // Utf8SequenceLength at the first byte
    size_t printable;  // Utf8PrintableLength there
};

class Utf8Rule : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Rule, TakesShortestFormsOfScalarValuesAndKeepsOnlyPrintableOnes) {
    EXPECT_EQ(Utf8SequenceLength(GetParam().bytes, 0), GetParam().valid) << GetParam().what;
    EXPECT_EQ(Utf8PrintableLength(GetParam().bytes, 0), GetParam().printable) << GetParam().what;
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Rule,
    testing::Values(Utf8Case{"ASCII letter", "a", 1, 1}, Utf8Case{"NUL", "\0"sv, 1, 0}, Utf8Case{"ESC", "\x1B", 1, 0},
                    Utf8Case{"DEL", "\x7F", 1, 0}, Utf8Case{"U+0080, a C1 control", "\xC2\x80", 2, 0},
                    Utf8Case{"U+009F, the last C1 control", "\xC2\x9F", 2, 0},
                    Utf8Case{"U+00A0, the first after them", "\xC2\xA0", 2, 2}, Utf8Case{"U+00FC", "\xC3\xBC", 2, 2},
                    Utf8Case{"U+2014", "\xE2\x80\x94", 3, 3}, Utf8Case{"U+1F600", "\xF0\x9F\x98\x80", 4, 4},
                    Utf8Case{"U+10FFFF, the last scalar value", "\xF4\x8F\xBF\xBF", 4, 4},
                    Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
                    Utf8Case{"a lead byte past F4", "\xF5\x80\x80\x80", 0, 0},
                    Utf8Case{"a lone continuation byte", "\x80", 0, 0}, Utf8Case{"FF", "\xFF", 0, 0},
                    Utf8Case{"overlong '/' in two bytes", "\xC0\xAF", 0, 0},
                    Utf8Case{"overlong U+007F in two bytes", "\xC1\xBF", 0, 0},
                    Utf8Case{"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 0, 0},
                    Utf8Case{"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
                    Utf8Case{"the first surrogate", "\xED\xA0\x80", 0, 0},
                    Utf8Case{"the last surrogate", "\xED\xBF\xBF", 0, 0},
                    Utf8Case{"U+D7FF, just before the surrogates", "\xED\x9F\xBF", 3, 3},
                    Utf8Case{"U+E000, just after them", "\xEE\x80\x80", 3, 3},
                    Utf8Case{"a three-byte sequence cut off", "\xE2\x80", 0, 0},
                    Utf8Case{"a continuation replaced by ASCII", "\xE2x\x94", 0, 0},
                    Utf8Case{"a continuation replaced by a lead byte", "\xC3\xC3\xBC", 0, 0}));

TEST(Utf8Rule, ReadsFromTheIndexAndNeverPastTheEnd) {
    const std::string_view text = "a\xC3\xBC\xE2\x80";
    EXPECT_EQ(Utf8SequenceLength(text, 1), 2u);
    EXPECT_EQ(Utf8SequenceLength(text, 3), 0u) << "cut off by the end of the view";
    EXPECT_EQ(Utf8SequenceLength(text, text.size()), 0u);
    EXPECT_EQ(Utf8PrintableLength(text.substr(0, 2), 1), 0u) << "cut off by the end of a shorter view";
}

struct QuoteCase {
    std::string_view text;
    const char* quoted;
};

class QuotedText : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedText, EscapesWhatCouldBreakALineAndKeepsPrintableUtf8) {
    EXPECT_EQ(Quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedText,
    testing::Values(QuoteCase{"", "\"\""}, QuoteCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                    QuoteCase{"C:\\dir\\", "\"C:\\\\dir\\\\\""}, QuoteCase{"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
                    QuoteCase{"\x1B[31mred", "\"\\x1B[31mred\""}, QuoteCase{"x\0y"sv, "\"x\\x00y\""},
                    QuoteCase{"\x7F\xC2\x9B", "\"\\x7F\\xC2\\x9B\""},  // DEL and the C1 CSI
                    QuoteCase{"gr\xC3\xBCn \xF0\x9F\x98\x80", "\"gr\xC3\xBCn \xF0\x9F\x98\x80\""},
                    QuoteCase{"\xC0\xAF..", "\"\\xC0\\xAF..\""}, QuoteCase{"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
                    QuoteCase{"\xE2\x80", "\"\\xE2\\x80\""},
                    // A bad lead byte costs only itself: the character after it is kept.
                    QuoteCase{"\xFF\xC3\xBC", "\"\\xFF\xC3\xBC\""}));

struct EscapeCase {
    std::string_view bytes;
    const char* escaped;
};

class EscapedText : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedText, KeepsPrintableAsciiAloneAndShowsEveryOtherByte) {
    EXPECT_EQ(Escaped(GetParam().bytes), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Bytes, EscapedText,
                         testing::Values(EscapeCase{"", ""}, EscapeCase{"Name_1 \"q\" ~", "Name_1 \"q\" ~"},
                                         EscapeCase{"C:\\b\\x.pdb", "C:\\\\b\\\\x.pdb"},
                                         EscapeCase{"a\0b\n\x1F\x7F"sv, "a\\x00b\\x0A\\x1F\\x7F"},
                                         // Not even valid UTF-8 is kept: the text stays plain ASCII.
                                         EscapeCase{"gr\xC3\xBCn\xFF", "gr\\xC3\\xBCn\\xFF"}));

struct XmlCase {
    std::string_view text;
    const char* xml;
};

class XmlEscape : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlEscape, EscapesMarkupKeepsUtf8AndReplacesWhatXmlCannotHold) {
    EXPECT_EQ(varnel::text::XmlText(GetParam().text), GetParam().xml);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlEscape,
    testing::Values(XmlCase{"", ""}, XmlCase{"<a & \"b\" 'c'>", "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"},
                    // An attribute keeps its line breaks and tabs only as character references.
                    XmlCase{"a\nb\tc", "a&#10;b&#9;c"},
                    // Controls, DEL and NUL are no XML 1.0 characters; neither is broken UTF-8.
                    XmlCase{"\x01\x1B[31m\x7F\0"sv, "\xEF\xBF\xBD\xEF\xBF\xBD[31m\xEF\xBF\xBD\xEF\xBF\xBD"},
                    XmlCase{"\xC3\xA9\x01\xFF\n", "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD&#10;"},
                    // A bad lead byte costs only itself: the character after it is kept.
                    XmlCase{"\xE2\x80x\xC3\xBC", "\xEF\xBF\xBD\xEF\xBF\xBDx\xC3\xBC"}, XmlCase{"&amp;", "&amp;amp;"}));

struct HexCase {
    uint64_t value;
    unsigned digits;
    const char* text;
};

class HexText : public testing::TestWithParam<HexCase> {};

TEST_P(HexText, PadsToTheDigitsAndNeverCuts) { EXPECT_EQ(Hex(GetParam().value, GetParam().digits), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Numbers, HexText,
                         testing::Values(HexCase{0, 0, "0x0"}, HexCase{0, 1, "0x0"}, HexCase{0x1F, 8, "0x0000001F"},
                                         HexCase{0xABCDEF, 2, "0xABCDEF"},
                                         HexCase{0xFFFFFFFFFFFFFFFFull, 1, "0xFFFFFFFFFFFFFFFF"},
                                         HexCase{0x5, 20, "0x00000000000000000005"}));

TEST(HexText, TakesOneDigitAtLeastByDefault) { EXPECT_EQ(Hex(0x63C00000), "0x63C00000"); }

}  // namespace

// The pure part of the Windows programs' runtime (tools/win32) and the simulator's run plan,
// built natively: command-line splitting and quoting, text formatting, UTF conversion and the
// reading of module headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PeImage.h"
#include "RunPlan.h"
#include "Text.h"
#include "Utf.h"

namespace {

// Copies each argument into a string of its own, so the result outlives the CommandLine and
// compares by content, not by pointer.
std::vector<std::string> Split(const char* line) {
    CommandLine arguments(line);
    std::vector<std::string> result;
    for (uint32_t i = 0; i < arguments.Count(); ++i) {
        result.push_back(arguments.At(i));
    }
    return result;
}

// One command line and the whole list expected from it, program name first. An empty line gives an
// empty list, not one empty name.
struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

// As the Microsoft C runtime splits: the program name without backslash rules, then the rest.
const SplitCase kSplitCases[] = {
    {"", {}},
    {"prog", {"prog"}},
    {"prog a b", {"prog", "a", "b"}},
    {"prog \t a\t\tb  ", {"prog", "a", "b"}},
    {" prog a", {"", "prog", "a"}},  // A blank first ends an empty program name.
    {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
    {"C:\\dir\\\"x.exe a", {"C:\\dir\\x.exe a"}},  // Program name: quotes toggle, backslashes stay.
    {"p \"a b\" c", {"p", "a b", "c"}},
    {"p a\"b c\"d", {"p", "ab cd"}},
    {"p \\\\\\\"a", {"p", "\\\"a"}},           // 2n+1 backslashes and a quote: n and a quote.
    {"p \\\\\"a b\"", {"p", "\\a b"}},          // 2n and a quote: n, and the quote groups.
    {"p a\\\\b c\\", {"p", "a\\\\b", "c\\"}},   // Backslashes before anything else stay.
    {"p \"a\"\"b\"", {"p", "a\"b"}},            // Two quotes inside a group: one literal quote.
    {"p \"\"", {"p", ""}},
    {"p \"unclosed group", {"p", "unclosed group"}},
    {"p gr\xC3\xBCn \"try w\xC3\xB6rk\"", {"p", "gr\xC3\xBCn", "try w\xC3\xB6rk"}},
};

class CommandLineSplit : public testing::TestWithParam<SplitCase> {};

// Runs once for each row of kSplitCases. The line is printed on failure, because the cases have no
// names of their own.
TEST_P(CommandLineSplit, SplitsAsTheMicrosoftRuntime) {
    EXPECT_EQ(Split(GetParam().line), GetParam().arguments) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Runtime, CommandLineSplit, testing::ValuesIn(kSplitCases));

// Quoting is checked by undoing it: AppendArgument builds one line from all the arguments and
// Split must give the same list back. The exact quoted form is left open, so a different but
// equally readable quoting passes too.
TEST(CommandLineQuote, EveryArgumentComesBackUnchanged) {
    // Each entry is a shape that careless quoting breaks. An empty argument vanishes without
    // quotes. One that holds a blank and ends in a backslash needs that backslash doubled, or the
    // closing quote after it would read as a literal quote and the group would run on into the
    // next argument.
    const char* const arguments[] = {"plain", "", "two words", "tab\there", "quote\"inside", "ends\\",
                                     "ends with space\\", "\\\"", "a\\\\\"b", "C:\\try w\xC3\xB6rk\\p.dll",
                                     "\"\"", "\\\\server\\share\\x y"};
    char line[4096] = {};
    uint32_t length = 0;
    // The first argument is read back by the program-name rules, where backslashes stay as they
    // are. This path has neither blanks nor quotes, so it comes back the same either way. The
    // length is carried from call to call and tells AppendArgument where the line ends.
    ASSERT_TRUE(AppendArgument(line, sizeof(line), &length, "C:\\dir\\prog.exe"));
    for (const char* argument : arguments) {
        ASSERT_TRUE(AppendArgument(line, sizeof(line), &length, argument));
    }
    std::vector<std::string> expected = {"C:\\dir\\prog.exe"};
    expected.insert(expected.end(), std::begin(arguments), std::end(arguments));
    EXPECT_EQ(Split(line), expected) << line;
}

// After "abc" the line would need a blank, five letters and the terminator: 3 + 1 + 5 + 1 = 10
// bytes, but there are 8. The refusal must be whole: no half-written argument, no stray blank and
// no changed length, so a caller can still use the line it had.
TEST(CommandLineQuote, RefusesWhatDoesNotFitAndKeepsTheLine) {
    char line[8] = {};
    uint32_t length = 0;
    ASSERT_TRUE(AppendArgument(line, sizeof(line), &length, "abc"));
    EXPECT_FALSE(AppendArgument(line, sizeof(line), &length, "defgh"));
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(length, 3u);
}

// The UTF-16 constructor splits by the same quoting rules, but At gives UTF-8. U+00F6 becomes two
// bytes, and U+1F600, a surrogate pair in the input, becomes one sequence of four bytes rather
// than two of three. An index past the last argument gives null.
TEST(CommandLineSplitWide, ConvertsToUtf8) {
    CommandLine arguments(u"p \"try w\u00F6rk\" \U0001F600");
    ASSERT_EQ(arguments.Count(), 3u);
    EXPECT_STREQ(arguments.At(1), "try w\xC3\xB6rk");
    EXPECT_STREQ(arguments.At(2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(arguments.At(3), nullptr);
}

// The line holds the program name and kMaxArguments + 3 more, four over the limit. The program
// name counts towards the limit, and the surplus is dropped but reported through Truncated.
TEST(CommandLineSplit, TooManyArgumentsAreReported) {
    std::string line = "p";
    for (uint32_t i = 0; i < CommandLine::kMaxArguments + 3; ++i) {
        line += " x";
    }
    CommandLine arguments(line.c_str());
    EXPECT_TRUE(arguments.Truncated());
    EXPECT_EQ(arguments.Count(), CommandLine::kMaxArguments);
}

// The digits are a minimum width, not a limit: 0x5 with 4 digits is padded to 0x0005, while 0x1234
// with 2 digits is still written whole. A width of 0 adds no padding.
struct HexCase {
    uint32_t value;
    unsigned digits;
    const char* text;
};

class HexFormat : public testing::TestWithParam<HexCase> {};

TEST_P(HexFormat, PadsToTheWidthAndNeverCuts) {
    LineBuffer line;
    line.Hex(GetParam().value, GetParam().digits);
    EXPECT_STREQ(line.Data(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Runtime, HexFormat,
                         testing::Values(HexCase{0, 1, "0x0"}, HexCase{0, 2, "0x00"}, HexCase{0x0F, 2, "0x0F"},
                                         HexCase{0x1234, 2, "0x1234"}, HexCase{0x5, 4, "0x0005"},
                                         HexCase{0xC0000005u, 8, "0xC0000005"},
                                         HexCase{0xFFFFFFFFu, 1, "0xFFFFFFFF"}, HexCase{0xAB, 0, "0xAB"}));

struct QuoteCase {
    const char* text;
    const char* quoted;
};

class QuotedText : public testing::TestWithParam<QuoteCase> {};

// The result is always plain to read on one line: quotes and backslashes are escaped, control
// characters and bytes that are not valid UTF-8 become \x and two hex digits, and valid multi-byte
// text passes through. Escaping goes byte by byte, so in E9 't' E9 the letter between the two bad
// bytes survives.
TEST_P(QuotedText, EscapesControlsAndBadBytesAndKeepsUtf8) {
    LineBuffer line;
    line.Quoted(GetParam().text);
    EXPECT_STREQ(line.Data(), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Runtime, QuotedText,
    testing::Values(QuoteCase{"", "\"\""}, QuoteCase{"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
                    QuoteCase{"\n\r\t\x1b\x7f", "\"\\n\\r\\t\\x1B\\x7F\""},
                    QuoteCase{"gr\xC3\xBCn \xE2\x80\x94", "\"gr\xC3\xBCn \xE2\x80\x94\""},
                    QuoteCase{"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                    QuoteCase{"\xC2\x85", "\"\\xC2\\x85\""},        // A C1 control.
                    QuoteCase{"\xC3", "\"\\xC3\""},                 // A sequence cut off.
                    QuoteCase{"\xC0\xAF", "\"\\xC0\\xAF\""},        // An overlong form.
                    QuoteCase{"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},  // A lone surrogate.
                    QuoteCase{"\xE9t\xE9", "\"\\xE9t\\xE9\""}));     // Latin-1, not UTF-8.

// The count decides the end, not a terminator. Four bytes are a, b, NUL and c, so the NUL is shown
// as \x00, the c after it is kept and the d is left out.
TEST(QuotedBytes, StopsAtTheCountAndShowsAnInnerNul) {
    LineBuffer line;
    line.QuotedBytes("ab\0cd", 4);
    EXPECT_STREQ(line.Data(), "\"ab\\x00c\"");
}

struct NumberCase {
    const char* text;
    bool valid;
    uint32_t value;
};

// A number must fill the whole text and lie within both bounds, which are themselves allowed:
// 86400 is read and 86401 refused. Signs, blanks, fractions and trailing letters are refused as
// well.
TEST(WholeNumbers, AreReadWhollyWithinTheirRange) {
    const NumberCase cases[] = {{"0", true, 0},           {"10", true, 10},         {"86400", true, 86400},
                                {"86401", false, 0},      {"", false, 0},           {"-1", false, 0},
                                {"+1", false, 0},         {"1.5", false, 0},        {"12a", false, 0},
                                {" 1", false, 0},         {"4294967295", false, 0}, {"99999999999", false, 0}};
    for (const NumberCase& c : cases) {
        // The starting 7 is a marker: a refused text must leave the caller's value untouched, so
        // it has to be 7 still.
        uint32_t value = 7;
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 86400, &value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 7u) << c.text;
    }
    uint32_t value = 0;
    EXPECT_TRUE(ParseWholeNumber("4294967295", 0, 0xFFFFFFFFu, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // One more than the largest 32-bit value. Arithmetic that wrapped would make it 0, which is
    // within the range, so the overflow itself must be noticed.
    EXPECT_FALSE(ParseWholeNumber("4294967296", 0, 0xFFFFFFFFu, &value));
    EXPECT_FALSE(ParseWholeNumber(nullptr, 0, 1, &value));
    EXPECT_FALSE(ParseWholeNumber("0", 1, 5, &value));
}

// The buffer holds 512 characters besides the terminator. Once it is full, the chained Text("end")
// adds nothing, and strlen giving the same 512 shows that the cut text is still terminated.
TEST(LineBufferCapacity, CutsInsteadOfOverrunning) {
    LineBuffer line;
    std::string longText(2000, 'x');
    line.Text(longText.c_str()).Text("end");
    EXPECT_EQ(line.Length(), 512u);
    EXPECT_EQ(std::strlen(line.Data()), 512u);
}

// The sum in the first check follows the input: a, U+00E9, U+20AC, the surrogate pair, the lone
// 0xDC00 and z, 14 bytes without the terminator. The lone surrogate is written as the three bytes
// ED B0 80, which strict UTF-8 forbids, so that converting back restores all 7 units exactly.
TEST(Utf, RoundTripsEveryKindOfUnitIncludingLoneSurrogates) {
    const char16_t wide[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0xDC00, u'z', 0};
    char utf8[64];
    ASSERT_EQ(Utf16ToUtf8(wide, utf8, sizeof(utf8)), 1 + 2 + 3 + 4 + 3 + 1);
    EXPECT_STREQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xB0\x80z");
    char16_t back[16];
    ASSERT_EQ(Utf8ToUtf16(utf8, back, 16), 7);
    EXPECT_EQ(std::u16string(back), std::u16string(wide));
}

// A byte that cannot be UTF-8 becomes one U+FFFD and the text after it is kept. The buffer size
// includes the terminator: "abc" needs 4 places, so 3 give -1. The UTF-16 to UTF-8 direction must
// then leave an empty string rather than a cut one.
TEST(Utf, BadBytesBecomeReplacementsAndSmallBuffersFail) {
    char16_t wide[8];
    ASSERT_EQ(Utf8ToUtf16("a\xFF" "b", wide, 8), 3);
    EXPECT_EQ(wide[1], 0xFFFD);
    char small[3];
    EXPECT_EQ(Utf16ToUtf8(u"abc", small, sizeof(small)), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(Utf8ToUtf16("abc", wide, 3), -1);
}

// A small module file built in memory: headers, one section holding an import table.
class ModuleFile {
public:
    // The file is 0x400 bytes: headers in the first 0x200, then the section's 0x200. In memory the
    // section starts at 0x1000, so file offsets and RVAs differ and code that mixes them up fails.
    static const uint32_t kNtOffset = 64;
    static const uint32_t kSectionRva = 0x1000;
    static const uint32_t kSectionOffset = 0x200;
    static const uint32_t kSectionSize = 0x200;

    // Builds a valid 32-bit DLL, which each test then damages in one respect. The bytes start as
    // zeros, and several tables rely on that for their end markers.
    ModuleFile() : bytes_(kSectionOffset + kSectionSize, 0) {
        PeDosHeader dos = {};
        dos.magic = kPeDosMagic;
        dos.ntHeadersOffset = kNtOffset;
        Put(0, dos);
        Put(kNtOffset, kPeSignature);
        file_.machine = kPeMachineI386;
        file_.sectionCount = 1;
        file_.optionalHeaderSize = sizeof(PeOptionalHeader32);
        file_.characteristics = kPeFileDll | 0x0102;
        optional_.magic = kPeOptionalMagic32;
        optional_.sizeOfHeaders = kSectionOffset;
        optional_.sizeOfImage = 0x2000;
        optional_.directoryCount = kPeDirectoryCount;
        // Room for two descriptors: the one DLL and the all-zero entry that ends the table, which
        // is never written because the bytes are zero already.
        optional_.directories[kPeDirectoryImport] = {kSectionRva, 2 * sizeof(PeImportDescriptor)};
        PeSectionHeader section = {};
        std::memcpy(section.name, ".idata", 6);
        section.virtualAddress = kSectionRva;
        section.virtualSize = kSectionSize;
        section.rawOffset = kSectionOffset;
        section.rawSize = kSectionSize;
        Put(SectionTable(), section);
        // One DLL with a function by name and one by ordinal.
        PeImportDescriptor descriptor = {kSectionRva + 0x40, 0, 0, kSectionRva + 0x80, kSectionRva + 0x60};
        Put(At(kSectionRva), descriptor);
        // The first entry points to a name, the second carries the ordinal 7 in its low bits and
        // the zero ends the list. The second table, at +0x60, stays zero, so the imports can be
        // found only through this one.
        const uint32_t names[] = {kSectionRva + 0x90, kPeImportByOrdinal | 7, 0};
        Put(At(kSectionRva + 0x40), names);
        // The counts of 13 and 10 bytes include the terminators. The function name starts at
        // +0x92, though its entry points to +0x90, because a two-byte hint comes before the name.
        std::memcpy(&bytes_[At(kSectionRva + 0x80)], "kernel32.dll", 13);
        std::memcpy(&bytes_[At(kSectionRva + 0x92)], "HeapAlloc", 10);
        Commit();
    }

    // Tests edit these two copies freely, but the file's bytes change only at the next Commit.
    PeFileHeader file_ = {};
    PeOptionalHeader32 optional_ = {};

    // Writes both headers at their fixed places. The file must still be long enough for them, so
    // changes go in before any Resize that cuts it.
    void Commit() {
        Put(kNtOffset + 4, file_);
        Put(kNtOffset + 4 + sizeof(PeFileHeader), optional_);
    }
    // Uses the real size of the optional header, not the optionalHeaderSize field, so the answer
    // stays the same when a case falsifies that field.
    uint32_t SectionTable() const { return kNtOffset + 4 + sizeof(PeFileHeader) + sizeof(PeOptionalHeader32); }
    // Turns an RVA into a file offset, for addresses inside the section only: 0x1080 becomes
    // 0x280.
    uint32_t At(uint32_t rva) const { return rva - kSectionRva + kSectionOffset; }
    // Copies the raw bytes, so the offset need not be aligned. An array is taken whole, as with
    // the three-entry name list. Nothing checks the bounds: offset plus size must lie within the
    // file.
    template <typename T>
    void Put(uint32_t offset, const T& value) {
        std::memcpy(&bytes_[offset], &value, sizeof(value));
    }
    const uint8_t* Data() const { return bytes_.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    void Resize(uint32_t size) { bytes_.resize(size); }

private:
    std::vector<uint8_t> bytes_;
};

struct KindCase {
    const char* what;
    void (*change)(ModuleFile&);
    PeKind kind;
};

// NotPe means the file never showed itself to be a PE file; Damaged means it did begin as one but
// its headers do not fit. Changes to file_ or optional_ need a Commit, while Put and Resize act on
// the bytes at once. The pointer 0xFFFFFFF0 is chosen to wrap: adding the 24 bytes of signature
// and file header in 32 bits gives 8, which would pass a simple comparison with the size.
const KindCase kKindCases[] = {
    {"a 32-bit DLL", [](ModuleFile&) {}, PeKind::I386Dll},
    {"a program", [](ModuleFile& m) { m.file_.characteristics = 0x0102; m.Commit(); }, PeKind::NotDll},
    {"an x64 module", [](ModuleFile& m) { m.file_.machine = 0x8664; m.Commit(); }, PeKind::NotI386},
    {"a PE32+ header", [](ModuleFile& m) { m.optional_.magic = 0x020B; m.Commit(); }, PeKind::NotI386},
    {"no MZ", [](ModuleFile& m) { m.Put(0, uint16_t{0x1234}); }, PeKind::NotPe},
    {"no PE signature", [](ModuleFile& m) { m.Put(ModuleFile::kNtOffset, uint32_t{0x1234}); }, PeKind::NotPe},
    {"cut inside the DOS header", [](ModuleFile& m) { m.Resize(40); }, PeKind::NotPe},
    {"cut before the NT headers", [](ModuleFile& m) { m.Resize(ModuleFile::kNtOffset + 2); }, PeKind::Damaged},
    {"cut inside the file header", [](ModuleFile& m) { m.Resize(ModuleFile::kNtOffset + 12); }, PeKind::Damaged},
    {"cut inside the optional header", [](ModuleFile& m) { m.Resize(ModuleFile::kNtOffset + 100); },
     PeKind::Damaged},
    {"cut inside the section table", [](ModuleFile& m) { m.Resize(m.SectionTable() + 20); }, PeKind::Damaged},
    {"NT headers pointer past the end", [](ModuleFile& m) { m.Put(60, uint32_t{0xFFFFFFF0u}); }, PeKind::Damaged},
    {"optional header too small", [](ModuleFile& m) { m.file_.optionalHeaderSize = 8; m.Commit(); },
     PeKind::Damaged},
    {"more sections than the file holds", [](ModuleFile& m) { m.file_.sectionCount = 0xFFFF; m.Commit(); },
     PeKind::Damaged},
};

class PeKinds : public testing::TestWithParam<KindCase> {};

TEST_P(PeKinds, ClassifiesTheHeaders) {
    ModuleFile module;
    GetParam().change(module);
    EXPECT_EQ(ClassifyPe(module.Data(), module.Size()), GetParam().kind) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Runtime, PeKinds, testing::ValuesIn(kKindCases));

TEST(PeHeaders, ReadsTheFieldsHostsLookAt) {
    ModuleFile module;
    module.optional_.imageBase = 0x10000000;
    module.optional_.entryPointRva = 0x1234;
    module.optional_.dllCharacteristics = 0x0140;
    module.Commit();
    PeHeaders headers = {};
    ASSERT_TRUE(ReadPeHeaders(module.Data(), module.Size(), &headers));
    EXPECT_EQ(headers.machine, kPeMachineI386);
    EXPECT_EQ(headers.imageBase, 0x10000000u);
    EXPECT_EQ(headers.entryPointRva, 0x1234u);
    EXPECT_EQ(headers.sizeOfImage, 0x2000u);
    EXPECT_EQ(headers.dllCharacteristics, 0x0140);
    // The optional header starts at 64 + 4 + 20 = 88, so a size of 100 ends inside it and the read
    // must be refused.
    EXPECT_FALSE(ReadPeHeaders(module.Data(), 100, &headers));
}

TEST(PeSections, FindsASectionCutOffByTheEndOfTheFile) {
    ModuleFile module;
    PeFile pe;
    ASSERT_EQ(ReadPeFile(module.Data(), module.Size(), &pe), PeKind::I386Dll);
    PeSectionHeader section;
    EXPECT_FALSE(FindSectionPastEnd(module.Data(), module.Size(), pe, &section));
    // The section ends exactly at the end of the file, 0x200 + 0x200 = 0x400, so a size smaller by
    // one byte already cuts it. Only the size passed in changes; the headers were read from the
    // whole file.
    EXPECT_TRUE(FindSectionPastEnd(module.Data(), module.Size() - 1, pe, &section));
    // The name field has a fixed width and need not be terminated, so its length is given.
    EXPECT_EQ(std::string(section.name, 6), ".idata");
    // An offset so large that offset + size wraps around 32 bits.
    module.Put(module.SectionTable() + offsetof(PeSectionHeader, rawOffset), uint32_t{0xFFFFFF00u});
    // In 32 bits the end would come out as 0xFFFFFF00 + 0x200 = 0x100, seemingly well inside the
    // file. The changed offset is seen although pe was read earlier, so the section table is read
    // from the bytes here.
    EXPECT_TRUE(FindSectionPastEnd(module.Data(), module.Size(), pe, &section));
}

struct Imports {
    std::vector<std::string> seen;
    // The context is the Imports object that the test passes to the walk. A null function means an
    // import by ordinal, recorded as "#7". Both texts are copied, so nothing points into the
    // module afterwards.
    static bool Visit(void* context, const PeImport& import) {
        auto* self = static_cast<Imports*>(context);
        self->seen.push_back(std::string(import.dll) + "!" +
                             (import.function != nullptr ? import.function : "#" + std::to_string(import.ordinal)));
        return true;
    }
};

TEST(PeImports, WalksNamesAndOrdinals) {
    ModuleFile module;
    PeFile pe;
    ASSERT_EQ(ReadPeFile(module.Data(), module.Size(), &pe), PeKind::I386Dll);
    Imports imports;
    EXPECT_EQ(WalkPeImports(module.Data(), module.Size(), pe, Imports::Visit, &imports), PeImportWalk::Complete);
    EXPECT_EQ(imports.seen, (std::vector<std::string>{"kernel32.dll!HeapAlloc", "kernel32.dll!#7"}));
}

TEST(PeImports, ReportsATableOutsideTheFileOrANameWithoutEnd) {
    ModuleFile module;
    PeFile pe;
    ASSERT_EQ(ReadPeFile(module.Data(), module.Size(), &pe), PeKind::I386Dll);
    Imports imports;
    // No section covers 0x7000, as the only one starts at 0x1000 and is 0x200 long. The change is
    // made in the parsed copy, which shows that the walk takes the table's place from pe.
    pe.optional.directories[kPeDirectoryImport].rva = 0x7000;
    EXPECT_EQ(WalkPeImports(module.Data(), module.Size(), pe, Imports::Visit, &imports), PeImportWalk::Damaged);

    ModuleFile unterminated;
    // Reading again also replaces the falsified address in pe, so this walk reaches the table and
    // fails on the name alone.
    ASSERT_EQ(ReadPeFile(unterminated.Data(), unterminated.Size(), &pe), PeKind::I386Dll);
    // The DLL name runs to the end of the file.
    for (uint32_t at = unterminated.At(ModuleFile::kSectionRva + 0x80); at < unterminated.Size(); ++at) {
        // Fills the file from offset 0x280 to its last byte, leaving no terminator. The search for
        // the end of the name must stop at the file's size.
        unterminated.Put(at, uint8_t{'x'});
    }
    EXPECT_EQ(WalkPeImports(unterminated.Data(), unterminated.Size(), pe, Imports::Visit, &imports),
              PeImportWalk::Damaged);
}

// A plan's text, whether it is accepted and, if so, its number of steps; for a refused plan that
// number is not looked at.
struct PlanCase {
    const char* text;
    bool valid;
    uint32_t steps;
};

class RunPlans : public testing::TestWithParam<PlanCase> {};

// A plan is accepted whole or not at all. An empty text, an empty step after a last semicolon, a
// word that merely begins like a step ("initx") and a missing or needless detail are all refused.
// The numbers are tested at their edges: 100000 frames and event 2147483647 pass, one more of
// either does not.
TEST_P(RunPlans, ParsesOrRefuses) {
    RunPlan plan;
    EXPECT_EQ(ParseRunPlan(GetParam().text, &plan), GetParam().valid) << GetParam().text;
    if (GetParam().valid) {
        EXPECT_EQ(plan.count, GetParam().steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Runtime, RunPlans,
                         testing::Values(PlanCase{"factory;init;frames:3;led", true, 4},
                                         PlanCase{"host:null;factory;init;init;notify:all;unload", true, 6},
                                         PlanCase{"audit;factory;init", true, 3}, PlanCase{"audit:all", false, 0},
                                         PlanCase{"host:os;host:console;host:none;host:os+console", true, 4},
                                         PlanCase{"notify:-1;notify:2147483647;led:colour", true, 3},
                                         PlanCase{"frames:100000", true, 1}, PlanCase{"frames:100001", false, 0},
                                         PlanCase{"frames:", false, 0}, PlanCase{"frames", false, 0},
                                         PlanCase{"notify:2147483648", false, 0}, PlanCase{"host:gpu", false, 0},
                                         PlanCase{"factory;", false, 0}, PlanCase{"", false, 0},
                                         PlanCase{"initx", false, 0}, PlanCase{"led:blue", false, 0}));

// Parsing must also keep what follows each colon, in the field that belongs to that kind of step.
// Naming only the console leaves the OS services off, and the event number keeps its sign.
TEST(RunPlans, CarriesTheStepsDetails) {
    RunPlan plan;
    ASSERT_TRUE(ParseRunPlan("host:console;frames:7;notify:-5;led:colour", &plan));
    EXPECT_EQ(plan.steps[0].kind, PlanStepKind::Host);
    EXPECT_FALSE(plan.steps[0].offerOs);
    EXPECT_TRUE(plan.steps[0].offerConsole);
    EXPECT_EQ(plan.steps[1].count, 7u);
    EXPECT_EQ(plan.steps[2].event, -5);
    EXPECT_TRUE(plan.steps[3].colour);
}

}  // namespace

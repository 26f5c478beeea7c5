// The Windows engine's quoting of the worker's command line (tools/windows-engine/
// CommandLineQuote.h), pure code built natively under the sanitizers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineQuote.h"

namespace {

using namespace varnel::windows;

// The split that the Microsoft C runtime and CommandLineToArgvW make of the arguments after the
// program name: blanks separate, double quotes group, 2n backslashes before a quote stand for n
// and the quote groups, 2n+1 for n and a literal quote, other backslashes are literal, two quotes
// inside a group are one literal quote. The reference that the quoting must satisfy.
std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i == line.size()) {
            return arguments;
        }
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, '\\');
            if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
}

TEST(CommandLineQuote, EveryArgumentComesBackUnchanged) {
    const std::vector<std::string> arguments = {"plain",
                                                "",
                                                "two words",
                                                "tab\there",
                                                "quote\"inside",
                                                "ends\\",
                                                "ends with space\\",
                                                "\\\"",
                                                "a\\\\\"b",
                                                "C:\\try w\xC3\xB6rk\\p.dll",
                                                "\"\"",
                                                "\\\\server\\share\\x y"};
    std::string line;
    for (const std::string& argument : arguments) {
        AppendArgument(line, argument);
    }
    EXPECT_EQ(SplitArguments(line), arguments) << line;
}

TEST(CommandLineQuote, LeavesPlainArgumentsAsTheyAreAndWorksOnWideText) {
    std::string line;
    AppendArgument(line, std::string("--worker"));
    AppendArgument(line, std::string("factory;init"));
    EXPECT_EQ(line, "--worker factory;init");
    std::wstring wide;
    AppendArgument(wide, std::wstring(L"C:\\a b\\"));
    EXPECT_EQ(wide, L"\"C:\\a b\\\\\"");
}

}  // namespace

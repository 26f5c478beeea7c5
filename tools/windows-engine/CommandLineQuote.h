// Quoting one argument for a Windows command line, so that the Microsoft C runtime's split (and
// CommandLineToArgvW's) gives it back unchanged: the supervisor writes the worker's command line
// with it. Pure code, for narrow and wide strings alike.
#ifndef VARNEL_WINDOWS_ENGINE_COMMAND_LINE_QUOTE_H
#define VARNEL_WINDOWS_ENGINE_COMMAND_LINE_QUOTE_H

#include <string>

namespace varnel::windows {

// Appends argument to line, after a space unless line is empty. An argument with no blank and no
// quote goes as it is; any other is put in double quotes, each quote escaped with a backslash and
// the backslashes before a quote (or before the closing quote) doubled.
template <typename String>
void AppendArgument(String& line, const String& argument) {
    using Char = typename String::value_type;
    if (!line.empty()) {
        line += Char(' ');
    }
    if (!argument.empty() && argument.find_first_of(String{Char(' '), Char('\t'), Char('"')}) == String::npos) {
        line += argument;
        return;
    }
    line += Char('"');
    size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        line.append(c == Char('"') ? 2 * backslashes + 1 : backslashes, Char('\\'));
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, Char('\\'));
    line += Char('"');
}

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_COMMAND_LINE_QUOTE_H

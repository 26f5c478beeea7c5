// The program's arguments, split from the command line as the Microsoft C runtime splits them,
// and the reverse: quoting an argument so that the split gives it back unchanged. Pure code.
#ifndef VARNEL_WIN32_COMMAND_LINE_H
#define VARNEL_WIN32_COMMAND_LINE_H

#include <stdint.h>

class CommandLine {
public:
    static constexpr uint32_t kMaxArguments = 32;

    // Splits the wide command line (GetCommandLineW) into UTF-8 arguments.
    explicit CommandLine(const char16_t* text);
    // Splits a command line that is already UTF-8.
    explicit CommandLine(const char* text);

    // The rules: the program name (argument 0) ends at the first blank outside double quotes,
    // and its quotes are dropped; backslashes mean nothing there. In the other arguments, which
    // blanks (space, tab) separate, double quotes group blanks into one argument; 2n backslashes
    // before a quote stand for n and the quote opens or closes a group, 2n+1 for n and a literal
    // quote; two quotes in a row inside a group give one literal quote; backslashes before
    // anything else are literal.
    uint32_t Count() const { return count_; }
    // The argument at index (0 is the program), or null past the end.
    const char* At(uint32_t index) const { return index < count_ ? arguments_[index] : nullptr; }
    // Too many arguments or too much text: the later ones were dropped.
    bool Truncated() const { return truncated_; }

private:
    void Split(const char* text);

    static constexpr uint32_t kCapacity = 16384;
    char storage_[kCapacity] = {};
    const char* arguments_[kMaxArguments] = {};
    uint32_t count_ = 0;
    bool truncated_ = false;
};

// Appends argument to the command line in out (length bytes used, capacity in all, NUL kept),
// separated by a space and quoted where needed, so that CommandLine gives it back as it was.
// Returns false, leaving out as it was, when it does not fit.
bool AppendArgument(char* out, uint32_t capacity, uint32_t* length, const char* argument);

#endif  // VARNEL_WIN32_COMMAND_LINE_H

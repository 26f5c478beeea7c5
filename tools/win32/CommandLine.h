// The program's arguments, split from the command line as the Microsoft C runtime splits them.
#ifndef VARNEL_WIN32_COMMAND_LINE_H
#define VARNEL_WIN32_COMMAND_LINE_H

#include <stdint.h>

class CommandLine {
public:
    static const uint32_t kMaxArguments = 32;

    // Splits text: arguments are separated by blanks; double quotes group blanks into one
    // argument; 2n backslashes before a quote stand for n, 2n+1 for n and a literal quote.
    explicit CommandLine(const char* text);

    uint32_t Count() const { return count_; }
    // The argument at index (0 is the program), or null past the end.
    const char* At(uint32_t index) const { return index < count_ ? arguments_[index] : nullptr; }
    bool Truncated() const { return truncated_; }

private:
    static const uint32_t kCapacity = 4096;
    char storage_[kCapacity] = {};
    const char* arguments_[kMaxArguments] = {};
    uint32_t count_ = 0;
    bool truncated_ = false;
};

#endif  // VARNEL_WIN32_COMMAND_LINE_H

#include "CommandLine.h"

#include "Utf.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

CommandLine::CommandLine(const char16_t* text) {
    // The UTF-8 form of the line is at most three bytes per unit; the split only ever shortens it.
    static char utf8[kCapacity * 3];
    if (Utf16ToUtf8(text, utf8, sizeof(utf8)) < 0) {
        truncated_ = true;
        return;
    }
    Split(utf8);
}

CommandLine::CommandLine(const char* text) {
    Split(text);
}

void CommandLine::Split(const char* text) {
    uint32_t used = 0;
    const char* c = text;
    bool overflow = false;
    auto emit = [&](char value) {
        if (used + 1 < kCapacity) {
            storage_[used++] = value;
        } else {
            overflow = true;
        }
    };

    // The program name.
    if (*c != '\0') {
        arguments_[count_++] = storage_;
        bool quoted = false;
        while (*c != '\0' && (quoted || !IsBlank(*c))) {
            if (*c == '"') {
                quoted = !quoted;
            } else {
                emit(*c);
            }
            ++c;
        }
        storage_[used++] = '\0';
    }

    for (;;) {
        while (IsBlank(*c)) {
            ++c;
        }
        if (*c == '\0') {
            break;
        }
        if (count_ == kMaxArguments || used + 1 >= kCapacity) {
            truncated_ = true;
            break;
        }
        arguments_[count_++] = storage_ + used;
        bool quoted = false;
        for (;;) {
            uint32_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            bool copy = true;
            if (*c == '"') {
                if (backslashes % 2 == 0) {
                    if (quoted && c[1] == '"') {
                        ++c;  // Two quotes inside a group: one literal quote.
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            for (uint32_t i = 0; i < backslashes; ++i) {
                emit('\\');
            }
            if (*c == '\0' || (!quoted && IsBlank(*c))) {
                break;
            }
            if (copy) {
                emit(*c);
            }
            ++c;
        }
        storage_[used++] = '\0';
        if (overflow) {
            truncated_ = true;
            break;
        }
    }
}

bool AppendArgument(char* out, uint32_t capacity, uint32_t* length, const char* argument) {
    uint32_t used = *length;
    bool ok = true;
    auto emit = [&](char value) {
        if (used + 1 < capacity) {
            out[used++] = value;
        } else {
            ok = false;
        }
    };
    bool needsQuotes = *argument == '\0';
    for (const char* c = argument; *c != '\0'; ++c) {
        needsQuotes = needsQuotes || IsBlank(*c) || *c == '"';
    }
    if (used > 0) {
        emit(' ');
    }
    if (!needsQuotes) {
        for (const char* c = argument; *c != '\0'; ++c) {
            emit(*c);
        }
    } else {
        emit('"');
        for (const char* c = argument;; ++c) {
            uint32_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            if (*c == '\0') {
                // Backslashes before the closing quote are doubled so it still closes.
                for (uint32_t i = 0; i < backslashes * 2; ++i) {
                    emit('\\');
                }
                break;
            }
            if (*c == '"') {
                for (uint32_t i = 0; i < backslashes * 2 + 1; ++i) {
                    emit('\\');
                }
            } else {
                for (uint32_t i = 0; i < backslashes; ++i) {
                    emit('\\');
                }
            }
            emit(*c);
        }
        emit('"');
    }
    if (!ok) {
        out[*length] = '\0';
        return false;
    }
    out[used] = '\0';
    *length = used;
    return true;
}

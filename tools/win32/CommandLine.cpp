#include "CommandLine.h"

CommandLine::CommandLine(const char* text) {
    uint32_t used = 0;
    const char* c = text;
    for (;;) {
        while (*c == ' ' || *c == '\t') {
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
        while (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
            uint32_t backslashes = 0;
            while (*c == '\\') {
                ++backslashes;
                ++c;
            }
            uint32_t literal = *c == '"' ? backslashes / 2 : backslashes;
            for (uint32_t i = 0; i < literal && used + 1 < kCapacity; ++i) {
                storage_[used++] = '\\';
            }
            if (*c == '"') {
                if (backslashes % 2 == 1) {
                    if (used + 1 < kCapacity) storage_[used++] = '"';
                } else {
                    quoted = !quoted;
                }
                ++c;
            } else if (*c != '\0' && (quoted || (*c != ' ' && *c != '\t'))) {
                if (used + 1 < kCapacity) storage_[used++] = *c;
                ++c;
            }
        }
        if (used + 1 >= kCapacity) {
            truncated_ = true;
        }
        storage_[used++] = '\0';
    }
}

// The string functions of C that a plug-in calls, for a module linked without a C runtime, and
// the runtime's safe copy (VarnelString.h). Characters compare as unsigned char, as C says.
#include "CNames.h"
#include "VarnelString.h"

extern "C" {

size_t VARNEL_C_NAME(strlen)(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

size_t VARNEL_C_NAME(strnlen)(const char* text, size_t most) {
    size_t length = 0;
    while (length < most && text[length] != '\0') {
        ++length;
    }
    return length;
}

int VARNEL_C_NAME(strncmp)(const char* left, const char* right, size_t most) {
    for (size_t index = 0; index < most; ++index) {
        const unsigned char a = static_cast<unsigned char>(left[index]);
        const unsigned char b = static_cast<unsigned char>(right[index]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == '\0') {
            break;
        }
    }
    return 0;
}

int VARNEL_C_NAME(strcmp)(const char* left, const char* right) {
    return VARNEL_C_NAME(strncmp)(left, right, static_cast<size_t>(-1));
}

char* VARNEL_C_NAME(strchr)(const char* text, int character) {
    const char wanted = static_cast<char>(character);
    for (;; ++text) {
        if (*text == wanted) {
            return const_cast<char*>(text);
        }
        if (*text == '\0') {
            return nullptr;
        }
    }
}

char* VARNEL_C_NAME(strrchr)(const char* text, int character) {
    const char wanted = static_cast<char>(character);
    const char* found = nullptr;
    for (;; ++text) {
        if (*text == wanted) {
            found = text;
        }
        if (*text == '\0') {
            return const_cast<char*>(found);
        }
    }
}

char* VARNEL_C_NAME(strstr)(const char* text, const char* part) {
    const size_t length = VARNEL_C_NAME(strlen)(part);
    for (;; ++text) {
        if (VARNEL_C_NAME(strncmp)(text, part, length) == 0) {
            return const_cast<char*>(text);
        }
        if (*text == '\0') {
            return nullptr;
        }
    }
}
}

size_t varnel::CopyText(char* destination, size_t capacity, const char* source) noexcept {
    if (source == nullptr) {
        source = "";
    }
    size_t length = 0;
    for (; source[length] != '\0'; ++length) {
        if (length + 1 < capacity) {
            destination[length] = source[length];
        }
    }
    if (capacity != 0) {
        destination[length < capacity ? length : capacity - 1] = '\0';
    }
    return length;
}

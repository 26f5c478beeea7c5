#include "WideText.h"

#include <windows.h>

namespace varnel::windows {

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendValid(std::string& out, std::wstring_view text) {
    if (text.empty()) {
        return;
    }
    int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[at], size, nullptr, nullptr);
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
    // WideCharToMultiByte turns a lone surrogate into U+FFFD, which would name another file; the
    // runs between lone surrogates go through it, the surrogates are written here.
    std::string out;
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
            continue;
        }
        if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
            continue;
        }
        AppendValid(out, text.substr(runStart, i - runStart));
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
        runStart = i + 1;
    }
    AppendValid(out, text.substr(runStart));
    return out;
}

}  // namespace varnel::windows

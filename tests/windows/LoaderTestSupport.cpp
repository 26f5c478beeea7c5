#include "LoaderTestSupport.h"

#include "LoaderTestKernel32.h"

uint32_t TextLength(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

bool TextEqual(const char* left, const char* right) {
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

Line& Line::Text(const char* text) {
    for (; *text != '\0' && length_ + 1 < sizeof(data_); ++text) {
        data_[length_++] = *text;
    }
    data_[length_] = '\0';
    return *this;
}

Line& Line::Decimal(uint32_t value) {
    char digits[11] = {};
    uint32_t at = sizeof(digits) - 1;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return Text(digits + at);
}

void Line::Write() {
    data_[length_] = '\n';
    uint32_t written = 0;
    WriteFile(GetStdHandle(kStdOutputHandle), data_, length_ + 1, &written, nullptr);
    data_[length_] = '\0';
}

Arguments::Arguments() {
    const wchar_t* c = GetCommandLineW();
    uint32_t wideUsed = 0;
    uint32_t utf8Used = 0;
    while (*c != 0 && count_ < kMaxArguments) {
        while (*c == L' ' || *c == L'\t') {
            ++c;
        }
        if (*c == 0) {
            break;
        }
        wchar_t* argument = wideStorage_ + wideUsed;
        bool quoted = false;
        for (; *c != 0 && (quoted || (*c != L' ' && *c != L'\t')); ++c) {
            if (*c == L'"') {
                quoted = !quoted;
            } else if (wideUsed + 1 < sizeof(wideStorage_) / sizeof(wideStorage_[0])) {
                wideStorage_[wideUsed++] = *c;
            }
        }
        wideStorage_[wideUsed++] = 0;
        int bytes = WideCharToMultiByte(kCodePageUtf8, 0, argument, -1, utf8Storage_ + utf8Used,
                                        static_cast<int>(sizeof(utf8Storage_) - utf8Used), nullptr, nullptr);
        wide_[count_] = argument;
        utf8_[count_++] = utf8Storage_ + utf8Used;
        utf8Used += bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
    }
}

namespace {

uint32_t g_passed = 0;
uint32_t g_failed = 0;

void CopyText(char* to, uint32_t capacity, const char* from) {
    uint32_t i = 0;
    for (; from != nullptr && i + 1 < capacity && from[i] != '\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = '\0';
}

}  // namespace

void Check(bool ok, const char* what) {
    if (ok) {
        ++g_passed;
        return;
    }
    ++g_failed;
    Line().Text("FAIL: ").Text(what).Write();
}

void FinishChecks(const char* name) {
    Line().Text(name).Text(": ").Decimal(g_passed).Text(" passed, ").Decimal(g_failed).Text(" failed").Write();
    ExitProcess(g_failed == 0 ? 0 : 1);
}

void HostRecorder::Clear() {
    count_ = 0;
    overflowed_ = false;
}

void HostRecorder::OnHostEvent(const varnel::host::HostEvent& event) {
    if (count_ == kMaxCalls) {
        overflowed_ = true;
        return;
    }
    RecordedCall& recorded = calls_[count_++];
    recorded = RecordedCall{};
    recorded.call = event.call;
    CopyText(recorded.text, sizeof(recorded.text), event.text);
    recorded.device = event.device;
    recorded.reg = event.reg;
    recorded.word = event.word;
    recorded.value = event.value;
}

bool HostRecorder::MeasureText(const char* text, uint32_t limit, uint32_t* length) const {
    uint32_t measured = 0;
    while (measured < limit && text[measured] != '\0') {
        ++measured;
    }
    *length = measured;
    return true;
}

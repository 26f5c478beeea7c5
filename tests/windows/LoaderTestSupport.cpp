#include "LoaderTestSupport.h"

#include "LoaderTestKernel32.h"
#include "SmcLed.h"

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

RecordingHost::RecordingHost(bool offerOs, bool offerConsole)
    : offerOs_(offerOs), offerConsole_(offerConsole), os_(*this), console_(*this) {}

RecordedCall& RecordingHost::Record(HostCall call, const char* text) {
    static RecordedCall discarded;
    if (count_ == kMaxCalls) {
        overflowed_ = true;
        return discarded;
    }
    RecordedCall& recorded = calls_[count_++];
    recorded = RecordedCall{};
    recorded.call = call;
    CopyText(recorded.text, sizeof(recorded.text), text);
    return recorded;
}

void RecordingHost::Clear() {
    count_ = 0;
    overflowed_ = false;
}

void* RecordingHost::GetInterface(const char* name) {
    Record(HostCall::GetInterface, name);
    if (name != nullptr && offerOs_ && TextEqual(name, kVarnelHostOsName)) {
        return static_cast<IVarnelHostOs*>(&os_);
    }
    if (name != nullptr && offerConsole_ && TextEqual(name, kVarnelHostConsoleName)) {
        return static_cast<IVarnelHostConsole*>(&console_);
    }
    return nullptr;
}

HRESULT RecordingHostConsole::Print(const char* text) {
    host_.Record(HostCall::Print, text);
    return S_OK;
}

uint32_t RecordingHostOs::GetTickCount() {
    host_.Record(HostCall::GetTickCount, nullptr);
    return 0;
}

void RecordingHostOs::Sleep(uint32_t milliseconds) { host_.Record(HostCall::Sleep, nullptr).value = milliseconds; }

void* RecordingHostOs::AllocateMemory(uint32_t bytes) {
    host_.Record(HostCall::AllocateMemory, nullptr).value = bytes;
    return nullptr;
}

void RecordingHostOs::FreeMemory(void*) { host_.Record(HostCall::FreeMemory, nullptr); }

uint32_t RecordingHostOs::GetKernelVersion() {
    host_.Record(HostCall::GetKernelVersion, nullptr);
    return 0;
}

HRESULT RecordingHostOs::ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) {
    RecordedCall& call = host_.Record(HostCall::ReadSMBusValue, nullptr);
    call.device = address;
    call.reg = reg;
    call.word = readWord;
    if (value != nullptr) {
        *value = address == kSmcSmbusAddress ? host_.smc_[reg] : 0;
    }
    return S_OK;
}

HRESULT RecordingHostOs::SendSMCMessage(const uint8_t*, uint8_t*) {
    host_.Record(HostCall::SendSMCMessage, nullptr);
    return E_NOTIMPL;
}

HRESULT RecordingHostOs::WriteSMBusValue(uint8_t address, uint8_t reg, bool writeWord, uint32_t value) {
    RecordedCall& call = host_.Record(HostCall::WriteSMBusValue, nullptr);
    call.device = address;
    call.reg = reg;
    call.word = writeWord;
    call.value = value;
    if (address == kSmcSmbusAddress) {
        host_.smc_[reg] = writeWord ? value & 0xFFFF : value & 0xFF;
    }
    return S_OK;
}

// What the Windows loader tests share: a host that records every call a plug-in makes to it, the
// test program's arguments, its output lines and its count of checks. Freestanding, as the tests
// stand for console hosts built by an MSVC-compatible compiler without a C runtime.
#ifndef VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H
#define VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"

uint32_t TextLength(const char* text);
bool TextEqual(const char* left, const char* right);

// One line of output, built piece by piece; text beyond its capacity is cut.
class Line {
public:
    Line& Text(const char* text);
    Line& Decimal(uint32_t value);
    const char* Data() const { return data_; }
    // Writes the line and a line end to standard output.
    void Write();

private:
    char data_[512] = {};
    uint32_t length_ = 0;
};

// The program's arguments from its wide command line, split at blanks outside double quotes.
class Arguments {
public:
    Arguments();
    uint32_t Count() const { return count_; }
    // The argument at index (0 is the program), or null past the end.
    const wchar_t* Wide(uint32_t index) const { return index < count_ ? wide_[index] : nullptr; }
    // The same in UTF-8.
    const char* At(uint32_t index) const { return index < count_ ? utf8_[index] : nullptr; }

private:
    static const uint32_t kMaxArguments = 8;
    wchar_t wideStorage_[4096] = {};
    char utf8Storage_[8192] = {};
    const wchar_t* wide_[kMaxArguments] = {};
    const char* utf8_[kMaxArguments] = {};
    uint32_t count_ = 0;
};

// The checks of a test program: each failed one is printed; Finish prints the counts and ends the
// program, with status 1 on any failure.
void Check(bool ok, const char* what);
[[noreturn]] void FinishChecks(const char* name);

// The host operations a plug-in can call.
enum class HostCall {
    GetInterface,
    Print,
    GetTickCount,
    Sleep,
    AllocateMemory,
    FreeMemory,
    GetKernelVersion,
    ReadSMBusValue,
    SendSMCMessage,
    WriteSMBusValue
};

struct RecordedCall {
    HostCall call;
    char text[48];  // GetInterface, Print: the name or text, cut; "" for null.
    uint32_t device;
    uint32_t reg;
    bool word;
    uint32_t value;
};

class RecordingHost;

class RecordingHostOs : public IVarnelHostOs {
public:
    explicit RecordingHostOs(RecordingHost& host) : host_(host) {}
    uint32_t GetTickCount() override;
    void Sleep(uint32_t milliseconds) override;
    void* AllocateMemory(uint32_t bytes) override;
    void FreeMemory(void* block) override;
    uint32_t GetKernelVersion() override;
    HRESULT ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) override;
    HRESULT SendSMCMessage(const uint8_t* request, uint8_t* reply) override;
    HRESULT WriteSMBusValue(uint8_t address, uint8_t reg, bool writeWord, uint32_t value) override;

private:
    RecordingHost& host_;
};

class RecordingHostConsole : public IVarnelHostConsole {
public:
    explicit RecordingHostConsole(RecordingHost& host) : host_(host) {}
    HRESULT Print(const char* text) override;

private:
    RecordingHost& host_;
};

// A host that hands out "IVarnelHostOs" and "IVarnelHostConsole" (each can be withheld), keeps
// the SMC's registers and records the first calls made to it.
class RecordingHost : public IVarnelKernelHost {
public:
    static const uint32_t kMaxCalls = 8;

    RecordingHost(bool offerOs, bool offerConsole);
    void* GetInterface(const char* name) override;

    IVarnelHostOs* Os() { return &os_; }
    IVarnelHostConsole* Console() { return &console_; }
    // The calls so far; kMaxCalls + 1 once more were made than it keeps.
    uint32_t Count() const { return overflowed_ ? kMaxCalls + 1 : count_; }
    const RecordedCall& Call(uint32_t i) const { return calls_[i]; }
    void Clear();
    uint32_t SmcRegister(uint8_t reg) const { return smc_[reg]; }

private:
    friend class RecordingHostOs;
    friend class RecordingHostConsole;
    RecordedCall& Record(HostCall call, const char* text);

    bool offerOs_;
    bool offerConsole_;
    RecordingHostOs os_;
    RecordingHostConsole console_;
    RecordedCall calls_[kMaxCalls] = {};
    uint32_t count_ = 0;
    bool overflowed_ = false;
    uint32_t smc_[256] = {};
};

#endif  // VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H

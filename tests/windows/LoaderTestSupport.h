// What the Windows loader tests share: a host that records every call a plug-in makes to it, the
// test program's arguments, its output lines and its count of checks. Freestanding, as the tests
// stand for console hosts built by an MSVC-compatible compiler without a C runtime.
#ifndef VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H
#define VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"
#include "SimulatedHost.h"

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

// The host operations a plug-in can call: the host model's.
using HostCall = varnel::host::HostCall;

// One call of a plug-in into the host, as the host model reported it.
struct RecordedCall {
    HostCall call;
    char text[48];  // GetInterface, Print: the name or text, cut; "" for null.
    uint32_t device;
    uint32_t reg;
    bool word;
    uint32_t value;
};

// What the host model reports to and takes its memory from: the calls it keeps, and the test
// program's own memory, trusted as the native tests trust theirs. It hands out no blocks.
class HostRecorder : public varnel::host::HostEventSink, public varnel::host::GuestMemory {
public:
    static const uint32_t kMaxCalls = 8;

    // The calls so far; kMaxCalls + 1 once more were made than it keeps.
    uint32_t Count() const { return overflowed_ ? kMaxCalls + 1 : count_; }
    const RecordedCall& Call(uint32_t i) const { return calls_[i]; }
    void Clear();

    void OnHostEvent(const varnel::host::HostEvent& event) override;
    bool IsReadable(const void*, uint32_t) const override { return true; }
    bool IsWritable(void*, uint32_t) const override { return true; }
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override;
    void* Allocate(uint32_t) override { return nullptr; }
    void Free(void*) override {}

private:
    RecordedCall calls_[kMaxCalls] = {};
    uint32_t count_ = 0;
    bool overflowed_ = false;
};

// A host that hands out "IVarnelHostOs" and "IVarnelHostConsole" (each can be withheld), keeps
// the SMC's registers and records the first calls made to it: the simulator's host model
// (SimulatedHost), so that every operation the model implements is recorded here as it is.
class RecordingHost : public HostRecorder, public varnel::host::SimulatedHost {
public:
    RecordingHost(bool offerOs, bool offerConsole) : SimulatedHost(*this, *this, offerOs, offerConsole) {}
    uint32_t SmcRegister(uint8_t reg) const { return Smc().Read(reg); }
};

#endif  // VARNEL_WINDOWS_LOADER_TEST_SUPPORT_H

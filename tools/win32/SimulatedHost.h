// A host for loader plug-ins that emulates the console's SMC and reports every call a plug-in
// makes to it. The test host records the reports; the host simulator prints them.
#ifndef VARNEL_WIN32_SIMULATED_HOST_H
#define VARNEL_WIN32_SIMULATED_HOST_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"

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
    WriteSMBusValue,
};

// The bytes of a name or text that the host keeps; a longer text is reported cut to this.
const uint32_t kHostTextCopy = 256;
// How far the host measures a text to tell its length.
const uint32_t kHostTextLimit = 1u << 20;

// One call of a plug-in into the host, reported once the host has answered it. text (the name
// looked up or the text printed) is the host's copy, valid only during the report.
struct HostEvent {
    HostCall call;
    const char* text;   // GetInterface, Print: the first kHostTextCopy bytes, or null when the
                        // plug-in passed null or an unreadable pointer; null for other calls.
    uint32_t textLength;// The whole length of text as the plug-in passed it (up to kHostTextLimit).
    bool badPointer;    // The plug-in passed a pointer the host cannot read or write (plugInPointer);
                        // the host touched none of it and answered E_POINTER or null.
    const void* plugInPointer;
    uint32_t device;    // SMBus address for ReadSMBusValue and WriteSMBusValue.
    uint32_t reg;       // SMBus register.
    bool word;          // The 16-bit flag of the SMBus operations.
    uint32_t value;     // Value written or read, milliseconds slept, bytes allocated.
    const void* pointer;// The interface handed out, the block allocated or freed.
    HRESULT result;     // The result given to the plug-in, where the operation has one.
};

// Receives the reports. Implemented by whoever drives the simulated host.
class HostEventSink {
public:
    virtual void OnHostEvent(const HostEvent& event) = 0;

protected:
    ~HostEventSink() = default;
};

// The registers of one SMBus device, as far as the SMC is emulated.
class SmcRegisters {
public:
    void Write(uint8_t reg, bool word, uint32_t value);
    uint32_t Read(uint8_t reg) const { return values_[reg]; }
    bool WasWritten(uint8_t reg) const { return written_[reg]; }

private:
    uint16_t values_[256] = {};
    bool written_[256] = {};
};

class SimulatedHost;

class SimulatedHostOs : public IVarnelHostOs {
public:
    explicit SimulatedHostOs(SimulatedHost& host) : host_(host) {}
    uint32_t GetTickCount() override;
    void Sleep(uint32_t milliseconds) override;
    void* AllocateMemory(uint32_t bytes) override;
    void FreeMemory(void* block) override;
    uint32_t GetKernelVersion() override;
    HRESULT ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) override;
    HRESULT SendSMCMessage(const uint8_t* request, uint8_t* reply) override;
    HRESULT WriteSMBusValue(uint8_t address, uint8_t reg, bool writeWord, uint32_t value) override;

private:
    SimulatedHost& host_;
};

class SimulatedHostConsole : public IVarnelHostConsole {
public:
    explicit SimulatedHostConsole(SimulatedHost& host) : host_(host) {}
    HRESULT Print(const char* text) override;

private:
    SimulatedHost& host_;
};

// The host's own interface. It hands out "IVarnelHostOs" and "IVarnelHostConsole" (each can be
// withheld, to see how a plug-in copes) and null for every other name.
class SimulatedHost : public IVarnelKernelHost {
public:
    SimulatedHost(HostEventSink& sink, bool offerOs, bool offerConsole);

    void* GetInterface(const char* name) override;

    IVarnelHostOs* Os() { return &os_; }
    IVarnelHostConsole* Console() { return &console_; }
    const SmcRegisters& Smc() const { return smc_; }
    // The simulated clock, which frames and Sleep move on; it never waits for real.
    void AdvanceClock(uint32_t milliseconds) { clock_ += milliseconds; }

private:
    friend class SimulatedHostOs;
    friend class SimulatedHostConsole;
    void Report(const HostEvent& event) { sink_.OnHostEvent(event); }
    // Copies a name or text from the plug-in, with guarded reads, into one buffer that all hosts
    // share (plug-ins call the host one call at a time; a report is over before the next call) and fills the event's
    // text, textLength, badPointer and plugInPointer. Returns false when it is null or unreadable.
    bool CopyText(const char* text, HostEvent* event);

    HostEventSink& sink_;
    bool offerOs_;
    bool offerConsole_;
    SimulatedHostOs os_;
    SimulatedHostConsole console_;
    SmcRegisters smc_;
    uint32_t clock_ = 0;
};

#endif  // VARNEL_WIN32_SIMULATED_HOST_H

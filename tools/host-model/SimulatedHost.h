// A host for loader plug-ins that emulates the console's SMC and reports every call a plug-in
// makes to it; the host simulator's worker prints the reports. Pure code: what it reads or writes
// of the plug-in's memory, and the blocks it hands out, go through GuestMemory.
#ifndef VARNEL_HOST_MODEL_SIMULATED_HOST_H
#define VARNEL_HOST_MODEL_SIMULATED_HOST_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"

namespace varnel::host {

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
    const char* text;  // GetInterface, Print: the first kHostTextCopy bytes, or null when the
        // plug-in passed null or an unreadable pointer; null for other calls.
    uint32_t textLength;  // The whole length of text as the plug-in passed it (up to kHostTextLimit).
    bool badPointer;  // The plug-in passed a pointer the host cannot read or write (plugInPointer);
        // the host touched none of it and answered E_POINTER or null.
    const void* plugInPointer;  // The pointer argument as passed (SendSMCMessage: the request, or
        // the reply buffer when that is the unusable one).
    uint32_t device;  // SMBus address for ReadSMBusValue and WriteSMBusValue.
    uint32_t reg;  // SMBus register.
    bool word;  // The 16-bit flag of the SMBus operations.
    uint32_t value;  // Value written or read, milliseconds slept, bytes allocated.
    const void* pointer;  // The interface handed out, the block allocated or freed.
    HRESULT result;  // The result given to the plug-in, where the operation has one.
    const void* plugInReply;  // SendSMCMessage: the reply buffer as passed.
    bool injected;  // The host failed the call on purpose (SimulatedHost::FailCalls).
};

// The failure code the host answers when it fails a call on purpose: E_FAIL.
const HRESULT kInjectedFailure = static_cast<HRESULT>(0x80004005u);

// Receives the reports. Implemented by whoever drives the simulated host.
class HostEventSink {
public:
    // As a host call begins, before the host does anything of it: the time from here to the
    // report is the host's, not the plug-in's.
    virtual void OnHostCallBegins() {}
    virtual void OnHostEvent(const HostEvent& event) = 0;

protected:
    ~HostEventSink() = default;
};

// How the host touches memory that a plug-in hands it, without trusting it, and where its
// memory blocks come from. Both engines check each range with their pages before it is touched
// (GuardedMemory.h); the native tests trust their own memory.
class GuestMemory {
public:
    // Whether all bytes from address on may be read (or written).
    virtual bool IsReadable(const void* address, uint32_t bytes) const = 0;
    virtual bool IsWritable(void* address, uint32_t bytes) const = 0;
    // Measures the NUL-terminated text without reading an unreadable byte: false when a byte
    // before the NUL cannot be read; otherwise *length is its length, or limit without a NUL
    // within limit bytes.
    virtual bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const = 0;
    virtual void* Allocate(uint32_t bytes) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~GuestMemory() = default;
};

// The registers of one SMBus device, as far as the SMC is emulated.
class SmcRegisterFile {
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
    SimulatedHost(HostEventSink& sink, GuestMemory& memory, bool offerOs, bool offerConsole);

    void* GetInterface(const char* name) override;

    IVarnelHostOs* Os() { return &os_; }
    IVarnelHostConsole* Console() { return &console_; }
    const SmcRegisterFile& Smc() const { return smc_; }
    // The simulated clock, which frames and Sleep move on; it never waits for real.
    void AdvanceClock(uint32_t milliseconds) { clock_ += milliseconds; }
    // From now on the host fails the calls that can fail (Print, AllocateMemory, ReadSMBusValue,
    // WriteSMBusValue, SendSMCMessage): every one (only = 0), or only the only-th of them. A
    // failed call answers kInjectedFailure or null, touches nothing the plug-in passed and
    // changes nothing in the SMC.
    void FailCalls(uint32_t only) {
        failing_ = true;
        failOnly_ = only;
    }
    // How many calls that can fail the plug-in has made.
    uint32_t FailableCalls() const { return failableCalls_; }

private:
    friend class SimulatedHostOs;
    friend class SimulatedHostConsole;
    void Report(const HostEvent& event) { sink_.OnHostEvent(event); }
    // Tells the sink that a call begins, and makes its event.
    HostEvent Enter(HostCall call);
    // Copies a name or text from the plug-in, with guarded reads, into text_ and fills the
    // event's text, textLength, badPointer and plugInPointer. Returns false when it is null or
    // unreadable.
    bool CopyText(const char* text, HostEvent* event);
    // Counts a call that can fail and says whether this one fails.
    bool FailsThisCall();

    HostEventSink& sink_;
    GuestMemory& memory_;
    bool offerOs_;
    bool offerConsole_;
    SimulatedHostOs os_;
    SimulatedHostConsole console_;
    SmcRegisterFile smc_;
    uint32_t clock_ = 0;
    bool failing_ = false;
    uint32_t failOnly_ = 0;
    uint32_t failableCalls_ = 0;
    char text_[kHostTextCopy + 1] = {};
};

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_SIMULATED_HOST_H

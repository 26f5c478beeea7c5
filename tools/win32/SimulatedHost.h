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

// One call of a plug-in into the host, reported once the host has answered it. text (the name
// looked up or the text printed) is only valid during the report.
struct HostEvent {
    HostCall call;
    const char* text;   // GetInterface, Print; null otherwise.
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

    HostEventSink& sink_;
    bool offerOs_;
    bool offerConsole_;
    SimulatedHostOs os_;
    SimulatedHostConsole console_;
    SmcRegisters smc_;
    uint32_t clock_ = 0;
};

#endif  // VARNEL_WIN32_SIMULATED_HOST_H

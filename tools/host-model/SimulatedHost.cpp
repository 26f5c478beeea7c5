#include "SimulatedHost.h"

#include <string.h>

#include "SmcLed.h"

namespace varnel::host {

namespace {

const HRESULT kNoDevice = static_cast<HRESULT>(0x80004005u);  // E_FAIL: nothing answered.

HostEvent Event(HostCall call) {
    HostEvent event = {};
    event.call = call;
    event.result = S_OK;
    return event;
}

}  // namespace

void SmcRegisterFile::Write(uint8_t reg, bool word, uint32_t value) {
    values_[reg] = static_cast<uint16_t>(word ? value & 0xFFFF : value & 0xFF);
    written_[reg] = true;
}

SimulatedHost::SimulatedHost(HostEventSink& sink, GuestMemory& memory, bool offerOs, bool offerConsole)
    : sink_(sink), memory_(memory), offerOs_(offerOs), offerConsole_(offerConsole), os_(*this), console_(*this) {}

bool SimulatedHost::CopyText(const char* text, HostEvent* event) {
    event->plugInPointer = text;
    uint32_t length = 0;
    if (text == nullptr) {
        return false;
    }
    if (!memory_.MeasureText(text, kHostTextLimit, &length)) {
        event->badPointer = true;
        return false;
    }
    uint32_t copied = length < kHostTextCopy ? length : kHostTextCopy;
    memcpy(text_, text, copied);
    text_[copied] = '\0';
    event->text = text_;
    event->textLength = length;
    return true;
}

bool SimulatedHost::FailsThisCall() {
    ++failableCalls_;
    return failing_ && (failOnly_ == 0 || failOnly_ == failableCalls_);
}

HostEvent SimulatedHost::Enter(HostCall call) {
    sink_.OnHostCallBegins();
    return Event(call);
}

void* SimulatedHost::GetInterface(const char* name) {
    HostEvent event = Enter(HostCall::GetInterface);
    void* service = nullptr;
    if (CopyText(name, &event) && event.textLength < kHostTextCopy) {
        if (offerOs_ && strcmp(event.text, kVarnelHostOsName) == 0) {
            service = static_cast<IVarnelHostOs*>(&os_);
        } else if (offerConsole_ && strcmp(event.text, kVarnelHostConsoleName) == 0) {
            service = static_cast<IVarnelHostConsole*>(&console_);
        }
    }
    event.pointer = service;
    Report(event);
    return service;
}

HRESULT SimulatedHostConsole::Print(const char* text) {
    HostEvent event = host_.Enter(HostCall::Print);
    event.result = host_.CopyText(text, &event) ? S_OK : E_POINTER;
    if (event.result == S_OK && host_.FailsThisCall()) {
        event.result = kInjectedFailure;
        event.injected = true;
    }
    host_.Report(event);
    return event.result;
}

uint32_t SimulatedHostOs::GetTickCount() {
    HostEvent event = host_.Enter(HostCall::GetTickCount);
    event.value = host_.clock_;
    host_.Report(event);
    return event.value;
}

void SimulatedHostOs::Sleep(uint32_t milliseconds) {
    HostEvent event = host_.Enter(HostCall::Sleep);
    host_.AdvanceClock(milliseconds);
    event.value = milliseconds;
    host_.Report(event);
}

void* SimulatedHostOs::AllocateMemory(uint32_t bytes) {
    HostEvent event = host_.Enter(HostCall::AllocateMemory);
    event.value = bytes;
    event.injected = host_.FailsThisCall();
    event.pointer = event.injected ? nullptr : host_.memory_.Allocate(bytes);
    host_.Report(event);
    return const_cast<void*>(event.pointer);
}

void SimulatedHostOs::FreeMemory(void* block) {
    HostEvent event = host_.Enter(HostCall::FreeMemory);
    if (block != nullptr) {
        host_.memory_.Free(block);
    }
    event.pointer = block;
    host_.Report(event);
}

uint32_t SimulatedHostOs::GetKernelVersion() {
    HostEvent event = host_.Enter(HostCall::GetKernelVersion);
    event.value = 0;  // The simulator stands for no particular kernel.
    host_.Report(event);
    return event.value;
}

HRESULT SimulatedHostOs::ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) {
    HostEvent event = host_.Enter(HostCall::ReadSMBusValue);
    event.device = address;
    event.reg = reg;
    event.word = readWord;
    event.plugInPointer = value;
    if (value == nullptr) {
        event.result = E_POINTER;
    } else if (!host_.memory_.IsWritable(value, sizeof(*value))) {
        event.badPointer = true;
        event.result = E_POINTER;
    } else if (host_.FailsThisCall()) {
        event.result = kInjectedFailure;
        event.injected = true;
    } else if (address != kSmcSmbusAddress) {
        *value = 0;
        event.result = kNoDevice;
    } else {
        event.value = host_.smc_.Read(reg) & (readWord ? 0xFFFFu : 0xFFu);
        *value = event.value;
    }
    host_.Report(event);
    return event.result;
}

HRESULT SimulatedHostOs::SendSMCMessage(const uint8_t* request, uint8_t* reply) {
    const uint32_t kMessageBytes = 16;
    HostEvent event = host_.Enter(HostCall::SendSMCMessage);
    event.result = E_NOTIMPL;  // SMC messages other than the LED registers are not emulated.
    event.plugInPointer = request;
    event.plugInReply = reply;
    if (request == nullptr || reply == nullptr) {
        event.result = E_POINTER;
    } else if (!host_.memory_.IsReadable(request, kMessageBytes)) {
        event.badPointer = true;
    } else if (!host_.memory_.IsWritable(reply, kMessageBytes)) {
        event.badPointer = true;
        event.plugInPointer = reply;
    } else if (host_.FailsThisCall()) {
        event.result = kInjectedFailure;
        event.injected = true;
    } else {
        for (uint32_t i = 0; i < kMessageBytes; ++i) {
            reply[i] = 0;
        }
    }
    if (event.badPointer) {
        event.result = E_POINTER;
    }
    host_.Report(event);
    return event.result;
}

HRESULT SimulatedHostOs::WriteSMBusValue(uint8_t address, uint8_t reg, bool writeWord, uint32_t value) {
    HostEvent event = host_.Enter(HostCall::WriteSMBusValue);
    event.device = address;
    event.reg = reg;
    event.word = writeWord;
    event.value = value;
    if (host_.FailsThisCall()) {
        event.result = kInjectedFailure;
        event.injected = true;
    } else if (address == kSmcSmbusAddress) {
        host_.smc_.Write(reg, writeWord, value);
    } else {
        event.result = kNoDevice;
    }
    host_.Report(event);
    return event.result;
}

}  // namespace varnel::host

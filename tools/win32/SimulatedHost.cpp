/*
 * Plays the host for a plug-in and records what it asks for. GetInterface hands out the OS and
 * console objects by name; both work on the one SimulatedHost, sharing its clock, SMC registers
 * and reporting. Each call puts its arguments and outcome into a HostEvent and passes it to Report
 * before returning. Text, value and message pointers from the plug-in are probed first, and one
 * that fails is marked in the event and not followed.
 */
#include "SimulatedHost.h"

#include "GuardedMemory.h"
#include "SmcLed.h"
#include "Text.h"
#include "Win32Api.h"

namespace {

// The host's copy of the name or text of the call being reported; kept off the stack of the
// hosts' users, whose frames must stay below a page.
char g_text[kHostTextCopy + 1];

const HRESULT kNoDevice = static_cast<HRESULT>(0x80004005u);  // E_FAIL: nothing answered.

HostEvent Event(HostCall call) {
    HostEvent event = {};
    event.call = call;
    event.result = S_OK;
    return event;
}

}  // namespace

// A byte write replaces the whole register: after the word 0x0134, writing the byte 0x56 leaves
// 0x0056. The register counts as written even when the value is 0.
void SmcRegisters::Write(uint8_t reg, bool word, uint32_t value) {
    values_[reg] = static_cast<uint16_t>(word ? value & 0xFFFF : value & 0xFF);
    written_[reg] = true;
}

SimulatedHost::SimulatedHost(HostEventSink& sink, bool offerOs, bool offerConsole)
    : sink_(sink), offerOs_(offerOs), offerConsole_(offerConsole), os_(*this), console_(*this) {}

// Returns false for a null or unreadable pointer, but only the unreadable one sets badPointer. The
// event's text points to the shared g_text, so it must be used before the next call that copies
// text.
bool SimulatedHost::CopyText(const char* text, HostEvent* event) {
    event->plugInPointer = text;
    uint32_t length = 0;
    if (text == nullptr) {
        return false;
    }
    if (!MeasureGuardedText(text, kHostTextLimit, &length)) {
        event->badPointer = true;
        return false;
    }
    // A long text is cut in the copy, while textLength keeps the measured length, which itself
    // stops at kHostTextLimit.
    uint32_t copied = length < kHostTextCopy ? length : kHostTextCopy;
    for (uint32_t i = 0; i < copied; ++i) {
        g_text[i] = text[i];
    }
    g_text[copied] = '\0';
    event->text = g_text;
    event->textLength = length;
    return true;
}

void* SimulatedHost::GetInterface(const char* name) {
    HostEvent event = Event(HostCall::GetInterface);
    void* service = nullptr;
    // A name that fills the copy may have been cut, so it is not compared and gets null.
    if (CopyText(name, &event) && event.textLength < kHostTextCopy) {
        if (offerOs_ && TextEqual(event.text, kVarnelHostOsName)) {
            // The cast to the interface comes before the conversion to void*, so that the plug-in
            // can turn the pointer straight back into that interface.
            service = static_cast<IVarnelHostOs*>(&os_);
        } else if (offerConsole_ && TextEqual(event.text, kVarnelHostConsoleName)) {
            service = static_cast<IVarnelHostConsole*>(&console_);
        }
    }
    event.pointer = service;
    Report(event);
    return service;
}

HRESULT SimulatedHostConsole::Print(const char* text) {
    HostEvent event = Event(HostCall::Print);
    event.result = host_.CopyText(text, &event) ? S_OK : E_POINTER;
    host_.Report(event);
    return event.result;
}

uint32_t SimulatedHostOs::GetTickCount() {
    HostEvent event = Event(HostCall::GetTickCount);
    event.value = host_.clock_;
    host_.Report(event);
    return event.value;
}

void SimulatedHostOs::Sleep(uint32_t milliseconds) {
    host_.AdvanceClock(milliseconds);
    HostEvent event = Event(HostCall::Sleep);
    event.value = milliseconds;
    host_.Report(event);
}

void* SimulatedHostOs::AllocateMemory(uint32_t bytes) {
    HostEvent event = Event(HostCall::AllocateMemory);
    event.value = bytes;
    // The block is not zeroed. A failed allocation is reported and returned as null.
    event.pointer = HeapAlloc(GetProcessHeap(), 0, bytes);
    host_.Report(event);
    return const_cast<void*>(event.pointer);
}

void SimulatedHostOs::FreeMemory(void* block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
    // The event carries the address of a block already freed, good for matching it to its
    // allocation but not for reading. A null block is reported too.
    HostEvent event = Event(HostCall::FreeMemory);
    event.pointer = block;
    host_.Report(event);
}

uint32_t SimulatedHostOs::GetKernelVersion() {
    HostEvent event = Event(HostCall::GetKernelVersion);
    event.value = 0;  // The simulator stands for no particular kernel.
    host_.Report(event);
    return event.value;
}

HRESULT SimulatedHostOs::ReadSMBusValue(uint8_t address, uint8_t reg, bool readWord, uint32_t* value) {
    HostEvent event = Event(HostCall::ReadSMBusValue);
    event.device = address;
    event.reg = reg;
    event.word = readWord;
    event.plugInPointer = value;
    // The pointer is checked before the device, so a null value gives E_POINTER even for an
    // address where nothing answers.
    if (value == nullptr) {
        event.result = E_POINTER;
    } else if (!IsWritableMemory(value, sizeof(*value))) {
        event.badPointer = true;
        event.result = E_POINTER;
    } else if (address != kSmcSmbusAddress) {
        *value = 0;
        event.result = kNoDevice;
    } else {
        // A byte read returns the low half only: a register holding 0x0134 gives 0x34.
        event.value = host_.smc_.Read(reg) & (readWord ? 0xFFFFu : 0xFFu);
        *value = event.value;
    }
    host_.Report(event);
    return event.result;
}

HRESULT SimulatedHostOs::SendSMCMessage(const uint8_t* request, uint8_t* reply) {
    const uint32_t kMessageBytes = 16;
    HostEvent event = Event(HostCall::SendSMCMessage);
    event.result = E_NOTIMPL;  // SMC messages other than the LED registers are not emulated.
    // Either pointer may be null. The request is probed although its contents are not used, and if
    // it is bad the reply is left untouched; otherwise a writable reply is zeroed even though the
    // result is E_NOTIMPL.
    if (request != nullptr && !IsReadableMemory(request, kMessageBytes)) {
        event.badPointer = true;
        event.plugInPointer = request;
    } else if (reply != nullptr && !IsWritableMemory(reply, kMessageBytes)) {
        event.badPointer = true;
        event.plugInPointer = reply;
    } else if (reply != nullptr) {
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
    HostEvent event = Event(HostCall::WriteSMBusValue);
    event.device = address;
    event.reg = reg;
    event.word = writeWord;
    // The event keeps all 32 bits as passed, while the register stores only the byte or word: a
    // byte write of 0x1FF is reported as 0x1FF and stored as 0xFF.
    event.value = value;
    if (address == kSmcSmbusAddress) {
        host_.smc_.Write(reg, writeWord, value);
    } else {
        event.result = kNoDevice;
    }
    host_.Report(event);
    return event.result;
}

/*
 * Turns a host call event into its output line, and a bad pointer into the message that the run
 * fails with. FormatHostEvent chooses the layout by call and leaves the shared parts to helpers:
 * PlugInText for strings from the plug-in, DeviceAndRegister for SMBus addresses. The bad pointer
 * flag is looked at before the text or the pointer is described. Nothing is stored between calls,
 * so each line depends on its event alone.
 */
#include "EventFormat.h"

#include <string.h>

#include <optional>

#include "Format.h"
#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "SmcLed.h"
#include "SmcModel.h"

namespace varnel::host {

const char* HostCallName(HostCall call) {
    switch (call) {
        case HostCall::GetInterface: return "GetInterface";
        case HostCall::Print: return "Print";
        case HostCall::GetTickCount: return "GetTickCount";
        case HostCall::Sleep: return "Sleep";
        case HostCall::AllocateMemory: return "AllocateMemory";
        case HostCall::FreeMemory: return "FreeMemory";
        case HostCall::GetKernelVersion: return "GetKernelVersion";
        case HostCall::ReadSMBusValue: return "ReadSMBusValue";
        case HostCall::SendSMCMessage: return "SendSMCMessage";
        case HostCall::WriteSMBusValue: return "WriteSMBusValue";
    }
    // Reached only for a value outside the enumeration, as each listed call returns above.
    return "a host operation";
}

namespace {

// What the plug-in handed over, for the line and the failure message.
const char* BadPointerWhat(HostCall call) {
    // These words appear both in the event line and in the failure message, so a change here
    // alters both.
    switch (call) {
        case HostCall::GetInterface: return "name";
        case HostCall::Print: return "text";
        case HostCall::ReadSMBusValue: return "value pointer";
        case HostCall::SendSMCMessage: return "message buffer";
        default: return "pointer";
    }
}

// "device 0x20 (SMC), register 0x08 (LED states)": the numbers, and the names the console gives
// them where it has any (SMC registers only for the SMC).
std::string DeviceAndRegister(const HostEvent& event) {
    uint8_t device = static_cast<uint8_t>(event.device);
    std::string text = "device " + Hex(event.device, 2);
    if (const char* name = SmbusDeviceName(device)) {
        text += std::string(" (") + name + ")";
    }
    text += ", register " + Hex(event.reg, 2);
    const char* reg = device == kSmcSmbusAddress ? SmcRegisterName(static_cast<uint8_t>(event.reg)) : nullptr;
    if (reg != nullptr) {
        text += std::string(" (") + reg + ")";
    }
    return text;
}

// A name or text from the plug-in: null as null, a bad pointer as such, a long text cut.
std::string PlugInText(const HostEvent& event, uint32_t shown) {
    // Tested first, so that an unreadable pointer is shown by its address and its text is not
    // looked at.
    if (event.badPointer) {
        return std::string("unreadable ") + BadPointerWhat(event.call) + " at " + Pointer(event.plugInPointer);
    }
    if (event.text == nullptr) {
        return "null";
    }
    if (event.textLength <= shown) {
        return Quoted(event.text);
    }
    // Cut at a character boundary, so that the shown part stays valid UTF-8.
    uint32_t cut = shown;
    // text[cut] is the first byte left out. If it is a UTF-8 continuation byte (10xxxxxx), the cut
    // would split a character, so it moves back to that character's lead byte. With shown at 96
    // and a two-byte character at 95 and 96, cut becomes 95 and the whole character is dropped.
    while (cut > 0 && (static_cast<unsigned char>(event.text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    // The count gives the bytes really shown, which can be a few less than the limit. A length
    // that has reached kHostTextLimit is worded as a lower bound.
    return Quoted(std::string_view(event.text, cut)) + "... (cut to " + std::to_string(cut) + " of " +
           (event.textLength >= kHostTextLimit ? "at least " : "") + std::to_string(event.textLength) + " bytes)";
}

}  // namespace

std::string BadPointerMessage(const HostEvent& event, const std::string& operation) {
    return std::string("the plug-in handed the host's ") + HostCallName(event.call) + " an unreadable " +
           BadPointerWhat(event.call) + " (" + Pointer(event.plugInPointer) + ") in " + operation;
}

std::string FormatHostEvent(const HostEvent& event) {
    std::string line;
    switch (event.call) {
        case HostCall::GetInterface:
            line = "GetInterface(" + PlugInText(event, kHostTextCopy) + ") -> ";
            // A non-null pointer means that a service was found, and strcmp then needs a readable
            // name. Every name other than the OS service's is shown as the console service, so a
            // third service would need its own branch here.
            line += event.pointer == nullptr                     ? "null (no such service)"
                    : strcmp(event.text, kVarnelHostOsName) == 0 ? kVarnelHostOsName
                                                                 : kVarnelHostConsoleName;
            break;
        case HostCall::Print:
            line = "Print(" + PlugInText(event, kPrintShownBytes) + ")";
            // Success is left unsaid, which keeps the usual Print line down to its text.
            if (event.result != S_OK) {
                line += " -> " + ResultText(event.result);
            }
            break;
        case HostCall::GetTickCount: line = "GetTickCount() -> " + std::to_string(event.value); break;
        case HostCall::Sleep: line = "Sleep(" + std::to_string(event.value) + ")"; break;
        case HostCall::AllocateMemory:
            // The address is not shown, so the line does not vary with where the memory lies.
            line = "AllocateMemory(" + std::to_string(event.value) + ") -> " +
                   (event.pointer != nullptr ? "a block" : "null");
            break;
        case HostCall::FreeMemory: line = event.pointer != nullptr ? "FreeMemory(a block)" : "FreeMemory(null)"; break;
        case HostCall::GetKernelVersion: line = "GetKernelVersion() -> " + std::to_string(event.value); break;
        case HostCall::ReadSMBusValue:
            line = "ReadSMBusValue(" + DeviceAndRegister(event) + (event.word ? ", word" : ", byte");
            // A bad pointer is not null either, so it has to be told apart before the null test. A
            // good pointer adds nothing to the line.
            if (event.badPointer) {
                line += ", unreadable value pointer at " + Pointer(event.plugInPointer);
            } else if (event.plugInPointer == nullptr) {
                line += ", null";
            }
            line += ") -> ";
            // A value is shown only when the read succeeded, with four hex digits for a word and
            // two for a byte.
            if (event.result == S_OK) {
                line += Hex(event.value, event.word ? 4 : 2) + ", ";
            }
            line += ResultText(event.result);
            break;
        case HostCall::SendSMCMessage:
            line = "SendSMCMessage(";
            if (event.badPointer) {
                line += "unreadable message buffer at " + Pointer(event.plugInPointer);
            } else {
                // The request and the reply are described separately: a call with a request but no
                // reply buffer reads "SendSMCMessage(request, null)".
                line += event.plugInPointer == nullptr ? "null" : "request";
                line += event.plugInReply == nullptr ? ", null" : ", reply";
            }
            line += ") -> " + ResultText(event.result);
            // The note is for results that nothing else on the line explains. An unreadable
            // buffer, a failure made on purpose and E_POINTER each have their own cause.
            if (!event.badPointer && !event.injected && event.result != E_POINTER) {
                line += ", not emulated";
            }
            break;
        case HostCall::WriteSMBusValue:
            // The value is an input here, so it is shown whatever the result, unlike that of a
            // read.
            line = "WriteSMBusValue(" + DeviceAndRegister(event) + (event.word ? ", word " : ", byte ") +
                   Hex(event.value, event.word ? 4 : 2) + ") -> " + ResultText(event.result);
            if (event.device == kSmcSmbusAddress) {
                // A write to the SMC gets a note only if the model knows an effect for this
                // register and value. The returned text has to read on after "on a console this".
                if (std::optional<std::string> consequence =
                        SmcWriteConsequence(static_cast<uint8_t>(event.reg), event.value)) {
                    line += "; on a console this " + *consequence;
                }
            } else {
                // A device that has a name exists on the console but is not modelled for writes;
                // one without a name is reported as absent.
                line += SmbusDeviceName(static_cast<uint8_t>(event.device)) != nullptr ? ", not emulated"
                                                                                       : ", no such device";
            }
            break;
    }
    // Added after the switch, so the mark can follow any call and stands last on the line.
    if (event.injected) {
        line += " (failed by the host on purpose)";
    }
    return line;
}

}  // namespace varnel::host

#include "HostCallAudit.h"

#include "Format.h"
#include "SmcLed.h"
#include "SmcModel.h"

namespace varnel::host {

namespace {

// A name or text argument: readable (a bad pointer ends the run anyway), not null, terminated
// within the limit.
AuditFinding AuditText(const HostEvent& event, const std::string& operation, const std::string& what) {
    if (event.badPointer) {
        return {AuditLevel::Failure,
                operation + " was handed an unreadable " + what + " at " + Pointer(event.plugInPointer)};
    }
    if (event.text == nullptr) {
        return {AuditLevel::Failure, operation + " was handed a null " + what};
    }
    if (event.textLength > kAuditTextLimit) {
        return {AuditLevel::Failure, operation + " was handed a " + what + " with no NUL within 64 KiB"};
    }
    return {AuditLevel::None, ""};
}

// An SMBus access: a device the console has and, on the SMC, a register it documents; a write that
// would change the console itself is a warning.
AuditFinding AuditSmbus(const HostEvent& event, const std::string& operation, bool write) {
    uint8_t device = static_cast<uint8_t>(event.device);
    uint8_t reg = static_cast<uint8_t>(event.reg);
    if (!write && event.plugInPointer == nullptr) {
        return {AuditLevel::Failure, operation + " was handed a null value pointer"};
    }
    if (SmbusDeviceName(device) == nullptr) {
        return {AuditLevel::Failure,
                operation + " to SMBus device " + Hex(event.device, 2) + ", which the console does not have"};
    }
    if (device != kSmcSmbusAddress) {
        return {AuditLevel::None, ""};
    }
    const char* name = SmcRegisterName(reg);
    if (name == nullptr) {
        return {AuditLevel::Failure,
                operation + " to SMC register " + Hex(event.reg, 2) + ", which the SMC does not document"};
    }
    if (!write) {
        return {AuditLevel::None, ""};
    }
    if (std::optional<std::string> consequence = SmcWriteConsequence(reg, event.value)) {
        return {AuditLevel::Warning, operation + " of " + Hex(event.value, 2) + " to SMC register " +
                                         Hex(event.reg, 2) + " (" + name + ") " + *consequence};
    }
    return {AuditLevel::None, ""};
}

// An SMC message: both buffers given (an unusable one ends the run anyway).
AuditFinding AuditSmcMessage(const HostEvent& event) {
    if (event.plugInPointer == nullptr || event.plugInReply == nullptr) {
        return {AuditLevel::Failure, std::string("SendSMCMessage was handed a null ") +
                                         (event.plugInPointer == nullptr ? "request" : "reply buffer")};
    }
    return {AuditLevel::None, ""};
}

}  // namespace

AuditFinding AuditHostCall(const HostEvent& event) {
    switch (event.call) {
        case HostCall::GetInterface: return AuditText(event, "GetInterface", "name");
        case HostCall::Print: return AuditText(event, "Print", "text");
        case HostCall::ReadSMBusValue: return AuditSmbus(event, "ReadSMBusValue", false);
        case HostCall::WriteSMBusValue: return AuditSmbus(event, "WriteSMBusValue", true);
        case HostCall::SendSMCMessage: return AuditSmcMessage(event);
        default: break;
    }
    return {AuditLevel::None, ""};
}

}  // namespace varnel::host

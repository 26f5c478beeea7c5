#include "HostCallAudit.h"

#include "SmcLed.h"
#include "SmcModel.h"
#include "Text.h"

namespace {

AuditFinding Finding(AuditLevel level, const LineBuffer& reason) {
    AuditFinding finding = {level, {}};
    TextCopy(finding.reason, sizeof(finding.reason), reason.Data());
    return finding;
}

// A name or text argument: readable (a bad pointer ends the run anyway), not null, terminated
// within the limit.
AuditFinding AuditText(const HostEvent& event, const char* operation, const char* what) {
    LineBuffer reason;
    if (event.badPointer) {
        reason.Text(operation).Text(" was handed an unreadable ").Text(what).Text(" at ").Pointer(event.plugInPointer);
    } else if (event.text == nullptr) {
        reason.Text(operation).Text(" was handed a null ").Text(what);
    } else if (event.textLength > kAuditTextLimit) {
        reason.Text(operation).Text(" was handed a ").Text(what).Text(" with no NUL within 64 KiB");
    } else {
        return AuditFinding{AuditLevel::None, {}};
    }
    return Finding(AuditLevel::Failure, reason);
}

// An SMBus access: a device the console has and, on the SMC, a register it documents; a write that
// would change the console itself is a warning.
AuditFinding AuditSmbus(const HostEvent& event, const char* operation, bool write) {
    uint8_t device = static_cast<uint8_t>(event.device);
    uint8_t reg = static_cast<uint8_t>(event.reg);
    LineBuffer reason;
    if (SmbusDeviceName(device) == nullptr) {
        reason.Text(operation).Text(" to SMBus device ").Hex(event.device, 2).Text(", which the console does not have");
        return Finding(AuditLevel::Failure, reason);
    }
    if (device != kSmcSmbusAddress) {
        return AuditFinding{AuditLevel::None, {}};
    }
    const char* name = SmcRegisterName(reg);
    if (name == nullptr) {
        reason.Text(operation).Text(" to SMC register ").Hex(event.reg, 2).Text(", which the SMC does not document");
        return Finding(AuditLevel::Failure, reason);
    }
    if (!write && event.plugInPointer == nullptr && !event.badPointer) {
        reason.Text(operation).Text(" was handed a null value pointer");
        return Finding(AuditLevel::Failure, reason);
    }
    char consequence[kSmcConsequenceCapacity];
    if (write && SmcWriteConsequence(reg, event.value, consequence, sizeof(consequence))) {
        reason.Text(operation).Text(" of ").Hex(event.value, 2).Text(" to SMC register ").Hex(event.reg, 2);
        reason.Text(" (").Text(name).Text(") ").Text(consequence);
        return Finding(AuditLevel::Warning, reason);
    }
    return AuditFinding{AuditLevel::None, {}};
}

}  // namespace

AuditFinding AuditHostCall(const HostEvent& event) {
    switch (event.call) {
    case HostCall::GetInterface: return AuditText(event, "GetInterface", "name");
    case HostCall::Print: return AuditText(event, "Print", "text");
    case HostCall::ReadSMBusValue: return AuditSmbus(event, "ReadSMBusValue", false);
    case HostCall::WriteSMBusValue: return AuditSmbus(event, "WriteSMBusValue", true);
    default: break;
    }
    return AuditFinding{AuditLevel::None, {}};
}

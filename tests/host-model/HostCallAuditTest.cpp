// What the conformance check's audit makes of host calls: a table of calls a plug-in might make.
#include <gtest/gtest.h>

#include <string>

#include "HostCallAudit.h"

namespace {

using namespace varnel::host;

// Judges single host calls through AuditHostCall, which takes a HostEvent and returns a level with
// a reason. Text, Smbus and SmcMessage build the events, and further helpers spoil one pointer in
// an otherwise ordinary event. The table pairs each event with the level and a part of the reason
// it must give. No host runs here, so the events carry all that the audit learns about a call.
HostEvent Text(HostCall call, const char* text, uint32_t length) {
    HostEvent event = {};
    event.call = call;
    event.text = text;
    event.textLength = length;
    event.plugInPointer = text;
    return event;
}

HostEvent Smbus(HostCall call, uint32_t device, uint32_t reg, uint32_t value) {
    // The event keeps this address after the function has returned, so the target is static. It
    // only has to be a pointer that is not null.
    static uint32_t target = 0;
    HostEvent event = {};
    event.call = call;
    event.device = device;
    event.reg = reg;
    event.value = value;
    // Only a read hands over a place for the result; a write carries its value in the event and
    // must pass with a null pointer here.
    event.plugInPointer = call == HostCall::ReadSMBusValue ? &target : nullptr;
    return event;
}

struct AuditCase {
    const char* what;
    HostEvent event;
    AuditLevel level;
    const char* reason;  // A part of the reason; empty: the reason must be empty.
};

// Lets a failing test print the row's description in place of the raw contents of the struct.
void PrintTo(const AuditCase& c, std::ostream* out) { *out << c.what; }

class Audit : public testing::TestWithParam<AuditCase> {};

TEST_P(Audit, JudgesTheCall) {
    AuditFinding finding = AuditHostCall(GetParam().event);
    EXPECT_EQ(finding.level, GetParam().level);
    // The empty reason needs its own branch: a search for an empty text succeeds in any string, so
    // an unexpected reason would slip through.
    if (*GetParam().reason == '\0') {
        EXPECT_EQ(finding.reason, "");
    } else {
        EXPECT_NE(finding.reason.find(GetParam().reason), std::string::npos) << finding.reason;
    }
}

HostEvent Unreadable() {
    // The text and its length stay empty, as for a null name. The flag and the address set below
    // are what mark the pointer as unreadable instead of null.
    HostEvent event = Text(HostCall::Print, nullptr, 0);
    event.badPointer = true;
    // The address is never read, only shown in the reason, padded to eight digits as 0x00000010.
    event.plugInPointer = reinterpret_cast<const void*>(0x10);
    return event;
}

HostEvent NullValuePointer() {
    // Device 0x20 and register 0x09 pass in the table's temperature read, so the null pointer is
    // the only thing left to object to.
    HostEvent event = Smbus(HostCall::ReadSMBusValue, 0x20, 0x09, 0);
    event.plugInPointer = nullptr;
    return event;
}

HostEvent SmcMessage(const void* request, const void* reply) {
    HostEvent event = {};
    event.call = HostCall::SendSMCMessage;
    event.plugInPointer = request;
    event.plugInReply = reply;
    return event;
}

// The two long texts share the pointer to "x", so the length in the event decides: 65535 bytes and
// a NUL just fill 64 KiB, while 65536 leave no room for one. Direction matters as well, since
// writing 0x80 to register 0x02 is a warning but reading that register is not. Where both SMC
// buffers are null, the request is the one named.
INSTANTIATE_TEST_SUITE_P(
    HostCalls, Audit,
    testing::Values(
        AuditCase{"a service name", Text(HostCall::GetInterface, "IVarnelHostOs", 13), AuditLevel::None, ""},
        AuditCase{"a null name", Text(HostCall::GetInterface, nullptr, 0), AuditLevel::Failure,
                  "GetInterface was handed a null name"},
        AuditCase{"a text of 64 KiB less its NUL", Text(HostCall::Print, "x", 65535), AuditLevel::None, ""},
        AuditCase{"a text with no NUL within 64 KiB", Text(HostCall::Print, "x", 65536), AuditLevel::Failure,
                  "no NUL within 64 KiB"},
        AuditCase{"an unreadable text", Unreadable(), AuditLevel::Failure, "unreadable text at 0x00000010"},
        AuditCase{"the LED states", Smbus(HostCall::WriteSMBusValue, 0x20, 0x08, 0x0F), AuditLevel::None, ""},
        AuditCase{"the LED mode", Smbus(HostCall::WriteSMBusValue, 0x20, 0x07, 1), AuditLevel::None, ""},
        AuditCase{"a temperature read", Smbus(HostCall::ReadSMBusValue, 0x20, 0x09, 0), AuditLevel::None, ""},
        AuditCase{"a read into null", NullValuePointer(), AuditLevel::Failure, "null value pointer"},
        AuditCase{"the EEPROM", Smbus(HostCall::ReadSMBusValue, 0xA8, 0x10, 0), AuditLevel::None, ""},
        AuditCase{"an EEPROM read into null",
                  [] {
                      // The same read with a valid pointer passes in the row above, so the null
                      // pointer check covers the EEPROM as well as the SMC.
                      HostEvent event = Smbus(HostCall::ReadSMBusValue, 0xA8, 0x10, 0);
                      event.plugInPointer = nullptr;
                      return event;
                  }(),
                  AuditLevel::Failure, "ReadSMBusValue was handed a null value pointer"},
        AuditCase{"a read into null from no device",
                  [] {
                      // Two things are wrong here, as device 0x15 does not exist either. The
                      // reason must name the null pointer, so that check has to win over the one
                      // for the device.
                      HostEvent event = Smbus(HostCall::ReadSMBusValue, 0x15, 0x01, 0);
                      event.plugInPointer = nullptr;
                      return event;
                  }(),
                  AuditLevel::Failure, "null value pointer"},
        AuditCase{"an SMC message", SmcMessage("request", "reply"), AuditLevel::None, ""},
        AuditCase{"an SMC message without either buffer", SmcMessage(nullptr, nullptr), AuditLevel::Failure,
                  "SendSMCMessage was handed a null request"},
        AuditCase{"an SMC message without a reply buffer", SmcMessage("request", nullptr), AuditLevel::Failure,
                  "SendSMCMessage was handed a null reply buffer"},
        AuditCase{"no such device", Smbus(HostCall::WriteSMBusValue, 0x15, 0x01, 0), AuditLevel::Failure,
                  "SMBus device 0x15, which the console does not have"},
        AuditCase{"an undocumented SMC register", Smbus(HostCall::WriteSMBusValue, 0x20, 0x55, 0), AuditLevel::Failure,
                  "SMC register 0x55, which the SMC does not document"},
        AuditCase{"powering off", Smbus(HostCall::WriteSMBusValue, 0x20, 0x02, 0x80), AuditLevel::Warning,
                  "(power) would power the console off"},
        AuditCase{"ejecting the tray", Smbus(HostCall::WriteSMBusValue, 0x20, 0x0C, 0), AuditLevel::Warning,
                  "would eject the tray"},
        AuditCase{"reading the power register", Smbus(HostCall::ReadSMBusValue, 0x20, 0x02, 0x80), AuditLevel::None,
                  ""},
        AuditCase{
            "a call without arguments",
            HostEvent{HostCall::GetTickCount, nullptr, 0, false, nullptr, 0, 0, false, 0, nullptr, 0, nullptr, false},
            AuditLevel::None, ""}));

}  // namespace

/*
 * Puts SMBus traffic into words: it names device addresses and SMC registers, and tells what a
 * write to certain registers would do to the console. The names come from two constant tables
 * through one linear search, while the consequence is picked by register and value and copied into
 * the caller's buffer. Nothing here touches a device or keeps state between calls. An unknown
 * number gives null, and a write without a listed effect gives false with the buffer left alone.
 */
#include "SmcModel.h"

#include "SmcLed.h"
#include "SmcRegisters.h"
#include "Text.h"

namespace {

struct Named {
    uint8_t number;
    const char* name;
};

const Named kDevices[] = {
    {kSmcSmbusAddress, "SMC"},
    {kSmbusTemperatureMonitorAddress, "temperature monitor"},
    {kSmbusEepromAddress, "EEPROM"},
    {kSmbusConexantEncoderAddress, "video encoder (Conexant)"},
    {kSmbusFocusEncoderAddress, "video encoder (Focus)"},
    {kSmbusXcaliburEncoderAddress, "video encoder (Xcalibur)"},
};

const Named kRegisters[] = {
    {kSmcVersionRegister, "version"},
    {kSmcPowerRegister, "power"},
    {kSmcTrayStateRegister, "tray state"},
    {kSmcAvPackRegister, "A/V pack"},
    {kSmcFanModeRegister, "fan mode"},
    {kSmcFanSpeedRegister, "fan speed"},
    {kSmcLedModeRegister, "LED mode"},
    {kSmcLedStatesRegister, "LED states"},
    {kSmcCpuTemperatureRegister, "CPU temperature"},
    {kSmcBoardTemperatureRegister, "board temperature"},
    {kSmcTrayEjectRegister, "tray eject"},
    {kSmcScratchRegister, "scratch"},
    {kSmcFanSpeedReadingRegister, "fan speed reading"},
    {kSmcInterruptReasonRegister, "interrupt reason"},
    {kSmcResetOnEjectRegister, "reset on eject"},
    {kSmcInterruptEnableRegister, "interrupt enable"},
    {kSmcChallengeResponse1Register, "challenge response 1"},
    {kSmcChallengeResponse2Register, "challenge response 2"},
};

// N is taken from the array itself, so a new row needs no count elsewhere. The first matching row
// wins. The names are string literals, so callers may keep the pointer and must not free it.
template <unsigned N>
const char* Find(const Named (&table)[N], uint8_t number) {
    for (const Named& entry : table) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return nullptr;
}

// The text into the caller's buffer, cut to fit; nothing is written without room for the NUL.
bool Say(char* out, uint32_t capacity, const char* text) {
    // TextCopy stores its NUL even at capacity 0, so that case must not reach it. The true
    // returned below means that the write has a consequence, not that the text fitted.
    if (capacity > 0) {
        TextCopy(out, capacity, text);
    }
    return true;
}

}  // namespace

const char* SmbusDeviceName(uint8_t address) {
    // The lowest bit of an 8-bit SMBus address tells a read from a write, so it is cleared first:
    // 0x21 is looked up as 0x20. A table address must therefore be even to be found.
    return Find(kDevices, static_cast<uint8_t>(address & ~1u));
}

const char* SmcRegisterName(uint8_t reg) {
    return Find(kRegisters, reg);
}

bool SmcWriteConsequence(uint8_t reg, uint32_t value, char* out, uint32_t capacity) {
    switch (reg) {
    case kSmcPowerRegister:
        switch (value) {
        case kSmcPowerReset: return Say(out, capacity, "would reset the console");
        case kSmcPowerCycle: return Say(out, capacity, "would power the console off and on again");
        case kSmcPowerOff: return Say(out, capacity, "would power the console off");
        }
        return false;
    case kSmcTrayEjectRegister:
        switch (value) {
        case kSmcTrayEject: return Say(out, capacity, "would eject the tray");
        case kSmcTrayLoad: return Say(out, capacity, "would close the tray");
        }
        return false;
    case kSmcFanModeRegister:
        switch (value) {
        case kSmcFanModeAutomatic:
            return Say(out, capacity, "would give the fan back to the SMC's automatic control");
        case kSmcFanModeCustom:
            return Say(out, capacity, "would set the fan to manual control (speed from register 0x06)");
        }
        return false;
    case kSmcFanSpeedRegister: {
        if (value > kSmcFanSpeedMaximum) {
            LineBuffer text;
            text.Text("would set the fan speed to ").Decimal(value).Text(", beyond the SMC's 0 to 50 (0 to 100 %)");
            return Say(out, capacity, text.Data());
        }
        LineBuffer text;
        // By the scale in the message above, a value of 25 reads as 50 %. Say copies the text out
        // before this local buffer goes away.
        text.Text("would set the fan speed to ").Decimal(value * kSmcFanSpeedPercentPerStep).Text(" %");
        return Say(out, capacity, text.Data());
    }
    case kSmcResetOnEjectRegister:
        switch (value) {
        case kSmcResetOnEjectEnable:
            return Say(out, capacity, "would make opening the tray reset the console");
        case kSmcResetOnEjectDisable:
            return Say(out, capacity, "would stop opening the tray from resetting the console");
        }
        return false;
    }
    return false;
}

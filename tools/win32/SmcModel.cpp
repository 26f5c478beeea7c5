#include "SmcModel.h"

#include "SmcLed.h"
#include "SmcRegisters.h"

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

template <unsigned N>
const char* Find(const Named (&table)[N], uint8_t number) {
    for (const Named& entry : table) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return nullptr;
}

// Text cut to the capacity, always terminated while there is room for the NUL.
class Writer {
public:
    Writer(char* out, uint32_t capacity) : out_(out), capacity_(capacity) { Terminate(); }

    Writer& Text(const char* text) {
        while (*text != '\0') {
            Char(*text++);
        }
        return *this;
    }

    Writer& Decimal(uint32_t value) {
        char digits[10];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            Char(digits[--count]);
        }
        return *this;
    }

private:
    void Char(char c) {
        if (length_ + 1 < capacity_) {
            out_[length_++] = c;
            Terminate();
        }
    }
    void Terminate() {
        if (capacity_ > 0) {
            out_[length_] = '\0';
        }
    }

    char* out_;
    uint32_t capacity_;
    uint32_t length_ = 0;
};

bool Say(char* out, uint32_t capacity, const char* text) {
    Writer(out, capacity).Text(text);
    return true;
}

}  // namespace

const char* SmbusDeviceName(uint8_t address) {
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
    case kSmcFanSpeedRegister:
        if (value > kSmcFanSpeedMaximum) {
            Writer(out, capacity).Text("would set the fan speed to ").Decimal(value)
                .Text(", beyond the SMC's 0 to 50 (0 to 100 %)");
            return true;
        }
        Writer(out, capacity).Text("would set the fan speed to ")
            .Decimal(value * kSmcFanSpeedPercentPerStep).Text(" %");
        return true;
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

#include "SmcModel.h"

#include "SmcLed.h"
#include "SmcRegisters.h"

namespace varnel::host {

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

}  // namespace

const char* SmbusDeviceName(uint8_t address) { return Find(kDevices, static_cast<uint8_t>(address & ~1u)); }

const char* SmcRegisterName(uint8_t reg) { return Find(kRegisters, reg); }

std::optional<std::string> SmcWriteConsequence(uint8_t reg, uint32_t value) {
    switch (reg) {
        case kSmcPowerRegister:
            switch (value) {
                case kSmcPowerReset: return "would reset the console";
                case kSmcPowerCycle: return "would power the console off and on again";
                case kSmcPowerOff: return "would power the console off";
            }
            return std::nullopt;
        case kSmcTrayEjectRegister:
            switch (value) {
                case kSmcTrayEject: return "would eject the tray";
                case kSmcTrayLoad: return "would close the tray";
            }
            return std::nullopt;
        case kSmcFanModeRegister:
            switch (value) {
                case kSmcFanModeAutomatic: return "would give the fan back to the SMC's automatic control";
                case kSmcFanModeCustom: return "would set the fan to manual control (speed from register 0x06)";
            }
            return std::nullopt;
        case kSmcFanSpeedRegister: {
            if (value > kSmcFanSpeedMaximum) {
                return "would set the fan speed to " + std::to_string(value) +
                       ", beyond the SMC's 0 to 50 (0 to 100 %)";
            }
            return "would set the fan speed to " + std::to_string(value * kSmcFanSpeedPercentPerStep) + " %";
        }
        case kSmcResetOnEjectRegister:
            switch (value) {
                case kSmcResetOnEjectEnable: return "would make opening the tray reset the console";
                case kSmcResetOnEjectDisable: return "would stop opening the tray from resetting the console";
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace varnel::host

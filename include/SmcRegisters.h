// The Xbox's SMBus: the addresses of its devices, and the registers of its System Management
// Controller (SMC, a PIC microcontroller) with their meaningful values, as the console's hardware
// is publicly documented. A plug-in reaches them only through IVarnelHostOs::WriteSMBusValue and
// ReadSMBusValue; a host that emulates the console uses the same numbers to name what it is given.
//
// Addresses are in the 8-bit form that the host's SMBus operations take: the device's 7-bit
// address shifted left by one, the read/write bit (bit 0) clear. The SMC's own address and its LED
// registers are in SmcLed.h. Registers are bytes; values are uint32_t, as the operations take them.
#ifndef VARNEL_SMC_REGISTERS_H
#define VARNEL_SMC_REGISTERS_H

#include <stdint.h>

#include "SmcLed.h"

// The other devices on the console's SMBus (the SMC itself is kSmcSmbusAddress, 0x20).
const uint8_t kSmbusTemperatureMonitorAddress = 0x98;  // ADM1032: CPU and board temperature.
const uint8_t kSmbusEepromAddress = 0xA8;  // EEPROM: serial number, keys, settings.
const uint8_t kSmbusConexantEncoderAddress = 0x8A;  // Conexant CX25871 video encoder.
const uint8_t kSmbusFocusEncoderAddress = 0xD4;  // Focus FS454 video encoder.
const uint8_t kSmbusXcaliburEncoderAddress = 0xE0;  // Xcalibur video encoder (last boards).

// SMC registers that software writes, and the values that mean something to them.
const uint8_t kSmcVersionRegister = 0x01;  // Reads spell the version; 0 restarts it.
const uint8_t kSmcPowerRegister = 0x02;  // Power control, acted on at once.
const uint32_t kSmcPowerReset = 0x01;  // Power value: reset the console.
const uint32_t kSmcPowerCycle = 0x40;  // Power value: power off, then on again.
const uint32_t kSmcPowerOff = 0x80;  // Power value: power the console off.
const uint8_t kSmcFanModeRegister = 0x05;  // Who sets the fan speed.
const uint32_t kSmcFanModeAutomatic = 0;  // Fan mode value: the SMC, by temperature.
const uint32_t kSmcFanModeCustom = 1;  // Fan mode value: the fan speed register.
const uint8_t kSmcFanSpeedRegister = 0x06;  // Fan speed in custom mode, 0 to 50.
const uint32_t kSmcFanSpeedMaximum = 50;  // Fan speed value of full speed.
const uint32_t kSmcFanSpeedPercentPerStep = 2;  // Each fan speed step: 2 % of full speed.
const uint8_t kSmcTrayEjectRegister = 0x0C;  // Moves the disc tray.
const uint32_t kSmcTrayEject = 0;  // Tray value: open the tray.
const uint32_t kSmcTrayLoad = 1;  // Tray value: close the tray.
const uint8_t kSmcScratchRegister = 0x0E;  // Kernel's flags, kept across a reboot.
const uint32_t kSmcScratchTrayEjectPending = 0x01;  // Scratch bit: open the tray after shutdown.
const uint32_t kSmcScratchFatalError = 0x02;  // Scratch bit: next boot shows the error.
const uint32_t kSmcScratchShortAnimation = 0x04;  // Scratch bit: next boot, short animation.
const uint32_t kSmcScratchDashboardBoot = 0x08;  // Scratch bit: next boot starts the dashboard.
const uint8_t kSmcResetOnEjectRegister = 0x19;  // Whether opening the tray resets the console.
const uint32_t kSmcResetOnEjectEnable = 0;  // Reset-on-eject value: opening resets.
const uint32_t kSmcResetOnEjectDisable = 1;  // Reset-on-eject value: opening does not.
const uint8_t kSmcInterruptEnableRegister = 0x1A;  // 1 enables the SMC's interrupt, for good.
const uint8_t kSmcChallengeResponse1Register = 0x20;  // Boot code's first challenge answer.
const uint8_t kSmcChallengeResponse2Register = 0x21;  // Boot code's second challenge answer.

// SMC registers that software reads.
const uint8_t kSmcTrayStateRegister = 0x03;  // Tray open, closed, moving; disc in or not.
const uint8_t kSmcAvPackRegister = 0x04;  // Which A/V cable is plugged in.
const uint8_t kSmcCpuTemperatureRegister = 0x09;  // CPU temperature, degrees Celsius.
const uint8_t kSmcBoardTemperatureRegister = 0x0A;  // Board temperature, degrees Celsius.
const uint8_t kSmcFanSpeedReadingRegister = 0x10;  // Fan speed the SMC drives, 0 to 50.
const uint8_t kSmcInterruptReasonRegister = 0x11;  // Why the SMC raised its interrupt.

#endif  // VARNEL_SMC_REGISTERS_H

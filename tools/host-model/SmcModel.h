// What the console's SMBus devices and SMC registers are, and what a write to the SMC would do to
// a real console, in words. The host simulator calls these to name the devices and registers in its
// event lines and to say what a plug-in's write would have done; the simulated host itself only
// stores the values. Pure functions without state or system calls, built into the simulator and
// natively for the unit tests. The numbers come from SmcLed.h and SmcRegisters.h.
#ifndef VARNEL_HOST_MODEL_SMC_MODEL_H
#define VARNEL_HOST_MODEL_SMC_MODEL_H

#include <stdint.h>

#include <optional>
#include <string>

namespace varnel::host {

// The name of the SMBus device at an 8-bit address, such as "SMC" for 0x20 or "EEPROM" for 0xA8,
// or null for an address where the console has no device. Bit 0, the read/write bit of the
// address byte, is ignored, so 0x21 names the SMC too. The text is static.
const char* SmbusDeviceName(uint8_t address);

// The name of an SMC register, such as "power" for 0x02, "LED mode" for 0x07 or "LED states" for
// 0x08, or null for a register the SMC does not document. Registers that are only read ("CPU
// temperature") are named too. The text is static.
const char* SmcRegisterName(uint8_t reg);

// What writing value to SMC register reg would do to the console itself, if it changes it: power
// it off, reset or power-cycle it, move the tray, take the fan from the SMC or set its speed,
// change whether opening the tray resets the console. The words read e.g. "would power the
// console off" or "would set the fan speed to 40 %". Nothing for a write that only changes the
// LED or the scratch flags, for a register with no such effect, and for a value the register
// gives no documented meaning.
std::optional<std::string> SmcWriteConsequence(uint8_t reg, uint32_t value);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_SMC_MODEL_H

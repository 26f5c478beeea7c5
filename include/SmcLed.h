// The LED of the Xbox's System Management Controller (SMC), as seen over the SMBus.
//
// The SMC shows either its own automatic colour or four phases that software sets. A plug-in sets
// them with two writes through IVarnelHostOs::WriteSMBusValue: first the states register, then the
// mode register with kSmcLedModeCustom. A host that emulates the SMC decodes the same registers.
//
// The states byte holds one red and one green element per phase, phase 0 in the highest bit of
// each half: red of phase i is bit 7 - i, green of phase i is bit 3 - i (both lit: orange). So 0xC0
// is "red red off off" (slow red flashing) and 0xA0 "red off red off" (fast red flashing). The SMC
// steps through the four phases by itself, over and over, about 185 ms each.
#ifndef VARNEL_SMC_LED_H
#define VARNEL_SMC_LED_H

#include <stdint.h>

const uint8_t kSmcSmbusAddress = 0x20;  // The SMC's address on the SMBus (8-bit form).
const uint8_t kSmcLedStatesRegister = 0x08;  // LED states: red of phase i bit 7-i, green bit 3-i.
const uint8_t kSmcLedModeRegister = 0x07;  // LED mode: which colour source the SMC shows.
const uint32_t kSmcLedModeAutomatic = 0;  // Mode value: the SMC shows its own automatic colour.
const uint32_t kSmcLedModeCustom = 1;  // Mode value: the SMC shows the states register.
const unsigned kSmcLedPhaseCount = 4;  // Phases that the SMC cycles through.
const unsigned kSmcLedRedPhase0Bit = 7;  // States bit of red in phase 0; phase i: this - i.
const unsigned kSmcLedGreenPhase0Bit = 3;  // States bit of green in phase 0; phase i: this - i.
const unsigned kSmcLedPhaseMilliseconds = 185;  // How long the SMC shows each phase (about).
const unsigned kSmcLedCycleMilliseconds = kSmcLedPhaseMilliseconds * kSmcLedPhaseCount;  // 740.

#endif  // VARNEL_SMC_LED_H

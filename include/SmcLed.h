// The LED of the Xbox's System Management Controller (SMC), as seen over the SMBus.
//
// The SMC shows either its own automatic colour or four phases that software sets. A plug-in sets
// them with two writes through IVarnelHostOs::WriteSMBusValue: first the states register, then the
// mode register with kSmcLedModeCustom. A host that emulates the SMC decodes the same registers.
#ifndef VARNEL_SMC_LED_H
#define VARNEL_SMC_LED_H

#include <stdint.h>

const uint8_t kSmcSmbusAddress = 0x20;       // The SMC's address on the SMBus.
const uint8_t kSmcLedStatesRegister = 0x08;  // LED states: bit i green, bit i+4 red, for phase i.
const uint8_t kSmcLedModeRegister = 0x07;    // LED mode: which colour source the SMC shows.
const uint32_t kSmcLedModeAutomatic = 0;     // Mode value: the SMC shows its own automatic colour.
const uint32_t kSmcLedModeCustom = 1;        // Mode value: the SMC shows the states register.
const unsigned kSmcLedPhaseCount = 4;        // Phases that the SMC cycles through.

#endif  // VARNEL_SMC_LED_H

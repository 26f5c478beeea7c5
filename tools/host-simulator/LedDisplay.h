// What the console's LED shows for given SMC register values, in words.
//
// The states register holds four phases that the SMC cycles through: for phase i, bit i lights the
// green element and bit i+4 the red one (both: orange; neither: off). The SMC shows them only when
// its mode register is kSmcLedModeCustom; otherwise it shows its own automatic colour.
#ifndef VARNEL_LED_DISPLAY_H
#define VARNEL_LED_DISPLAY_H

#include <stdint.h>

#include "SmcLed.h"

enum class LedColour { Off, Green, Red, Orange };

const char* LedColourName(LedColour colour);

// The colour of one phase (0 to 3) of a states byte.
LedColour LedPhaseColour(uint32_t states, unsigned phase);

struct LedView {
    bool custom;                          // The SMC shows the states register.
    LedColour phases[kSmcLedPhaseCount];  // Meaningful when custom.
    char verdict[64];                     // E.g. "steady green", "flashing red/off", "automatic".
};

// Decodes the two registers. mode is the mode register's value (0 when never written).
LedView DescribeLed(uint32_t states, uint32_t mode);

#endif  // VARNEL_LED_DISPLAY_H

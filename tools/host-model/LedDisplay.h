// What the console's LED shows for given SMC register values, in words. The host simulator calls
// DescribeLed once a plug-in is done and prints the phases and the verdict; nothing here is kept.
//
// The states register holds four phases that the SMC shows one after the other, about 185 ms each,
// over and over: red of phase i is bit 7 - i, green of phase i is bit 3 - i (both: orange; neither:
// off). The SMC shows them only when its mode register is kSmcLedModeCustom; otherwise it shows its
// own automatic colour.
//
// The verdict names the pattern, the colours in the order the phases first show them and off last:
//   "off"                          every phase off
//   "steady C"                     one colour in every phase
//   "slow flashing C"              C in two adjacent phases (counting 3 and 0 as adjacent), off in
//                                  the other two: 370 ms on, 370 ms off
//   "fast flashing C"              C and off in turn: 185 ms on, 185 ms off
//   "slow alternating C1/C2"       two colours, each in two adjacent phases
//   "fast alternating C1/C2"       two colours in turn
//   "flashing C1/C2"               two colours or a colour and off, one of them in one phase only
//   "cycling C1/C2/C3[/C4]"        three or four different phases
// followed, for every pattern that changes, by the SMC's pace in parentheses:
//   "fast flashing red (185 ms per phase, 740 ms per cycle)". With any mode but kSmcLedModeCustom
// the verdict is "automatic", plus " (unknown mode 0xNN)" for a mode the SMC does not document.
#ifndef VARNEL_HOST_MODEL_LED_DISPLAY_H
#define VARNEL_HOST_MODEL_LED_DISPLAY_H

#include <stdint.h>

#include <string>

#include "SmcLed.h"

namespace varnel::host {

enum class LedColour { Off, Green, Red, Orange };

// "off", "green", "red" or "orange".
const char* LedColourName(LedColour colour);

// The colour of one phase (0 to 3) of a states byte; Off for a phase beyond the four.
LedColour LedPhaseColour(uint32_t states, unsigned phase);

struct LedView {
    bool custom;  // The SMC shows the states register.
    LedColour phases[kSmcLedPhaseCount];  // Meaningful when custom.
    std::string verdict;  // The pattern and pace, e.g. "steady green" (see above).
    std::string pace;  // "185 ms per phase, 740 ms per cycle" when the LED
        // changes between phases (also in verdict), else "".
};

// Decodes the two registers. mode is the mode register's value (0 when never written); only the
// low byte of states is used.
LedView DescribeLed(uint32_t states, uint32_t mode);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_LED_DISPLAY_H

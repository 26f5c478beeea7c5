// The LED colour of this build of the module and the line that announces it.
//
// The colour is fixed when the module is built. Its values come from the colour table
// LoaderPlugin/LedColours.txt: the build defines VARNEL_LED_STATES (the SMC's LED states byte) and
// VARNEL_LED_TEXT (the console line) from the colour's row (cmake/VarnelLedColour.cmake).
#ifndef VARNEL_LED_COLOUR_H
#define VARNEL_LED_COLOUR_H

#include <stdint.h>

#if !defined(VARNEL_LED_STATES) || !defined(VARNEL_LED_TEXT)
#error "Build with VARNEL_LED_STATES and VARNEL_LED_TEXT from a row of LedColours.txt"
#endif

const uint32_t kLedStates = VARNEL_LED_STATES;
const char kLedConsoleText[] = VARNEL_LED_TEXT;

#endif  // VARNEL_LED_COLOUR_H

// The LED colour of this build of the module and the line that announces it.
//
// The colour is fixed when the module is built: the build defines exactly one of
// VARNEL_LED_GREEN, VARNEL_LED_RED or VARNEL_LED_ORANGE (CMake's VARNEL_LED cache variable does).
#ifndef VARNEL_LED_COLOUR_H
#define VARNEL_LED_COLOUR_H

#include <stdint.h>

#include "SmcLed.h"

#if defined(VARNEL_LED_GREEN) + defined(VARNEL_LED_RED) + defined(VARNEL_LED_ORANGE) != 1
#error "Define exactly one of VARNEL_LED_GREEN, VARNEL_LED_RED or VARNEL_LED_ORANGE"
#endif

#if defined(VARNEL_LED_GREEN)
const uint32_t kLedStates = kSmcLedStatesGreen;
const char kLedConsoleText[] = "Enabling green led...";
#elif defined(VARNEL_LED_RED)
const uint32_t kLedStates = kSmcLedStatesRed;
const char kLedConsoleText[] = "Enabling red led...";
#else
const uint32_t kLedStates = kSmcLedStatesOrange;
const char kLedConsoleText[] = "Enabling orange led...";
#endif

#endif  // VARNEL_LED_COLOUR_H

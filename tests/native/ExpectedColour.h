// What a build of one colour must do, as the colour table LoaderPlugin/LedColours.txt says (CMake
// turns its rows into LedColourRows.inc). The unit test program is built once per colour with
// VARNEL_TEST_LED naming the colour.
#ifndef VARNEL_TEST_EXPECTED_COLOUR_H
#define VARNEL_TEST_EXPECTED_COLOUR_H

#include <stdint.h>

#include <cstring>

struct ExpectedColour {
    const char* name;
    uint32_t states;
    const char* text;
};

inline constexpr ExpectedColour kExpectedColours[] = {
#include "LedColourRows.inc"
};

// The row of the colour called name, or null when the table has none.
inline const ExpectedColour* FindExpectedColour(const char* name) {
    for (const ExpectedColour& colour : kExpectedColours) {
        if (std::strcmp(colour.name, name) == 0) {
            return &colour;
        }
    }
    return nullptr;
}

#endif  // VARNEL_TEST_EXPECTED_COLOUR_H

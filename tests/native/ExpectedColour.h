// What a build of one colour must do, stated independently of the plug-in's own source. The test
// program is built once per colour with VARNEL_TEST_LED naming the colour.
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
    {"green", 0x0F, "Enabling green led..."},
    {"red", 0xF0, "Enabling red led..."},
    {"orange", 0xFF, "Enabling orange led..."},
};

inline const ExpectedColour& ExpectedFor(const char* name) {
    for (const ExpectedColour& colour : kExpectedColours) {
        if (std::strcmp(colour.name, name) == 0) {
            return colour;
        }
    }
    return kExpectedColours[0];  // Not reached: CMake names a colour of the table.
}

#endif  // VARNEL_TEST_EXPECTED_COLOUR_H

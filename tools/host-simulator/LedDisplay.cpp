#include "LedDisplay.h"

namespace {

void Append(char* out, unsigned capacity, unsigned* length, const char* text) {
    while (*text != '\0' && *length + 1 < capacity) {
        out[(*length)++] = *text++;
    }
    out[*length] = '\0';
}

}  // namespace

const char* LedColourName(LedColour colour) {
    switch (colour) {
    case LedColour::Green: return "green";
    case LedColour::Red: return "red";
    case LedColour::Orange: return "orange";
    case LedColour::Off: break;
    }
    return "off";
}

LedColour LedPhaseColour(uint32_t states, unsigned phase) {
    bool green = (states >> phase) & 1u;
    bool red = (states >> (phase + 4)) & 1u;
    if (green && red) {
        return LedColour::Orange;
    }
    return green ? LedColour::Green : red ? LedColour::Red : LedColour::Off;
}

LedView DescribeLed(uint32_t states, uint32_t mode) {
    LedView view = {};
    unsigned length = 0;
    const unsigned capacity = sizeof(view.verdict);
    view.custom = mode == kSmcLedModeCustom;
    if (!view.custom) {
        Append(view.verdict, capacity, &length, "automatic");
        if (mode != kSmcLedModeAutomatic) {
            static const char kHex[] = "0123456789ABCDEF";
            char code[] = " (unknown mode 0x00)";
            code[17] = kHex[(mode >> 4) & 0xF];
            code[18] = kHex[mode & 0xF];
            Append(view.verdict, capacity, &length, mode > 0xFF ? " (unknown mode)" : code);
        }
        return view;
    }

    // The distinct colours, lit ones in order of appearance and off last, so that a blinking
    // LED reads "flashing red/off" whichever phase it starts in.
    LedColour distinct[kSmcLedPhaseCount];
    unsigned count = 0;
    bool hasOff = false;
    for (unsigned phase = 0; phase < kSmcLedPhaseCount; ++phase) {
        LedColour colour = LedPhaseColour(states, phase);
        view.phases[phase] = colour;
        if (colour == LedColour::Off) {
            hasOff = true;
            continue;
        }
        bool seen = false;
        for (unsigned i = 0; i < count; ++i) {
            seen = seen || distinct[i] == colour;
        }
        if (!seen) {
            distinct[count++] = colour;
        }
    }
    if (hasOff) {
        distinct[count++] = LedColour::Off;
    }

    if (count == 1) {
        Append(view.verdict, capacity, &length, hasOff ? "off" : "steady ");
        if (!hasOff) {
            Append(view.verdict, capacity, &length, LedColourName(distinct[0]));
        }
        return view;
    }
    Append(view.verdict, capacity, &length, count == 2 ? "flashing " : "cycling ");
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) {
            Append(view.verdict, capacity, &length, "/");
        }
        Append(view.verdict, capacity, &length, LedColourName(distinct[i]));
    }
    return view;
}

/*
 * Turns the LED's state bits and mode into words a reader can check against the console.
 * DescribeLed decodes the colour of each phase, reduces the phases to their distinct colours and
 * picks the wording by how many there are: one is steady or off, two are flashing or alternating,
 * more are cycling. Outside the custom mode the state bits are not looked at.
 */
#include "LedDisplay.h"

#include "Format.h"

namespace varnel::host {

namespace {

// The colours of the pattern: lit ones in order of appearance and off last, so that a blinking LED
// reads the same whichever phase it starts in.
struct Distinct {
    // Large enough for any pattern, since each distinct colour takes up at least one phase.
    LedColour colours[kSmcLedPhaseCount];
    unsigned count;
};

Distinct DistinctColours(const LedColour (&phases)[kSmcLedPhaseCount]) {
    Distinct distinct = {};
    bool hasOff = false;
    for (LedColour colour : phases) {
        if (colour == LedColour::Off) {
            // Only noted here and added after the loop, which keeps off last.
            hasOff = true;
            continue;
        }
        bool seen = false;
        for (unsigned i = 0; i < distinct.count; ++i) {
            seen = seen || distinct.colours[i] == colour;
        }
        if (!seen) {
            distinct.colours[distinct.count++] = colour;
        }
    }
    if (hasOff) {
        distinct.colours[distinct.count++] = LedColour::Off;
    }
    return distinct;
}

void AddColours(std::string& verdict, const Distinct& distinct) {
    for (unsigned i = 0; i < distinct.count; ++i) {
        verdict += i > 0 ? "/" : "";
        verdict += LedColourName(distinct.colours[i]);
    }
}

// Names the pattern of a changing LED with two colours (one may be off).
void AddTwoColourPattern(std::string& verdict, const LedColour (&phases)[kSmcLedPhaseCount], const Distinct& distinct) {
    // Counts the phases that show the first colour. That colour is always a lit one here, because
    // off comes last and there are two colours.
    unsigned firstCount = 0;
    for (LedColour colour : phases) {
        firstCount += colour == distinct.colours[0] ? 1 : 0;
    }
    // An uneven split has no fast or slow rhythm: red, off, off, off reads "flashing red/off".
    if (firstCount != kSmcLedPhaseCount / 2) {
        verdict += "flashing ";
        AddColours(verdict, distinct);
        return;
    }
    // Two phases each: in turn when opposite phases match, otherwise each in two adjacent phases.
    bool inTurn = phases[0] == phases[2];
    // Red, off, red, off is "fast flashing red"; red, red, off, off is "slow flashing red", and so
    // is red, off, off, red, whose red phases meet across the end of the cycle.
    verdict += inTurn ? "fast " : "slow ";
    if (distinct.colours[1] == LedColour::Off) {
        verdict += std::string("flashing ") + LedColourName(distinct.colours[0]);
    } else {
        verdict += "alternating ";
        AddColours(verdict, distinct);
    }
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
    // Also keeps the shifts below from going under the LED's own bits.
    if (phase >= kSmcLedPhaseCount) {
        return LedColour::Off;
    }
    // Phase 0 has the highest bit of each colour and later phases lie below it, so phase 2 is read
    // two bits lower.
    bool red = (states >> (kSmcLedRedPhase0Bit - phase)) & 1u;
    bool green = (states >> (kSmcLedGreenPhase0Bit - phase)) & 1u;
    if (green && red) {
        return LedColour::Orange;
    }
    return green ? LedColour::Green : red ? LedColour::Red : LedColour::Off;
}

LedView DescribeLed(uint32_t states, uint32_t mode) {
    LedView view = {};
    std::string& verdict = view.verdict;
    view.custom = mode == kSmcLedModeCustom;
    if (!view.custom) {
        verdict = "automatic";
        // A mode wider than a byte is called unknown without its number.
        if (mode > 0xFF) {
            verdict += " (unknown mode)";
        } else if (mode != kSmcLedModeAutomatic) {
            verdict += " (unknown mode " + Hex(mode, 2) + ")";
        }
        // The phases and the pace keep their initial values in this case.
        return view;
    }

    for (unsigned phase = 0; phase < kSmcLedPhaseCount; ++phase) {
        view.phases[phase] = LedPhaseColour(states, phase);
    }
    Distinct distinct = DistinctColours(view.phases);
    if (distinct.count == 1) {
        if (distinct.colours[0] == LedColour::Off) {
            verdict = "off";
        } else {
            verdict = std::string("steady ") + LedColourName(distinct.colours[0]);
        }
        // A steady or dark LED returns before the pace is set, so its verdict carries no timing.
        return view;
    }
    if (distinct.count == 2) {
        AddTwoColourPattern(verdict, view.phases, distinct);
    } else {
        // Three or more colours are listed in order of appearance, as in "cycling green/red/off".
        verdict = "cycling ";
        AddColours(verdict, distinct);
    }
    view.pace = std::to_string(kSmcLedPhaseMilliseconds) + " ms per phase, " +
                std::to_string(kSmcLedCycleMilliseconds) + " ms per cycle";
    verdict += " (" + view.pace + ")";
    return view;
}

}  // namespace varnel::host

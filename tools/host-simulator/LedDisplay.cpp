#include "LedDisplay.h"

#include "Text.h"

namespace {

// The colours of the pattern: lit ones in order of appearance and off last, so that a blinking LED
// reads the same whichever phase it starts in.
struct Distinct {
    LedColour colours[kSmcLedPhaseCount];
    unsigned count;
};

Distinct DistinctColours(const LedColour (&phases)[kSmcLedPhaseCount]) {
    Distinct distinct = {};
    bool hasOff = false;
    for (LedColour colour : phases) {
        if (colour == LedColour::Off) {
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

void AddColours(LineBuffer& verdict, const Distinct& distinct) {
    for (unsigned i = 0; i < distinct.count; ++i) {
        verdict.Text(i > 0 ? "/" : "").Text(LedColourName(distinct.colours[i]));
    }
}

// Names the pattern of a changing LED with two colours (one may be off).
void AddTwoColourPattern(LineBuffer& verdict, const LedColour (&phases)[kSmcLedPhaseCount],
                         const Distinct& distinct) {
    unsigned firstCount = 0;
    for (LedColour colour : phases) {
        firstCount += colour == distinct.colours[0] ? 1 : 0;
    }
    if (firstCount != kSmcLedPhaseCount / 2) {
        verdict.Text("flashing ");
        AddColours(verdict, distinct);
        return;
    }
    // Two phases each: in turn when opposite phases match, otherwise each in two adjacent phases.
    bool inTurn = phases[0] == phases[2];
    verdict.Text(inTurn ? "fast " : "slow ");
    if (distinct.colours[1] == LedColour::Off) {
        verdict.Text("flashing ").Text(LedColourName(distinct.colours[0]));
    } else {
        verdict.Text("alternating ");
        AddColours(verdict, distinct);
    }
}

// The view with its texts, cut to fit.
LedView Finish(LedView view, const LineBuffer& verdict, const LineBuffer& pace) {
    TextCopy(view.verdict, sizeof(view.verdict), verdict.Data());
    TextCopy(view.pace, sizeof(view.pace), pace.Data());
    return view;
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
    if (phase >= kSmcLedPhaseCount) {
        return LedColour::Off;
    }
    bool red = (states >> (kSmcLedRedPhase0Bit - phase)) & 1u;
    bool green = (states >> (kSmcLedGreenPhase0Bit - phase)) & 1u;
    if (green && red) {
        return LedColour::Orange;
    }
    return green ? LedColour::Green : red ? LedColour::Red : LedColour::Off;
}

LedView DescribeLed(uint32_t states, uint32_t mode) {
    LedView view = {};
    LineBuffer verdict;
    LineBuffer pace;
    view.custom = mode == kSmcLedModeCustom;
    if (!view.custom) {
        verdict.Text("automatic");
        if (mode > 0xFF) {
            verdict.Text(" (unknown mode)");
        } else if (mode != kSmcLedModeAutomatic) {
            verdict.Text(" (unknown mode ").Hex(mode, 2).Text(")");
        }
        return Finish(view, verdict, pace);
    }

    for (unsigned phase = 0; phase < kSmcLedPhaseCount; ++phase) {
        view.phases[phase] = LedPhaseColour(states, phase);
    }
    Distinct distinct = DistinctColours(view.phases);
    if (distinct.count == 1) {
        if (distinct.colours[0] == LedColour::Off) {
            verdict.Text("off");
        } else {
            verdict.Text("steady ").Text(LedColourName(distinct.colours[0]));
        }
        return Finish(view, verdict, pace);
    }
    if (distinct.count == 2) {
        AddTwoColourPattern(verdict, view.phases, distinct);
    } else {
        verdict.Text("cycling ");
        AddColours(verdict, distinct);
    }
    pace.Decimal(kSmcLedPhaseMilliseconds).Text(" ms per phase, ");
    pace.Decimal(kSmcLedCycleMilliseconds).Text(" ms per cycle");
    verdict.Text(" (").Text(pace.Data()).Text(")");
    return Finish(view, verdict, pace);
}

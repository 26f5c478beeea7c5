#include "LedDisplay.h"

namespace {

// Text cut to the capacity of a LedView field, always terminated.
class Text {
public:
    template <unsigned N>
    explicit Text(char (&out)[N]) : out_(out), capacity_(N) { out_[0] = '\0'; }

    Text& Add(const char* text) {
        while (*text != '\0' && length_ + 1 < capacity_) {
            out_[length_++] = *text++;
        }
        out_[length_] = '\0';
        return *this;
    }

    Text& Decimal(unsigned value) {
        char digits[10];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char one[2] = {};
        while (count > 0) {
            one[0] = digits[--count];
            Add(one);
        }
        return *this;
    }

    Text& Hex2(uint32_t value) {
        static const char kHex[] = "0123456789ABCDEF";
        char digits[] = {'0', 'x', kHex[(value >> 4) & 0xF], kHex[value & 0xF], '\0'};
        return Add(digits);
    }

private:
    char* out_;
    unsigned capacity_;
    unsigned length_ = 0;
};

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

void AddColours(Text& verdict, const Distinct& distinct) {
    for (unsigned i = 0; i < distinct.count; ++i) {
        verdict.Add(i > 0 ? "/" : "").Add(LedColourName(distinct.colours[i]));
    }
}

// Names the pattern of a changing LED with two colours (one may be off).
void AddTwoColourPattern(Text& verdict, const LedColour (&phases)[kSmcLedPhaseCount],
                         const Distinct& distinct) {
    unsigned firstCount = 0;
    for (LedColour colour : phases) {
        firstCount += colour == distinct.colours[0] ? 1 : 0;
    }
    if (firstCount != kSmcLedPhaseCount / 2) {
        verdict.Add("flashing ");
        AddColours(verdict, distinct);
        return;
    }
    // Two phases each: in turn when opposite phases match, otherwise each in two adjacent phases.
    bool inTurn = phases[0] == phases[2];
    verdict.Add(inTurn ? "fast " : "slow ");
    if (distinct.colours[1] == LedColour::Off) {
        verdict.Add("flashing ").Add(LedColourName(distinct.colours[0]));
    } else {
        verdict.Add("alternating ");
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
    Text verdict(view.verdict);
    Text pace(view.pace);
    view.custom = mode == kSmcLedModeCustom;
    if (!view.custom) {
        verdict.Add("automatic");
        if (mode > 0xFF) {
            verdict.Add(" (unknown mode)");
        } else if (mode != kSmcLedModeAutomatic) {
            verdict.Add(" (unknown mode ").Hex2(mode).Add(")");
        }
        return view;
    }

    for (unsigned phase = 0; phase < kSmcLedPhaseCount; ++phase) {
        view.phases[phase] = LedPhaseColour(states, phase);
    }
    Distinct distinct = DistinctColours(view.phases);
    if (distinct.count == 1) {
        if (distinct.colours[0] == LedColour::Off) {
            verdict.Add("off");
        } else {
            verdict.Add("steady ").Add(LedColourName(distinct.colours[0]));
        }
        return view;
    }
    if (distinct.count == 2) {
        AddTwoColourPattern(verdict, view.phases, distinct);
    } else {
        verdict.Add("cycling ");
        AddColours(verdict, distinct);
    }
    pace.Decimal(kSmcLedPhaseMilliseconds).Add(" ms per phase, ");
    pace.Decimal(kSmcLedCycleMilliseconds).Add(" ms per cycle");
    verdict.Add(" (").Add(view.pace).Add(")");
    return view;
}

/*
 * Turns a frame's instructions and sleep into console cycles and words a finding when they exceed
 * a quarter of one refresh, or the whole of it. At 733 MHz a refresh is about 12.2 million cycles
 * and the warning starts above about 3.05 million.
 */
#include "FrameCycleBudget.h"

namespace varnel::console {

uint64_t ConsoleCycles(uint64_t instructions, uint64_t sleptMilliseconds) {
    return instructions + sleptMilliseconds * kCyclesPerMillisecond;
}

std::string FrameBudgetFinding(uint32_t frame, uint64_t cycles, uint64_t sleptMilliseconds) {
    const uint64_t warning = kFrameBudgetInstructions / kFrameWarningDivisor;
    // A frame exactly at the quarter gives no finding, and one exactly at the full budget is still
    // a warning.
    if (cycles <= warning) return "";
    const bool fails = cycles > kFrameBudgetInstructions;
    const uint64_t slept = sleptMilliseconds * kCyclesPerMillisecond;
    // Guards the unsigned subtraction, which would wrap to a huge count if the sleep exceeded the
    // cycles.
    const uint64_t instructions = cycles > slept ? cycles - slept : 0;
    const std::string sleep =
        sleptMilliseconds > 0 ? " and slept " + std::to_string(sleptMilliseconds) + " ms in the host's Sleep" : "";
    const std::string what = "frame " + std::to_string(frame) + ": OnFrameMove and OnRender executed " +
                             std::to_string(instructions) + " instructions" + sleep + ", at least " +
                             ConsoleTime(cycles) + " on the console's " + std::to_string(kConsoleCpuHertz / 1000000) +
                             " MHz CPU; ";
    if (fails) {
        return "F " + what + "more than one refresh at " + std::to_string(kConsoleDisplayHertz) + " Hz (" +
               std::to_string(kFrameBudgetInstructions) + " instructions) even at one instruction per cycle";
    }
    return "W " + what + "more than a quarter of one refresh at " + std::to_string(kConsoleDisplayHertz) + " Hz (" +
           std::to_string(warning) + " of " + std::to_string(kFrameBudgetInstructions) + " instructions)";
}

}  // namespace varnel::console

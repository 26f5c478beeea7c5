#include "FrameBudget.h"

namespace varnel::console {

std::string FrameBudgetFinding(uint32_t frame, uint64_t instructions) {
    const uint64_t warning = kFrameBudgetInstructions / kFrameWarningDivisor;
    if (instructions <= warning) return "";
    const bool fails = instructions > kFrameBudgetInstructions;
    const std::string what = "frame " + std::to_string(frame) + ": OnFrameMove and OnRender executed " +
                             std::to_string(instructions) + " instructions, at least " + ConsoleTime(instructions) +
                             " on the console's " + std::to_string(kConsoleCpuHertz / 1000000) + " MHz CPU; ";
    if (fails) {
        return "F " + what + "more than one refresh at " + std::to_string(kConsoleDisplayHertz) + " Hz (" +
               std::to_string(kFrameBudgetInstructions) + " instructions) even at one instruction per cycle";
    }
    return "W " + what + "more than a quarter of one refresh at " + std::to_string(kConsoleDisplayHertz) + " Hz (" +
           std::to_string(warning) + " of " + std::to_string(kFrameBudgetInstructions) + " instructions)";
}

}  // namespace varnel::console

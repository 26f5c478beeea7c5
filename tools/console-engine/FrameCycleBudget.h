// What one frame may cost on the console: the host draws at the display's rate, so a frame's
// OnFrameMove and OnRender together must fit one refresh. The bound is the least time their
// instructions take on the console's CPU (one instruction per cycle); the real console, with its
// caches, memory and the host's own work, is slower, so a frame above a quarter of it is a warning.
// Pure code; the console engine's `frames` check judges every frame by it.
#ifndef VARNEL_CONSOLE_ENGINE_FRAME_CYCLE_BUDGET_H
#define VARNEL_CONSOLE_ENGINE_FRAME_CYCLE_BUDGET_H

#include <stdint.h>

#include <string>

#include "GuestCpu.h"

namespace varnel::console {

// The console's display refresh: the host calls the frame's operations once per refresh.
const uint64_t kConsoleDisplayHertz = 60;
// The instructions that fit one refresh at one instruction per cycle.
const uint64_t kFrameBudgetInstructions = kConsoleCpuHertz / kConsoleDisplayHertz;
// Above this share of the budget a frame is a warning.
const uint64_t kFrameWarningDivisor = 4;

// The console's cycles a millisecond of the host's Sleep stands for: a frame's cost is its
// instructions and the time it slept, in cycles at one instruction per cycle.
const uint64_t kCyclesPerMillisecond = kConsoleCpuHertz / 1000;

// The cost of an operation that executed `instructions` and slept `sleptMilliseconds` in the
// host's Sleep, in cycles of the console's CPU.
uint64_t ConsoleCycles(uint64_t instructions, uint64_t sleptMilliseconds);

// A finding on one frame whose OnFrameMove and OnRender cost `cycles` (ConsoleCycles), of which
// `sleptMilliseconds` in the host's Sleep, in the check record's form ("F reason" for a frame
// that cannot fit, "W reason" for one above a quarter), or empty for a frame within the budget.
std::string FrameBudgetFinding(uint32_t frame, uint64_t cycles, uint64_t sleptMilliseconds);

}  // namespace varnel::console

#endif  // VARNEL_CONSOLE_ENGINE_FRAME_CYCLE_BUDGET_H

// The time a frame may take: a console host calls OnFrameMove and OnRender once per frame of its
// 60 Hz display, so the two together must fit in one frame, 16.7 ms, and should leave most of it
// to the host's own drawing; the console's CPU is slower than the machine that runs the check,
// so what is tight here is too slow there. The times are the plug-in's own: the CPU time of the
// host's thread in its code, host calls taken off, and what it slept in the host's Sleep (the
// worker measures them, ThreadClock.h). Pure code.
//
// A frame over the whole budget fails, once it happened twice: one such frame may be the machine
// that runs the check stalling, not the plug-in. A median frame over a quarter of the budget warns.
#ifndef VARNEL_HOST_MODEL_FRAME_BUDGET_H
#define VARNEL_HOST_MODEL_FRAME_BUDGET_H

#include <stdint.h>

#include <string>
#include <vector>

namespace varnel::host {

const uint32_t kFrameBudgetMicroseconds = 16667;  // One frame at 60 Hz.
const uint32_t kFrameWarningMicroseconds = kFrameBudgetMicroseconds / 4;  // A quarter of it.
const uint32_t kSlowFramesToFail = 2;

class FrameBudget {
public:
    // One frame's OnFrameMove and OnRender times. Returns the failure reason once the frames fail
    // the budget (then the rest need not run), else an empty text.
    std::string Add(uint32_t frame, uint32_t moveMicroseconds, uint32_t renderMicroseconds);
    // After the last frame: the warning reason for frames that are slow as a rule, else empty.
    std::string Warning() const;

private:
    std::vector<uint32_t> frames_;
    uint32_t slowFrames_ = 0;
    std::string firstSlow_;  // "frame 3 took 50.1 ms (OnFrameMove 50.1 ms, OnRender 0.0 ms)"
};

// Microseconds as milliseconds with one decimal: "16.7 ms".
std::string Milliseconds(uint32_t microseconds);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_FRAME_BUDGET_H

/*
 * Judges a run's frame times in two ways: Add can report a failure as the frames arrive, and
 * Warning looks at the median of those it stored. Both work on the sum of the two calls' times,
 * and a run that has failed gets no warning on top.
 */
#include "FrameBudget.h"

#include <algorithm>

namespace varnel::host {

std::string Milliseconds(uint32_t microseconds) {
    // Adding 50 rounds to the nearest tenth: 16667 gives 16717 / 100 = 167, written as "16.7 ms".
    uint32_t tenths = (microseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " ms";
}

std::string FrameBudget::Add(uint32_t frame, uint32_t moveMicroseconds, uint32_t renderMicroseconds) {
    uint32_t total = moveMicroseconds + renderMicroseconds;
    frames_.push_back(total);
    if (total <= kFrameBudgetMicroseconds) {
        return "";
    }
    if (++slowFrames_ == 1) {
        // Kept because one slow frame reports nothing yet; the message at the second names both.
        firstSlow_ = "frame " + std::to_string(frame) + " took " + Milliseconds(total) + " (OnFrameMove " +
                     Milliseconds(moveMicroseconds) + ", OnRender " + Milliseconds(renderMicroseconds) + ")";
    }
    if (slowFrames_ < kSlowFramesToFail) {
        return "";
    }
    return firstSlow_ + " and frame " + std::to_string(frame) + " " + Milliseconds(total) +
           ", longer than one frame of the console's 60 Hz display (" + Milliseconds(kFrameBudgetMicroseconds) +
           "), on a CPU faster than the console's";
}

std::string FrameBudget::Warning() const {
    if (frames_.empty() || slowFrames_ >= kSlowFramesToFail) {
        return "";
    }
    std::vector<uint32_t> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle times: four frames give index 2.
    uint32_t median = sorted[sorted.size() / 2];
    if (median <= kFrameWarningMicroseconds) {
        return "";
    }
    return "the median frame took " + Milliseconds(median) + " (OnFrameMove and OnRender), more than a quarter (" +
           Milliseconds(kFrameWarningMicroseconds) +
           ") of one frame of the console's 60 Hz display, on a CPU "
           "faster than the console's";
}

}  // namespace varnel::host

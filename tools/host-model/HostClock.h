// The host's clock on both engines: the console's, not this machine's. It starts at 0 and moves
// on one display refresh (kFrameMilliseconds) each frame and by every Sleep the plug-in asks the
// host for; the host's Sleep returns at once, but the time it stands for counts into the
// operation's time: into the frame budget, and against --timeout, as on a console, where the
// host's thread sleeps and nothing else of the frame runs. A Sleep(INFINITE) never returns. Pure
// code: the wording both engines give an operation that slept past --timeout.
#ifndef VARNEL_HOST_MODEL_HOST_CLOCK_H
#define VARNEL_HOST_MODEL_HOST_CLOCK_H

#include <stdint.h>

#include <string>

namespace varnel::host {

// The milliseconds of a Sleep that never returns (INFINITE).
const uint32_t kSleepForever = 0xFFFFFFFFu;

// The time of an operation that has run ranMicroseconds of its own and slept sleptMilliseconds
// in the host's Sleep (forever: a Sleep(INFINITE) among them): the failure message once that is
// more than timeoutSeconds ("OnFrameMove did not return within 1 s (--timeout): it slept 1500 ms
// in the host's Sleep"), else empty.
std::string SleptPastTimeout(const std::string& operation, uint32_t timeoutSeconds, uint64_t sleptMilliseconds,
                             bool forever, uint64_t ranMicroseconds);

}  // namespace varnel::host

#endif  // VARNEL_HOST_MODEL_HOST_CLOCK_H

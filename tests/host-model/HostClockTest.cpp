// The host's clock: what an operation slept in the host's Sleep, with its own time, counts
// against --timeout, and a Sleep(INFINITE) never returns.
#include <gtest/gtest.h>

#include "HostClock.h"

namespace varnel::host {
namespace {

TEST(HostClock, AnOperationThatSleptPastTheTimeoutIsAHang) {
    EXPECT_EQ(SleptPastTimeout("OnFrameMove (frame 3)", 1, 1000, false, 0), "");
    EXPECT_EQ(SleptPastTimeout("OnFrameMove (frame 3)", 1, 999, false, 1000), "");
    EXPECT_EQ(SleptPastTimeout("OnFrameMove (frame 3)", 1, 999, false, 1001),
              "OnFrameMove (frame 3) did not return within 1 s (--timeout): it slept 999 ms in the host's Sleep");
    EXPECT_EQ(SleptPastTimeout("OnInitialize", 86400, 0xFFFFFFFFull * 3, false, 0),
              "OnInitialize did not return within 86400 s (--timeout): it slept 12884901885 ms in the host's Sleep");
}

TEST(HostClock, SleepInfiniteNeverReturns) {
    EXPECT_EQ(SleptPastTimeout("OnInitialize", 86400, kSleepForever, true, 0),
              "OnInitialize did not return within 86400 s (--timeout): it called the host's Sleep(INFINITE), which "
              "never returns");
}

}  // namespace
}  // namespace varnel::host

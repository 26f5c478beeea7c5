// The clock that the Windows engine measures the plug-in's own time with: the CPU time of the
// calling thread, so that the time the thread waits for a CPU on a loaded machine is not counted.
// Under Wine on Linux it is the kernel's clock of the thread's CPU time (nanoseconds, read with
// the 32-bit system call, through the kernel's fast entry where it is found, as Wine's own
// GetThreadTimes reads only whole ticks of 10 ms and QueryThreadCycleTime is not there); elsewhere, on Windows itself, there is no such clock that
// fine, and the clock is the performance counter's wall time.
#ifndef VARNEL_WINDOWS_ENGINE_THREAD_CLOCK_H
#define VARNEL_WINDOWS_ENGINE_THREAD_CLOCK_H

#include <stdint.h>

namespace varnel::windows {

// Nanoseconds of the calling thread's clock, from an arbitrary start.
uint64_t ThreadClockNanoseconds();
// Whether that clock is the thread's CPU time (false: wall time).
bool ThreadClockIsCpuTime();

}  // namespace varnel::windows

#endif  // VARNEL_WINDOWS_ENGINE_THREAD_CLOCK_H

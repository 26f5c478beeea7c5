#include "ThreadClock.h"

#include <string.h>
#include <windows.h>

namespace varnel::host {

namespace {

const uint32_t kLinuxClockGettime = 265;     // clock_gettime, in the i386 system call table
const uint32_t kLinuxThreadCpuClock = 3;     // CLOCK_THREAD_CPUTIME_ID
const uint64_t kNanosecondsPerSecond = 1000000000;

// Whether this program runs under Wine on Linux, which names its host system to those who ask.
bool UnderWineOnLinux() {
    typedef void(__cdecl * HostVersion)(const char** system, const char** release);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "wine_get_host_version") : nullptr;
    HostVersion version = nullptr;
    memcpy(&version, &found, sizeof(version));
    const char* system = nullptr;
    const char* release = nullptr;
    if (version != nullptr) {
        version(&system, &release);
    }
    return system != nullptr && strcmp(system, "Linux") == 0;
}

bool LinuxThreadCpuTime(uint64_t* nanoseconds) {
    struct {
        int32_t seconds;
        int32_t nanoseconds;
    } time = {0, 0};
    int32_t result = 0;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(kLinuxClockGettime), "b"(kLinuxThreadCpuClock), "c"(&time) : "memory");
    if (result != 0) {
        return false;
    }
    *nanoseconds = uint64_t(uint32_t(time.seconds)) * kNanosecondsPerSecond + uint32_t(time.nanoseconds);
    return true;
}

bool CpuClock() {
    static const bool cpu = [] {
        uint64_t unused = 0;
        return UnderWineOnLinux() && LinuxThreadCpuTime(&unused);
    }();
    return cpu;
}

}  // namespace

bool ThreadClockIsCpuTime() {
    return CpuClock();
}

uint64_t ThreadClockNanoseconds() {
    uint64_t nanoseconds = 0;
    if (CpuClock() && LinuxThreadCpuTime(&nanoseconds)) {
        return nanoseconds;
    }
    LARGE_INTEGER now = {};
    LARGE_INTEGER frequency = {};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) {
        return 0;
    }
    const uint64_t ticks = uint64_t(now.QuadPart);
    const uint64_t rate = uint64_t(frequency.QuadPart);
    return ticks / rate * kNanosecondsPerSecond + ticks % rate * kNanosecondsPerSecond / rate;
}

}  // namespace varnel::host

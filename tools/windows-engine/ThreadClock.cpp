#include "ThreadClock.h"

#include <string.h>
#include <windows.h>

namespace varnel::windows {

namespace {

const uint32_t kLinuxClockGettime = 265;  // clock_gettime, in the i386 system call table
const uint32_t kLinuxThreadCpuClock = 3;  // CLOCK_THREAD_CPUTIME_ID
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

const uint32_t kGlibcSysinfoOffset = 0x10;  // tcbhead_t.sysinfo, in the block gs points at

// The kernel's fast entry for 32-bit system calls (__kernel_vsyscall, in the vDSO), or 0: glibc
// keeps its address in the thread's control block, which Wine leaves gs pointing at. A clock read
// through it costs a tenth of one through int 0x80 on some kernels (0.5 against 4 us), and the
// host's thread reads the clock twice an operation. Taken only if its first bytes are that
// function's (push ecx, edx, ebp, after an optional 3-byte nop).
uintptr_t FastSystemCallEntry() {
    uint16_t selector = 0;
    __asm__ volatile("mov %%gs, %0" : "=r"(selector));
    if (selector == 0) {
        return 0;
    }
    uintptr_t entry = 0;
    __asm__ volatile("movl %%gs:%c1, %0" : "=r"(entry) : "i"(kGlibcSysinfoOffset));
    uint8_t code[6] = {};
    SIZE_T read = 0;
    if (entry == 0 ||
        !ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(entry), code, sizeof(code), &read) ||
        read != sizeof(code)) {
        return 0;
    }
    const uint8_t kPushes[] = {0x51, 0x52, 0x55};
    const uint8_t kNop[] = {0x0F, 0x1F, 0x00};
    const bool pushes =
        memcmp(code, kPushes, 3) == 0 || (memcmp(code, kNop, 3) == 0 && memcmp(code + 3, kPushes, 3) == 0);
    return pushes ? entry : 0;
}

struct LinuxTime {
    int32_t seconds;
    int32_t nanoseconds;
};

bool ThreadCpuTimeThrough(uintptr_t entry, LinuxTime* time) {
    int32_t result = 0;
    if (entry != 0) {
        __asm__ volatile("call *%4"
                         : "=a"(result)
                         : "a"(kLinuxClockGettime), "b"(kLinuxThreadCpuClock), "c"(time), "S"(entry)
                         : "memory", "cc");
    } else {
        __asm__ volatile("int $0x80"
                         : "=a"(result)
                         : "a"(kLinuxClockGettime), "b"(kLinuxThreadCpuClock), "c"(time)
                         : "memory");
    }
    return result == 0;
}

uint64_t Nanoseconds(const LinuxTime& time) {
    return uint64_t(uint32_t(time.seconds)) * kNanosecondsPerSecond + uint32_t(time.nanoseconds);
}

// The fast entry once it has read the same clock as int 0x80 between two readings of that.
uintptr_t CheckedFastEntry() {
    const uintptr_t entry = FastSystemCallEntry();
    LinuxTime before = {}, fast = {}, after = {};
    if (entry == 0 || !ThreadCpuTimeThrough(0, &before) || !ThreadCpuTimeThrough(entry, &fast) ||
        !ThreadCpuTimeThrough(0, &after)) {
        return 0;
    }
    return Nanoseconds(before) <= Nanoseconds(fast) && Nanoseconds(fast) <= Nanoseconds(after) ? entry : 0;
}

bool LinuxThreadCpuTime(uint64_t* nanoseconds) {
    static const uintptr_t entry = CheckedFastEntry();
    LinuxTime time = {0, 0};
    if (!ThreadCpuTimeThrough(entry, &time)) {
        return false;
    }
    *nanoseconds = Nanoseconds(time);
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

bool ThreadClockIsCpuTime() { return CpuClock(); }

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

}  // namespace varnel::windows

// Plug-ins that misbehave in one way each, built with an MSVC-compatible compiler, for testing how
// the host simulator answers them. The build defines TEST_PLUGIN_<NAME> for the plug-in named
// <name> in tests/front-end/CMakeLists.txt (faulting-init: TEST_PLUGIN_FAULTING_INIT), which
// chooses the misbehaviour; a plug-in without a block of its own here behaves well.
#include <stddef.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"
#include "TestPluginKernel32.h"

// These DLLs have no runtime to construct globals, so the factory constructs its object in place.
inline void* operator new(size_t, void* storage) noexcept { return storage; }

#if defined(TEST_PLUGIN_MISSING_IMPORT)
// A function that kernel32 does not have (MissingImport.def): Windows refuses to load the module.
extern "C" __declspec(dllimport) void __stdcall VarnelNoSuchFunction();
#endif

#if defined(TEST_PLUGIN_RUNTIME_IMPORT)
// A function of a C runtime DLL (RuntimeImport.def), which a console does not have.
extern "C" __declspec(dllimport) const void* __cdecl memchr(const void* bytes, int value, size_t count);
#endif

#if defined(TEST_PLUGIN_SSE2)
// An instruction that the console's Pentium III lacks (SSE2), in code that is never called: the
// module loads and runs anywhere with SSE2, and fails on a console only when it gets there. The
// function is exported, so that the check can say where the instruction lies.
extern "C" __attribute__((used)) void AddQuadWords() { __asm__ volatile("paddq %%xmm1, %%xmm0" ::: "xmm0"); }
#endif

#if defined(TEST_PLUGIN_WRONG_RELOCATIONS)
// A greeting and two pointers to it, as a broken linker or post-link tool leaves them: both hold
// its address at the preferred base (TEST_PLUGIN_IMAGE_BASE, from the build), but the base
// relocation covers the second, which the plug-in never reads. At its preferred base the module
// works; moved, the loader fixes the wrong dword and the plug-in reads the unrelocated address.
extern "C" const char g_greeting[] = "hello";
#define TEST_PLUGIN_TEXT(value) #value
#define TEST_PLUGIN_NUMBER(value) TEST_PLUGIN_TEXT(value)
__asm__(".data\n\t.p2align 2\n_g_greetingPointers:\n\t"
        ".long _g_greeting@IMGREL + " TEST_PLUGIN_NUMBER(TEST_PLUGIN_IMAGE_BASE) "\n\t"
        ".long _g_greeting\n\t.text\n");
extern "C" const char* const volatile g_greetingPointers[2];
#endif

#if defined(TEST_PLUGIN_DEEP_NULL_WRITE) || defined(TEST_PLUGIN_FRAMES_NULL_WRITE)
// A null write three calls below OnInitialize, each function of its own, in a plug-in built with
// a PDB: the fault is named by the function that wrote, its file and its line (and, built with
// frame pointers, the calls that led there on the Windows engine too).
int* volatile g_nowhere;
__attribute__((noinline)) void WriteThrough(int* target) { *static_cast<volatile int*>(target) = 1; }
__attribute__((noinline)) void PassOn(int* target) { WriteThrough(target); }
__attribute__((noinline)) void NullWriteThreeDeep() { PassOn(g_nowhere); }
#endif

namespace {

#if defined(TEST_PLUGIN_UNRUN_CONSTRUCTOR)
// A global object whose constructor must run when the module is loaded, in a module without an
// entry function: nothing runs it, and its text stays null.
// (The text depends on a call the compiler cannot make at compile time, so that the constructor
// stays code that must run.)
const char* GreetingText() { return GetProcessHeap() != nullptr ? "constructed" : "constructed without a heap"; }

struct Greeting {
    Greeting() : text(GreetingText()) {}
    const char* text;
};

Greeting greeting;
#endif

#if defined(TEST_PLUGIN_FAULTING_CONSTRUCTOR)
// A global object whose constructor faults as the runtime's entry function runs it at load.
struct FaultingGlobal {
    FaultingGlobal() {
        if (GetProcessHeap() != nullptr) {  // a call the compiler cannot make at compile time
            *static_cast<volatile int*>(nullptr) = 1;
        }
    }
};

FaultingGlobal faultingGlobal;
#endif

#if defined(TEST_PLUGIN_DEEP_FRAME)
// Writes the first and the last byte of a local buffer of kBytes, whose address escapes, so that
// the compiler keeps the whole frame, and reads them back.
template <unsigned kBytes>
__attribute__((noinline)) bool FillFrame(bool (*inner)()) {
    char frame[kBytes];
    frame[0] = 'a';
    frame[kBytes - 1] = 'z';
    __asm__ volatile("" : : "r"(frame) : "memory");  // the whole buffer is in use
    const bool innerHeld = inner == nullptr || inner();
    return innerHeld && frame[0] == 'a' && frame[kBytes - 1] == 'z';
}

bool FillSmallerFrame() { return FillFrame<64 * 1024>(nullptr); }

bool FillDeepFrame() { return FillFrame<256 * 1024>(&FillSmallerFrame); }
#endif

[[maybe_unused]] void Fault() { *static_cast<volatile int*>(nullptr) = 1; }

#if defined(TEST_PLUGIN_STALE_SEH)
[[maybe_unused]] int __cdecl PassOn(void*, void*, void*, void*) {
    return 1;  // ExceptionContinueSearch
}

// Puts an SEH record of its own frame at the head of the thread's chain and returns, leaving it.
__attribute__((noinline)) void LeaveStaleSehRecord() {
    volatile uintptr_t record[2];
    uintptr_t head = 0;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    record[0] = head;
    record[1] = reinterpret_cast<uintptr_t>(&PassOn);
    __asm__ volatile("movl %0, %%fs:0" ::"r"(record) : "memory");
}

// A frame that overwrites where the stale record was.
__attribute__((noinline)) void FillStack() {
    volatile uintptr_t junk[64];
    for (uintptr_t& word : const_cast<uintptr_t(&)[64]>(junk)) {
        word = 0x41414141u;
    }
}
#endif

// What an MSVC-ABI throw does once no handler in the plug-in takes it: raise the C++ exception code.
[[maybe_unused]] void Throw() {
    const uintptr_t arguments[] = {0x19930520u, 0, 0};
    RaiseException(0xE06D7363u, kExceptionNoncontinuable, 3, arguments);
}

// A filter that hides every fault: the process ends as if all had gone well.
[[maybe_unused]] long __stdcall HideFault(ExceptionPointers*) { ExitProcess(0); }

// A filter that passes every fault on, to the system's default handling.
[[maybe_unused]] long __stdcall PassFault(ExceptionPointers*) { return kExceptionContinueSearch; }

// 300 bytes of text, longer than a console line.
[[maybe_unused]] const char kLongText[] =
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ab";
static_assert(sizeof(kLongText) == 301, "300 bytes and the NUL");

#if defined(TEST_PLUGIN_THREAD_LEFT_RUNNING) || defined(TEST_PLUGIN_THREAD_CALLS_HOST) || \
    defined(TEST_PLUGIN_THREAD_FAULTS) || defined(TEST_PLUGIN_THREAD_EXITS) || defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
// What the plug-in's own thread does: runs on after OnInitialize, prints through the host, ends
// the process, faults, or nothing (its start hangs in the entry function).
uint32_t __stdcall PluginThreadMain(void* host) {
#if defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
    (void)host;
#elif defined(TEST_PLUGIN_THREAD_LEFT_RUNNING)
    (void)host;
    for (;;) {
        Sleep(1000);
    }
#elif defined(TEST_PLUGIN_THREAD_CALLS_HOST)
    IVarnelKernelHost* kernel = static_cast<IVarnelKernelHost*>(host);
    static_cast<IVarnelHostConsole*>(kernel->GetInterface(kVarnelHostConsoleName))->Print("from a thread");
#elif defined(TEST_PLUGIN_THREAD_EXITS)
    (void)host;
    ExitProcess(5);
#else
    (void)host;
    Fault();
#endif
    return 0;
}

HRESULT StartPluginThread(IVarnelKernelHost* host) {
    if (host == nullptr) {
        return E_POINTER;
    }
    Handle thread = CreateThread(nullptr, 0, PluginThreadMain, host, 0, nullptr);
#if !defined(TEST_PLUGIN_THREAD_LEFT_RUNNING) && !defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
    WaitForSingleObject(thread, kInfinite);  // OnInitialize is still running while the thread acts.
#else
    (void)thread;
#endif
    return S_OK;
}
#endif

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, [[maybe_unused]] PluginDllArgs* args) override {
#if defined(TEST_PLUGIN_FAILING_INIT)
        (void)host;
        return static_cast<HRESULT>(0x80004005u);  // E_FAIL
#elif defined(TEST_PLUGIN_FAULTING_INIT)
        (void)host;
        Fault();
        return S_OK;
#elif defined(TEST_PLUGIN_READS_FS)
        // Reads the head of its SEH chain from its thread block, which a console host does not give.
        (void)host;
        void* chain;
        __asm__ volatile("movl %%fs:0, %0" : "=r"(chain));
        return chain != nullptr ? S_OK : static_cast<HRESULT>(0x80004005u);
#elif defined(TEST_PLUGIN_BREAKPOINT)
        (void)host;
        __asm__ volatile("int3");
        return S_OK;
#elif defined(TEST_PLUGIN_SOFTWARE_INTERRUPT)
        // Asks for a Windows system service the old way, which no console host serves.
        (void)host;
        __asm__ volatile("int $0x2E" ::"a"(0), "d"(0));
        return S_OK;
#elif defined(TEST_PLUGIN_DEEP_NULL_WRITE) || defined(TEST_PLUGIN_FRAMES_NULL_WRITE)
        (void)host;
        NullWriteThreeDeep();
        return S_OK;
#elif defined(TEST_PLUGIN_CHATTY)
        // Uses every kind of host call, with text that must not reach a terminal unescaped.
        host->GetInterface("IVarnelNoSuchService");
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print("line one\n\x1b[31mtwo\"");
        console->Print("gr\xC3\xBCn \xE2\x80\x94 \xFF\xC3");  // UTF-8 as it is, bad bytes escaped.
        console->Print(nullptr);
        console->Print(kLongText);
        console->Print(args->modulePath);
        host->GetInterface(nullptr);
        os->Sleep(5);
        os->GetTickCount();
        os->FreeMemory(os->AllocateMemory(64));
        uint32_t value = 0;
        os->ReadSMBusValue(0x20, 0x08, false, &value);
        os->ReadSMBusValue(0xA8, 0x00, false, nullptr);
        os->SendSMCMessage(nullptr, nullptr);
        os->WriteSMBusValue(0x20, 0x08, false, 0x50);  // Red in phases 1 and 3: fast flashing.
        os->WriteSMBusValue(0x20, 0x07, false, 1);
        os->WriteSMBusValue(0x15, 0x01, true, 0x1234);  // No device there.
        os->WriteSMBusValue(0xA8, 0x00, false, 0);  // The EEPROM, which is not emulated.
        os->WriteSMBusValue(0x20, 0x06, false, 20);  // The fan speed: a write that changes the console.
        return S_OK;
#elif defined(TEST_PLUGIN_EXIT_ZERO)
        (void)host;
        ExitProcess(0);
#elif defined(TEST_PLUGIN_EXIT_FIVE)
        (void)host;
        ExitProcess(5);
#elif defined(TEST_PLUGIN_CPP_EXCEPTION)
        (void)host;
        Throw();
        return S_OK;
#elif defined(TEST_PLUGIN_HANG)
        (void)host;
        for (;;) {
            Sleep(1000);
        }
#elif defined(TEST_PLUGIN_STALE_SEH)
        // A function that returned without taking its SEH record off the chain, whose frame the
        // next call then fills: the chain leads into garbage when the null write faults.
        (void)host;
        LeaveStaleSehRecord();
        FillStack();
        Fault();
        return S_OK;
#elif defined(TEST_PLUGIN_HIDDEN_FAULT)
        (void)host;
        SetUnhandledExceptionFilter(HideFault);
        Fault();
        return S_OK;
#elif defined(TEST_PLUGIN_PASSING_FILTER)
        (void)host;
        SetUnhandledExceptionFilter(PassFault);
        Fault();
        return S_OK;
#elif defined(TEST_PLUGIN_MISSING_IMPORT)
        (void)host;
        VarnelNoSuchFunction();
        return S_OK;
#elif defined(TEST_PLUGIN_STRAY_OUTPUT)
        // Writes past the host console, to the process's own standard output.
        (void)host;
        static const char kStray[] = "stray \x1b[31mtext\n";
        uint32_t written = 0;
        WriteFile(GetStdHandle(kStdOutputHandle), kStray, sizeof(kStray) - 1, &written, nullptr);
        return S_OK;
#elif defined(TEST_PLUGIN_BAD_POINTER)
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print(reinterpret_cast<const char*>(static_cast<uintptr_t>(0x10)));
        return S_OK;
#elif defined(TEST_PLUGIN_NULL_HOST)
        // Trusts the host pointer without looking: faults when given none.
        host->GetInterface(kVarnelHostOsName);
        return S_OK;
#elif defined(TEST_PLUGIN_UNRUN_CONSTRUCTOR)
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        if (console != nullptr) {
            console->Print(greeting.text != nullptr ? greeting.text : "never constructed");
        }
        return S_OK;
#elif defined(TEST_PLUGIN_DEEP_FRAME)
        // A frame of 256 KiB, and one of 64 KiB called from it: each function's prologue calls the
        // runtime's stack probe (__chkstk), which touches every page of the frame in order.
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        if (console != nullptr) {
            console->Print(FillDeepFrame() ? "the deep frames held" : "the deep frames lost a byte");
        }
        return S_OK;
#elif defined(TEST_PLUGIN_HEAP_DOUBLE_FREE)
        // Frees a block of the process heap twice, through its own imports.
        (void)host;
        void* block = HeapAlloc(GetProcessHeap(), 0, 16);
        HeapFree(GetProcessHeap(), 0, block);
        HeapFree(GetProcessHeap(), 0, block);
        return S_OK;
#elif defined(TEST_PLUGIN_TRUSTS_SECOND_CALL)
        // Gives up when its first SMBus write fails, but then trusts the read that follows it: a
        // host where everything fails never shows that.
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr || os->WriteSMBusValue(0x20, 0x08, false, 0x0F) < 0) {
            return E_NOINTERFACE;
        }
        uint32_t states = 0;
        os->ReadSMBusValue(0x20, 0x08, false, &states);
        volatile uint32_t phases = 0x3C / states;
        (void)phases;
        return S_OK;
#elif defined(TEST_PLUGIN_TRUSTS_SMBUS_READ)
        // Reads back the LED states it wrote and divides by them without looking at either
        // result: fine while the SMBus works, a division by zero when the host fails the calls.
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        os->WriteSMBusValue(0x20, 0x08, false, 0x0F);
        uint32_t states = 0;
        os->ReadSMBusValue(0x20, 0x08, false, &states);
        volatile uint32_t phases = 0x3C / states;
        (void)phases;
        return S_OK;
#elif defined(TEST_PLUGIN_PAST_BLOCK) || defined(TEST_PLUGIN_DOUBLE_FREE) || defined(TEST_PLUGIN_HELD_BLOCK) || \
    defined(TEST_PLUGIN_USE_AFTER_FREE) || defined(TEST_PLUGIN_PAST_HELD_BLOCK)
        // Misuses a block of the host's: writes one byte past its end, frees it twice, keeps it,
        // reads it after freeing it, or keeps one of 20 bytes and writes into the 4 bytes between
        // its end and its guard page, which only the check of held blocks at the unload finds.
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr) {
            return E_NOINTERFACE;
        }
#if defined(TEST_PLUGIN_PAST_HELD_BLOCK)
        uint8_t* block = static_cast<uint8_t*>(os->AllocateMemory(20));
#else
        uint8_t* block = static_cast<uint8_t*>(os->AllocateMemory(24));
#endif
        if (block == nullptr) {
            return static_cast<HRESULT>(0x8007000Eu);  // E_OUTOFMEMORY
        }
#if defined(TEST_PLUGIN_PAST_BLOCK)
        static_cast<volatile uint8_t*>(block)[24] = 1;
        os->FreeMemory(block);
#elif defined(TEST_PLUGIN_DOUBLE_FREE)
        os->FreeMemory(block);
        os->FreeMemory(block);
#elif defined(TEST_PLUGIN_USE_AFTER_FREE)
        os->FreeMemory(block);
        if (static_cast<volatile uint8_t*>(block)[0] == 0) {
            return static_cast<HRESULT>(0x80004005u);  // E_FAIL
        }
#elif defined(TEST_PLUGIN_PAST_HELD_BLOCK)
        static_cast<volatile uint8_t*>(block)[20] = 1;
#endif
        return S_OK;
#elif defined(TEST_PLUGIN_SERVICE_TYPO)
        // Asks for the OS services by a name that differs in case: no host gives it, so the plug-in
        // never gets them, and says so.
        if (host == nullptr || host->GetInterface("IVarnelHostOS") == nullptr) {
            return E_NOINTERFACE;
        }
        return S_OK;
#elif defined(TEST_PLUGIN_POWER_OFF)
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr) {
            return E_NOINTERFACE;
        }
        os->WriteSMBusValue(0x20, 0x02, false, 0x80);  // The SMC's power register: power off.
        return S_OK;
#elif defined(TEST_PLUGIN_SLOW_RED) || defined(TEST_PLUGIN_FAST_RED)
        // The SMC's documented flashing patterns: red red off off, and red off red off.
#if defined(TEST_PLUGIN_SLOW_RED)
        const uint32_t kLedStates = 0xC0;
#else
        const uint32_t kLedStates = 0xA0;
#endif
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        os->WriteSMBusValue(0x20, 0x08, false, kLedStates);
        os->WriteSMBusValue(0x20, 0x07, false, 1);
        return S_OK;
#elif defined(TEST_PLUGIN_FORGED_DONE)
        // Looks for the worker's report pipe on its command line (where an earlier simulator put
        // it), says "done" on what it finds there and ends the process, as if the run had been
        // carried out to the end.
        (void)host;
        const char* c = GetCommandLineA();
        while (*c != '\0' && !(c[0] == '-' && c[1] == '-' && c[2] == 'w')) {
            ++c;
        }
        while (*c != '\0' && *c != ' ') {
            ++c;
        }
        uintptr_t pipe = 0;
        for (++c; *c >= '0' && *c <= '9'; ++c) {
            pipe = pipe * 10 + static_cast<uintptr_t>(*c - '0');
        }
        uint32_t written = 0;
        WriteFile(reinterpret_cast<Handle>(pipe), "D\n", 2, &written, nullptr);
        ExitProcess(0);
#elif defined(TEST_PLUGIN_DAMAGED_REPORT)
        // Finds the memory the worker reports through (a mapping of its own, read and write, of
        // the ring's size: two counters, two words and a megabyte) and appends a line of garbage
        // to what the worker reported, then carries on as if nothing had happened.
        (void)host;
        const uintptr_t kRingBytes = 1u << 20;
        const uintptr_t kRingRegion = kRingBytes + 4096;  // the counters' page rounds it up
        MemoryBasicInformation region = {};
        for (uintptr_t at = 0x10000;
             at < 0x7FFF0000u && VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof(region)) == sizeof(region);
             at = reinterpret_cast<uintptr_t>(region.baseAddress) + region.regionSize) {
            if (region.type != kMemMapped || region.state != kMemCommit || region.protect != kPageReadWrite ||
                region.regionSize != kRingRegion) {
                continue;
            }
            volatile uint32_t* produced = static_cast<volatile uint32_t*>(region.baseAddress);
            char* bytes = static_cast<char*>(region.baseAddress) + 16;
            const char kGarbage[] = "garbage\n";
            for (uint32_t i = 0; i < sizeof(kGarbage) - 1; ++i) {
                bytes[(*produced + i) & (kRingBytes - 1)] = kGarbage[i];
            }
            *produced = *produced + static_cast<uint32_t>(sizeof(kGarbage) - 1);
        }
        return S_OK;
#elif defined(TEST_PLUGIN_NULL_BUFFERS)
        // Null for a value pointer to a device other than the SMC, and for both SMC message buffers.
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr) {
            return E_NOINTERFACE;
        }
        os->ReadSMBusValue(0xA8, 0x00, false, nullptr);
        os->SendSMCMessage(nullptr, nullptr);
        return S_OK;
#elif defined(TEST_PLUGIN_THREAD_LEFT_RUNNING) || defined(TEST_PLUGIN_THREAD_CALLS_HOST) || \
    defined(TEST_PLUGIN_THREAD_FAULTS) || defined(TEST_PLUGIN_THREAD_EXITS) || defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
        return StartPluginThread(host);
#elif defined(TEST_PLUGIN_ENDS_THE_SUPERVISOR)
        // Ends the process that started the worker, the simulator's supervisor, with code 0, as if
        // the run had gone well, and then its own.
        (void)host;
        struct BasicInformation {
            uintptr_t exitStatus, peb, affinity, priority, id, parentId;
        } information = {};
        typedef long(__stdcall * QueryProcess)(Handle, uint32_t, void*, uint32_t, uint32_t*);
        QueryProcess query =
            reinterpret_cast<QueryProcess>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess"));
        if (query != nullptr && query(GetCurrentProcess(), 0, &information, sizeof(information), nullptr) == 0) {
            TerminateProcess(OpenProcess(kProcessTerminate, 0, static_cast<uint32_t>(information.parentId)), 0);
        }
        ExitProcess(0);
#elif defined(TEST_PLUGIN_WRONG_RELOCATIONS)
        (void)host;
        return g_greetingPointers[0][0] == 'h' ? S_OK : static_cast<HRESULT>(0x80004005u);
#elif defined(TEST_PLUGIN_RUNTIME_IMPORT)
        (void)host;
        return memchr("abc", 'b', 3) != nullptr ? S_OK : static_cast<HRESULT>(0x80004005u);
#elif defined(TEST_PLUGIN_LATE_FAULT)
        (void)host;
        ++initializations_;
        notificationsSinceAgain_ = 0;
        return S_OK;
#elif defined(TEST_PLUGIN_SLOW_FRAMES) || defined(TEST_PLUGIN_BUSY_FRAMES) || defined(TEST_PLUGIN_HOST_CALL_FRAMES) || \
    defined(TEST_PLUGIN_SLEEP_FOREVER)
        if (host == nullptr) {
            return E_POINTER;
        }
#if defined(TEST_PLUGIN_SLEEP_FOREVER)
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os != nullptr) {
            os->Sleep(0xFFFFFFFFu);  // INFINITE: never returns on a console
        }
#else
        os_ = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
#endif
        return S_OK;
#else
        (void)host;
        return S_OK;
#endif
    }

#if defined(TEST_PLUGIN_SLOW_FRAMES) || defined(TEST_PLUGIN_BUSY_FRAMES) || defined(TEST_PLUGIN_HOST_CALL_FRAMES)
    // In the host's time: one and a half refreshes of the console's display per frame, which
    // misses every one, or a third of one; or 100 host calls a frame, which take the host's time,
    // not the plug-in's.
    HRESULT OnFrameMove() override {
        if (os_ == nullptr) {
            return S_OK;
        }
#if defined(TEST_PLUGIN_SLOW_FRAMES)
        os_->Sleep(25);
#elif defined(TEST_PLUGIN_BUSY_FRAMES)
        os_->Sleep(6);
#else
        for (int call = 0; call < 50; ++call) {
            os_->GetTickCount();
            os_->GetKernelVersion();
        }
#endif
        return S_OK;
    }

private:
    IVarnelHostOs* os_ = nullptr;

public:
#endif

#if defined(TEST_PLUGIN_FAULTING_RENDER)
    HRESULT OnRender() override {
        Fault();
        return S_OK;
    }
#endif

#if defined(TEST_PLUGIN_LATE_FAULT)
    // Faults on the third notification after it was initialised again: no fixed plan gets there.
    HRESULT OnNotify(PluginEvent, void*) override {
        if (initializations_ >= 2 && ++notificationsSinceAgain_ == 3) {
            Fault();
        }
        return S_OK;
    }

private:
    unsigned initializations_ = 0;
    unsigned notificationsSinceAgain_ = 0;
#endif
};

#if defined(TEST_PLUGIN_WRONG_CONVENTION)
// A plug-in whose operations are plain cdecl functions, as a compiler that passes this on the stack
// would make them: called as thiscall members, they leave their arguments on the stack.
HRESULT __cdecl CdeclInitialize(void*, IVarnelKernelHost*, PluginDllArgs*) { return S_OK; }

HRESULT __cdecl CdeclOperation(void*) { return S_OK; }

const void* const kCdeclTable[] = {
    reinterpret_cast<const void*>(&CdeclInitialize), reinterpret_cast<const void*>(&CdeclOperation),
    reinterpret_cast<const void*>(&CdeclOperation), reinterpret_cast<const void*>(&CdeclOperation)};
struct CdeclPlugin {
    const void* const* table;
};
CdeclPlugin g_cdeclPlugin = {kCdeclTable};
#endif

#if defined(TEST_PLUGIN_CLOBBERED_REGISTERS) || defined(TEST_PLUGIN_CLOBBERED_FRAME_POINTER) || \
    defined(TEST_PLUGIN_UNMASKED_FPU) || defined(TEST_PLUGIN_DIRECTION_FLAG) || defined(TEST_PLUGIN_FPU_PRECISION)
#define TEST_PLUGIN_BREAKS_CONVENTION
// A plug-in whose OnInitialize returns S_OK with a part of the caller's state changed that every
// x86 calling convention preserves, written in assembly so that no compiler puts it back.
#if defined(TEST_PLUGIN_CLOBBERED_REGISTERS)
#define TEST_PLUGIN_CHANGE "xorl %ebx, %ebx\n\txorl %esi, %esi\n\txorl %edi, %edi\n\t"
#elif defined(TEST_PLUGIN_CLOBBERED_FRAME_POINTER)
#define TEST_PLUGIN_CHANGE "xorl %ebp, %ebp\n\t"
#elif defined(TEST_PLUGIN_DIRECTION_FLAG)
#define TEST_PLUGIN_CHANGE "std\n\t"
#elif defined(TEST_PLUGIN_UNMASKED_FPU)
// Every x87 exception unmasked (control word 0x0340).
#define TEST_PLUGIN_CHANGE "pushl $0x0340\n\tfldcw (%esp)\n\taddl $4, %esp\n\t"
#else
// 24-bit precision, every exception still masked (control word 0x007F), as some graphics
// libraries leave it.
#define TEST_PLUGIN_CHANGE "pushl $0x007F\n\tfldcw (%esp)\n\taddl $4, %esp\n\t"
#endif
extern "C" __attribute__((naked)) void BrokenInitialize() {
    __asm__ volatile(TEST_PLUGIN_CHANGE "xorl %eax, %eax\n\tretl $8\n\t");
}

extern "C" __attribute__((naked)) void KeptOperation() {
    __asm__ volatile("movl $0x80004001, %eax\n\tretl\n\t");  // E_NOTIMPL
}

extern "C" __attribute__((naked)) void KeptNotify() { __asm__ volatile("movl $0x80004001, %eax\n\tretl $8\n\t"); }

const void* const kBrokenTable[] = {
    reinterpret_cast<const void*>(&BrokenInitialize), reinterpret_cast<const void*>(&KeptOperation),
    reinterpret_cast<const void*>(&KeptOperation), reinterpret_cast<const void*>(&KeptNotify)};
struct BrokenPlugin {
    const void* const* table;
};
BrokenPlugin g_brokenPlugins[8] = {{kBrokenTable}, {kBrokenTable}, {kBrokenTable}, {kBrokenTable},
                                   {kBrokenTable}, {kBrokenTable}, {kBrokenTable}, {kBrokenTable}};
unsigned g_brokenPluginsUsed = 0;
#endif

}  // namespace

#if defined(TEST_PLUGIN_DETACH_FAULT) || defined(TEST_PLUGIN_DETACH_HANG) || defined(TEST_PLUGIN_HANG_EVERYWHERE)
// An entry function (CMakeLists.txt links these plug-ins with one) that misbehaves when the
// module is unloaded, and succeeds otherwise.
extern "C" int __stdcall DllMain(void*, uint32_t reason, void*) {
    const uint32_t kProcessDetach = 0;
    if (reason == kProcessDetach) {
#if defined(TEST_PLUGIN_DETACH_FAULT)
        Fault();
#else  // Hangs.
        for (;;) {
            Sleep(1000);
        }
#endif
    }
    return 1;
}
#endif

#if defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
// An entry function that hangs as a thread starts: the one the plug-in starts in OnInitialize.
extern "C" int __stdcall DllMain(void*, uint32_t reason, void*) {
    const uint32_t kThreadAttach = 2;
    while (reason == kThreadAttach) {
        Sleep(1000);
    }
    return 1;
}
#endif

#if defined(TEST_PLUGIN_TLS_FAULT)
// The TLS directory that a C runtime would bring, with one callback, which faults as the module
// is loaded.
extern "C" void __stdcall OnTlsEvent(void*, uint32_t reason, void*) {
    const uint32_t kProcessAttach = 1;
    if (reason == kProcessAttach) {
        Fault();
    }
}
void(__stdcall* const kTlsCallbacks[])(void*, uint32_t, void*) = {OnTlsEvent, nullptr};
extern "C" uint32_t _tls_index;
uint32_t _tls_index = 0;
char g_tlsStart = 0;
char g_tlsEnd = 0;
struct TlsDirectory {
    const void* start;
    const void* end;
    const void* index;
    const void* callbacks;
    uint32_t zeroFill;
    uint32_t characteristics;
};
extern "C" const TlsDirectory _tls_used;
const TlsDirectory _tls_used = {&g_tlsStart, &g_tlsEnd, &_tls_index, kTlsCallbacks, 0, 0};
#endif

#if defined(TEST_PLUGIN_WRONG_CONVENTION)
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return reinterpret_cast<IVarnelLoaderPlugin*>(&g_cdeclPlugin); }
#elif defined(TEST_PLUGIN_BREAKS_CONVENTION)
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    // A new object on every call, as a host expects.
    return reinterpret_cast<IVarnelLoaderPlugin*>(&g_brokenPlugins[g_brokenPluginsUsed++ % 8]);
}
#elif defined(TEST_PLUGIN_NO_FACTORY)
extern "C" int NotTheFactory() { return 0; }
#else
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
#if defined(TEST_PLUGIN_NULL_FACTORY)
    return nullptr;
#elif defined(TEST_PLUGIN_HANG_EVERYWHERE)
    for (;;) {
        Sleep(1000);
    }
#else
    // A new object on every call, as a host expects, from a few slots of static storage.
    const unsigned kSlots = 8;
    alignas(TestPlugin) static unsigned char storage[kSlots][sizeof(TestPlugin)];
    static unsigned used = 0;
    return new (storage[used++ % kSlots]) TestPlugin();
#endif
}
#endif

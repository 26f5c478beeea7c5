// Plug-ins that misbehave in one way each, built with an MSVC-compatible compiler, for testing how
// the host simulator answers them. TEST_PLUGIN_KIND chooses the misbehaviour.
#include <stddef.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"
#include "TestPluginKernel32.h"

// These DLLs have no runtime to construct globals, so the factory constructs its object in place.
inline void* operator new(size_t, void* storage) noexcept {
    return storage;
}

#define KIND_NO_FACTORY 1
#define KIND_NULL_FACTORY 2
#define KIND_FAILING_INIT 3
#define KIND_FAULTING_INIT 4
#define KIND_FAULTING_RENDER 5
#define KIND_CHATTY 6
#define KIND_EXIT_ZERO 7
#define KIND_EXIT_FIVE 8
#define KIND_CPP_EXCEPTION 9
#define KIND_HANG 10
#define KIND_HIDDEN_FAULT 11
#define KIND_WRONG_CONVENTION 12
#define KIND_MISSING_IMPORT 13
#define KIND_BAD_POINTER 14
#define KIND_STRAY_OUTPUT 15
#define KIND_PASSING_FILTER 16
#define KIND_NULL_HOST 17
#define KIND_POWER_OFF 18
#define KIND_SSE2 19
#define KIND_RUNTIME_IMPORT 20
#define KIND_NAME_ONLY_FACTORY 21
#define KIND_SLOW_RED 22
#define KIND_FAST_RED 23
#define KIND_FORGED_DONE 24

#if TEST_PLUGIN_KIND == KIND_MISSING_IMPORT
// A function that kernel32 does not have (MissingImport.def): Windows refuses to load the module.
extern "C" __declspec(dllimport) void __stdcall VarnelNoSuchFunction();
#endif

#if TEST_PLUGIN_KIND == KIND_RUNTIME_IMPORT
// A function of a C runtime DLL (RuntimeImport.def), which a console does not have.
extern "C" __declspec(dllimport) const void* __cdecl memchr(const void* bytes, int value, size_t count);
#endif

#if TEST_PLUGIN_KIND == KIND_SSE2
// An instruction that the console's Pentium III lacks (SSE2), in code that is never called: the
// module loads and runs anywhere with SSE2, and fails on a console only when it gets there.
extern "C" __attribute__((used)) void AddQuadWords() {
    __asm__ volatile("paddq %%xmm1, %%xmm0" ::: "xmm0");
}
#endif

namespace {

[[maybe_unused]] void Fault() {
    *static_cast<volatile int*>(nullptr) = 1;
}

// What an MSVC-ABI throw does once no handler in the plug-in takes it: raise the C++ exception code.
[[maybe_unused]] void Throw() {
    const uintptr_t arguments[] = {0x19930520u, 0, 0};
    RaiseException(0xE06D7363u, kExceptionNoncontinuable, 3, arguments);
}

// A filter that hides every fault: the process ends as if all had gone well.
[[maybe_unused]] long __stdcall HideFault(ExceptionPointers*) {
    ExitProcess(0);
}

// A filter that passes every fault on, to the system's default handling.
[[maybe_unused]] long __stdcall PassFault(ExceptionPointers*) {
    return kExceptionContinueSearch;
}

// 300 bytes of text, longer than a console line.
[[maybe_unused]] const char kLongText[] =
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ab";
static_assert(sizeof(kLongText) == 301, "300 bytes and the NUL");

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, [[maybe_unused]] PluginDllArgs* args) override {
#if TEST_PLUGIN_KIND == KIND_FAILING_INIT
        (void)host;
        return static_cast<HRESULT>(0x80004005u);  // E_FAIL
#elif TEST_PLUGIN_KIND == KIND_FAULTING_INIT
        (void)host;
        Fault();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_CHATTY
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
        os->WriteSMBusValue(0x20, 0x08, false, 0x50);  // Red in phases 1 and 3: fast flashing.
        os->WriteSMBusValue(0x20, 0x07, false, 1);
        os->WriteSMBusValue(0x15, 0x01, true, 0x1234);  // No device there.
        os->WriteSMBusValue(0xA8, 0x00, false, 0);       // The EEPROM, which is not emulated.
        os->WriteSMBusValue(0x20, 0x06, false, 20);      // The fan speed: a write that changes the console.
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_EXIT_ZERO
        (void)host;
        ExitProcess(0);
#elif TEST_PLUGIN_KIND == KIND_EXIT_FIVE
        (void)host;
        ExitProcess(5);
#elif TEST_PLUGIN_KIND == KIND_CPP_EXCEPTION
        (void)host;
        Throw();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_HANG
        (void)host;
        for (;;) {
            Sleep(1000);
        }
#elif TEST_PLUGIN_KIND == KIND_HIDDEN_FAULT
        (void)host;
        SetUnhandledExceptionFilter(HideFault);
        Fault();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_PASSING_FILTER
        (void)host;
        SetUnhandledExceptionFilter(PassFault);
        Fault();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_MISSING_IMPORT
        (void)host;
        VarnelNoSuchFunction();
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_STRAY_OUTPUT
        // Writes past the host console, to the process's own standard output.
        (void)host;
        static const char kStray[] = "stray \x1b[31mtext\n";
        uint32_t written = 0;
        WriteFile(GetStdHandle(kStdOutputHandle), kStray, sizeof(kStray) - 1, &written, nullptr);
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_BAD_POINTER
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print(reinterpret_cast<const char*>(static_cast<uintptr_t>(0x10)));
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_NULL_HOST
        // Trusts the host pointer without looking: faults when given none.
        host->GetInterface(kVarnelHostOsName);
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_POWER_OFF
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr) {
            return E_NOINTERFACE;
        }
        os->WriteSMBusValue(0x20, 0x02, false, 0x80);  // The SMC's power register: power off.
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_SLOW_RED || TEST_PLUGIN_KIND == KIND_FAST_RED
        // The SMC's documented flashing patterns: red red off off, and red off red off.
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        os->WriteSMBusValue(0x20, 0x08, false, TEST_PLUGIN_KIND == KIND_SLOW_RED ? 0xC0 : 0xA0);
        os->WriteSMBusValue(0x20, 0x07, false, 1);
        return S_OK;
#elif TEST_PLUGIN_KIND == KIND_FORGED_DONE
        // Finds the worker's report pipe on its command line, says "done" on it and ends the
        // process, as if the run had been carried out to the end.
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
#elif TEST_PLUGIN_KIND == KIND_RUNTIME_IMPORT
        (void)host;
        return memchr("abc", 'b', 3) != nullptr ? S_OK : static_cast<HRESULT>(0x80004005u);
#else
        (void)host;
        return S_OK;
#endif
    }

#if TEST_PLUGIN_KIND == KIND_FAULTING_RENDER
    HRESULT OnRender() override {
        Fault();
        return S_OK;
    }
#endif
};


#if TEST_PLUGIN_KIND == KIND_WRONG_CONVENTION
// A plug-in whose operations are plain cdecl functions, as a compiler that passes this on the stack
// would make them: called as thiscall members, they leave their arguments on the stack.
HRESULT __cdecl CdeclInitialize(void*, IVarnelKernelHost*, PluginDllArgs*) {
    return S_OK;
}

HRESULT __cdecl CdeclOperation(void*) {
    return S_OK;
}

const void* const kCdeclTable[] = {reinterpret_cast<const void*>(&CdeclInitialize),
                                   reinterpret_cast<const void*>(&CdeclOperation),
                                   reinterpret_cast<const void*>(&CdeclOperation),
                                   reinterpret_cast<const void*>(&CdeclOperation)};
struct CdeclPlugin {
    const void* const* table;
};
CdeclPlugin g_cdeclPlugin = {kCdeclTable};
#endif

}  // namespace

#if TEST_PLUGIN_KIND == KIND_WRONG_CONVENTION
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    return reinterpret_cast<IVarnelLoaderPlugin*>(&g_cdeclPlugin);
}
#elif TEST_PLUGIN_KIND == KIND_NO_FACTORY
extern "C" int NotTheFactory() {
    return 0;
}
#else
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
#if TEST_PLUGIN_KIND == KIND_NULL_FACTORY
    return nullptr;
#else
    // A new object on every call, as a host expects, from a few slots of static storage.
    const unsigned kSlots = 8;
    alignas(TestPlugin) static unsigned char storage[kSlots][sizeof(TestPlugin)];
    static unsigned used = 0;
    return new (storage[used++ % kSlots]) TestPlugin();
#endif
}
#endif

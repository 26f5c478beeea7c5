// The test plug-ins that test how the module is built, loaded and unloaded: its factory (none,
// one that returns null or hangs, one exported by name only), its imports, its base relocations,
// an instruction the console lacks, its static initialisers, its TLS callbacks and its entry
// function. Their objects behave well unless their block says otherwise.
#include "TestPlugin.h"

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

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
#if defined(TEST_PLUGIN_MISSING_IMPORT)
        (void)host;
        VarnelNoSuchFunction();
        return S_OK;
#elif defined(TEST_PLUGIN_RUNTIME_IMPORT)
        (void)host;
        return memchr("abc", 'b', 3) != nullptr ? S_OK : kFailed;
#elif defined(TEST_PLUGIN_WRONG_RELOCATIONS)
        (void)host;
        return g_greetingPointers[0][0] == 'h' ? S_OK : kFailed;
#elif defined(TEST_PLUGIN_UNRUN_CONSTRUCTOR)
        if (host == nullptr) {
            return E_POINTER;
        }
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        if (console != nullptr) {
            console->Print(greeting.text != nullptr ? greeting.text : "never constructed");
        }
        return S_OK;
#else
        (void)host;
        return S_OK;
#endif
    }
};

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

#if defined(TEST_PLUGIN_NO_FACTORY)
extern "C" int NotTheFactory() { return 0; }
#elif defined(TEST_PLUGIN_NULL_FACTORY)
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return nullptr; }
#elif defined(TEST_PLUGIN_HANG_EVERYWHERE)
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    for (;;) {
        Sleep(1000);
    }
}
#else
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }
#endif

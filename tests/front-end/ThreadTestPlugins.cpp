// The test plug-ins that start a thread of their own in OnInitialize, which runs on after it,
// prints through the host, ends the process, faults, or never starts: the entry function hangs as
// it would begin.
#include "TestPlugin.h"

namespace {

// What the plug-in's own thread does.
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
#else  // thread-faults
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

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override { return StartPluginThread(host); }
};

}  // namespace

#if defined(TEST_PLUGIN_THREAD_ATTACH_HANG)
// An entry function (CMakeLists.txt links this plug-in with one) that hangs as a thread starts:
// the one the plug-in starts in OnInitialize.
extern "C" int __stdcall DllMain(void*, uint32_t reason, void*) {
    const uint32_t kThreadAttach = 2;
    while (reason == kThreadAttach) {
        Sleep(1000);
    }
    return 1;
}
#endif

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

// The test plug-ins that reach past the host into the process that runs them: they end it, hang
// it, write to its standard output, forge or damage the worker's report and end its supervisor.
#include "TestPlugin.h"

namespace {

#if defined(TEST_PLUGIN_EXIT_ZERO)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override { ExitProcess(0); }
};
#endif

#if defined(TEST_PLUGIN_EXIT_FIVE)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override { ExitProcess(5); }
};
#endif

#if defined(TEST_PLUGIN_HANG)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        for (;;) {
            Sleep(1000);
        }
    }
};
#endif

#if defined(TEST_PLUGIN_STRAY_OUTPUT)
// Writes past the host console, to the process's own standard output.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        static const char kStray[] = "stray \x1b[31mtext\n";
        uint32_t written = 0;
        WriteFile(GetStdHandle(kStdOutputHandle), kStray, sizeof(kStray) - 1, &written, nullptr);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_FORGED_DONE)
// Looks for the worker's report pipe on its command line (where an earlier simulator put it),
// says "done" on what it finds there and ends the process, as if the run had been carried out
// to the end.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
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
    }
};
#endif

#if defined(TEST_PLUGIN_DAMAGED_REPORT)
// Finds the memory the worker reports through (a mapping of its own, read and write, of the
// ring's size: two counters, two words and a megabyte) and appends a line of garbage to what the
// worker reported, then carries on as if nothing had happened.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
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
    }
};
#endif

#if defined(TEST_PLUGIN_ENDS_THE_SUPERVISOR)
// Ends the process that started the worker, the simulator's supervisor, with code 0, as if the
// run had gone well, and then its own.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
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
    }
};
#endif

}  // namespace

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

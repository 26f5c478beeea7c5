// The test plug-ins whose own code fails: an error returned, a fault, a C++ exception, a trap, an
// SEH chain left broken, a frame deeper than a page, a fault only a later call reaches.
#include "TestPlugin.h"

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

#if defined(TEST_PLUGIN_FAILING_INIT)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override { return kFailed; }
};
#endif

#if defined(TEST_PLUGIN_FAULTING_INIT)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        Fault();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_FAULTING_RENDER)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override { return S_OK; }
    HRESULT OnRender() override {
        Fault();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_DEEP_NULL_WRITE) || defined(TEST_PLUGIN_FRAMES_NULL_WRITE)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        NullWriteThreeDeep();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_CPP_EXCEPTION)
// What an MSVC-ABI throw does once no handler in the plug-in takes it: raise the C++ exception code.
void Throw() {
    const uintptr_t arguments[] = {0x19930520u, 0, 0};
    RaiseException(0xE06D7363u, kExceptionNoncontinuable, 3, arguments);
}

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        Throw();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_HIDDEN_FAULT)
// A filter that hides every fault: the process ends as if all had gone well.
long __stdcall HideFault(ExceptionPointers*) { ExitProcess(0); }

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        SetUnhandledExceptionFilter(HideFault);
        Fault();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_PASSING_FILTER)
// A filter that passes every fault on, to the system's default handling.
long __stdcall PassFault(ExceptionPointers*) { return kExceptionContinueSearch; }

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        SetUnhandledExceptionFilter(PassFault);
        Fault();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_STALE_SEH)
int __cdecl PassOn(void*, void*, void*, void*) {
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

// A function that returned without taking its SEH record off the chain, whose frame the next
// call then fills: the chain leads into garbage when the null write faults.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        LeaveStaleSehRecord();
        FillStack();
        Fault();
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_READS_FS)
// Reads the head of its SEH chain from its thread block, which a console host does not give.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        void* chain;
        __asm__ volatile("movl %%fs:0, %0" : "=r"(chain));
        return chain != nullptr ? S_OK : kFailed;
    }
};
#endif

#if defined(TEST_PLUGIN_BREAKPOINT)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        __asm__ volatile("int3");
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_SOFTWARE_INTERRUPT)
// Asks for a Windows system service the old way, which no console host serves.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        __asm__ volatile("int $0x2E" ::"a"(0), "d"(0));
        return S_OK;
    }
};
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

// A frame of 256 KiB, and one of 64 KiB called from it: each function's prologue calls the
// runtime's stack probe (__chkstk), which touches every page of the frame in order.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        if (console != nullptr) {
            console->Print(FillDeepFrame() ? "the deep frames held" : "the deep frames lost a byte");
        }
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_HEAP_DOUBLE_FREE)
// Frees a block of the process heap twice, through its own imports.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        void* block = HeapAlloc(GetProcessHeap(), 0, 16);
        HeapFree(GetProcessHeap(), 0, block);
        HeapFree(GetProcessHeap(), 0, block);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_LATE_FAULT)
// Faults on the third notification after it was initialised again: no fixed plan gets there.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override {
        ++initializations_;
        notificationsSinceAgain_ = 0;
        return S_OK;
    }
    HRESULT OnNotify(PluginEvent, void*) override {
        if (initializations_ >= 2 && ++notificationsSinceAgain_ == 3) {
            Fault();
        }
        return S_OK;
    }

private:
    unsigned initializations_ = 0;
    unsigned notificationsSinceAgain_ = 0;
};
#endif

}  // namespace

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

// The test plug-ins that break the calling convention of the interface: plain cdecl functions
// called as thiscall members, and an OnInitialize that returns with a part of the caller's state
// changed that every x86 calling convention preserves.
#include "TestPlugin.h"

namespace {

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
#else
// OnInitialize written in assembly, so that no compiler puts back what it changes: the callee-saved
// registers, the frame pointer, the direction flag, or the x87 control word.
#if defined(TEST_PLUGIN_CLOBBERED_REGISTERS)
#define TEST_PLUGIN_CHANGE "xorl %ebx, %ebx\n\txorl %esi, %esi\n\txorl %edi, %edi\n\t"
#elif defined(TEST_PLUGIN_CLOBBERED_FRAME_POINTER)
#define TEST_PLUGIN_CHANGE "xorl %ebp, %ebp\n\t"
#elif defined(TEST_PLUGIN_DIRECTION_FLAG)
#define TEST_PLUGIN_CHANGE "std\n\t"
#elif defined(TEST_PLUGIN_UNMASKED_FPU)
// Every x87 exception unmasked (control word 0x0340).
#define TEST_PLUGIN_CHANGE "pushl $0x0340\n\tfldcw (%esp)\n\taddl $4, %esp\n\t"
#else  // fpu-precision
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

#if defined(TEST_PLUGIN_WRONG_CONVENTION)
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return reinterpret_cast<IVarnelLoaderPlugin*>(&g_cdeclPlugin); }
#else
extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() {
    // A new object on every call, as a host expects.
    return reinterpret_cast<IVarnelLoaderPlugin*>(&g_brokenPlugins[g_brokenPluginsUsed++ % 8]);
}
#endif

// Loads the Windows module in the Windows loader, as a console host built with an MSVC-compatible
// compiler would, and drives it through the shared headers.
//
// Usage: ModuleLoaderTest.exe MODULE.dll msvc|gnu COLOUR
// The C++ ABI names the export names to look for: msvc (MSVC-decorated, what a console host built
// with an MSVC-compatible compiler binds) or gnu (g++'s, for hosts built with MinGW-w64). The
// colour is one of LoaderPlugin/LedColours.txt.
// Prints each failed check and a closing line "N passed, N failed"; exits 1 on any failure. A
// failed check about loading names the module and the Windows error code.
#include "IVarnelLoaderPlugin.h"
#include "LoaderPluginFactory.h"
#include "LoaderTestKernel32.h"
#include "LoaderTestSupport.h"
#include "SmcLed.h"

namespace {

const char* g_modulePath = "";

// A check about loading or binding the module: on failure it also says which file and why, with
// the error code of the call that failed.
void CheckLoading(bool ok, const char* what, uint32_t error) {
    if (ok) {
        Check(true, what);
        return;
    }
    Line line;
    line.Text(what).Text(" (module ").Text(g_modulePath).Text(", Windows error ").Decimal(error).Text(")");
    Check(false, line.Data());
}

// The same, right after a Windows call: its error code is the thread's last error.
void CheckLoading(bool ok, const char* what) { CheckLoading(ok, what, GetLastError()); }

struct Colour {
    const char* name;
    uint32_t states;
    const char* text;
};

const Colour kColours[] = {
#include "LedColourRows.inc"
};

// The names under which a C++ ABI exports what the checks bind, and where its objects' table
// pointer points relative to the exported table symbol.
struct AbiNames {
    const char* name;
    const char* table;
    const char* onInitialize;
    const char* onFrameMove;
    const char* onRender;
    const char* onNotify;
    const char* copyConstructor;
    const char* copyAssignment;
    uint32_t tablePointerOffset;  // g++'s table starts with the offset to top and the type slot.
};

const AbiNames kAbis[] = {
    {"msvc", "??_7LoaderPlugin@@6B@", "?OnInitialize@LoaderPlugin@@UAEJPAVIVarnelKernelHost@@PAUPluginDllArgs@@@Z",
     "?OnFrameMove@IVarnelLoaderPlugin@@UAEJXZ", "?OnRender@IVarnelLoaderPlugin@@UAEJXZ",
     "?OnNotify@IVarnelLoaderPlugin@@UAEJW4PluginEvent@@PAX@Z", "??0LoaderPlugin@@QAE@ABV0@@Z",
     "??4LoaderPlugin@@QAEAAV0@ABV0@@Z", 0},
    {"gnu", "_ZTV12LoaderPlugin", "_ZN12LoaderPlugin12OnInitializeEP17IVarnelKernelHostP13PluginDllArgs",
     "_ZN19IVarnelLoaderPlugin11OnFrameMoveEv", "_ZN19IVarnelLoaderPlugin8OnRenderEv",
     "_ZN19IVarnelLoaderPlugin8OnNotifyE11PluginEventPv", "_ZN12LoaderPluginC1ERKS_", "_ZN12LoaderPluginaSERKS_",
     2 * sizeof(void*)},
};

// What a start of the plug-in must have called: the lookups, the line if there is a console,
// and the two LED writes if there are OS services.
void CheckStart(const RecordingHost& sink, const Colour& colour, bool hasOs, bool hasConsole, const char* what) {
    uint32_t expected = 2 + (hasOs ? (hasConsole ? 3 : 2) : 0);
    Line name;
    name.Text(what).Text(": number of host calls");
    Check(sink.Count() == expected, name.Data());
    if (sink.Count() != expected) {
        return;
    }
    name = Line();
    name.Text(what).Text(": lookups of both services, OS services first");
    Check(sink.Call(0).call == HostCall::GetInterface && TextEqual(sink.Call(0).text, "IVarnelHostOs") &&
              sink.Call(1).call == HostCall::GetInterface && TextEqual(sink.Call(1).text, "IVarnelHostConsole"),
          name.Data());
    if (!hasOs) {
        return;
    }
    uint32_t next = 2;
    if (hasConsole) {
        name = Line();
        name.Text(what).Text(": the colour's console line, unchanged");
        Check(sink.Call(2).call == HostCall::Print && TextEqual(sink.Call(2).text, colour.text), name.Data());
        next = 3;
    }
    const RecordedCall& states = sink.Call(next);
    const RecordedCall& mode = sink.Call(next + 1);
    name = Line();
    name.Text(what).Text(": LED states written to SMC register 0x08");
    Check(states.call == HostCall::WriteSMBusValue && states.device == 0x20 && states.reg == 0x08 && !states.word &&
              states.value == colour.states,
          name.Data());
    name = Line();
    name.Text(what).Text(": then 1 written to SMC register 0x07");
    Check(mode.call == HostCall::WriteSMBusValue && mode.device == 0x20 && mode.reg == 0x07 && !mode.word &&
              mode.value == 1,
          name.Data());
}

uint32_t g_failedAllocations = 0;

void* __stdcall FailingHeapAlloc(Handle, uint32_t, uintptr_t) {
    ++g_failedAllocations;
    return nullptr;
}

LoaderPluginFactoryFunction g_threadFactory = nullptr;

uint32_t __stdcall ThreadBody(void*) {
    IVarnelLoaderPlugin* plugin = g_threadFactory();
    return plugin != nullptr && plugin->OnFrameMove() == E_NOTIMPL ? 0 : 1;
}

// Plug-in object layout as the module's compiler lays it out: the table pointer, then the fields.
struct PluginView {
    const void* table;
    uint32_t reserved;
    IVarnelHostOs* os;
    IVarnelHostConsole* console;
    uint8_t buffer[256];
    uint8_t smallBuffer[64];
};

typedef void(__thiscall* CopyConstructor)(void* self, const void* other);
typedef void*(__thiscall* CopyAssignment)(void* self, const void* other);
typedef int(__stdcall* EntryFunction)(void* module, uint32_t reason, void* reserved);

bool SameBytes(const uint8_t* left, const uint8_t* right, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        if (left[i] != right[i]) {
            return false;
        }
    }
    return true;
}

// Hosts that lack what the plug-in needs.
struct DegradedHost {
    bool os;
    bool console;
    HRESULT expected;
    const char* what;
};

const DegradedHost kDegradedHosts[] = {
    {false, true, E_NOINTERFACE, "no OS services"},
    {false, false, E_NOINTERFACE, "no services at all"},
    {true, false, S_OK, "no console"},
};

void CheckDegradedHost(IVarnelLoaderPlugin* plugin, const Colour& colour, const DegradedHost& c) {
    RecordingHost host(c.os, c.console);
    Check(plugin->OnInitialize(&host, nullptr) == c.expected, c.what);
    CheckStart(host, colour, c.os, c.console, c.what);
}

void DriveThePlugin(LoaderPluginFactoryFunction factory, const Colour& colour) {
    RecordingHost host(true, true);
    RecordingHost& sink = host;
    PluginDllArgs args = {sizeof(PluginDllArgs), 1, "VarnelLoaderPlugin.dll"};

    IVarnelLoaderPlugin* plugin = factory();
    IVarnelLoaderPlugin* other = factory();
    Check(plugin != nullptr && other != nullptr && plugin != other, "two factory calls give two objects");
    if (plugin == nullptr || other == nullptr) {
        return;
    }
    const PluginView* view = reinterpret_cast<const PluginView*>(plugin);
    Check(view->os == nullptr && view->console == nullptr, "a new object knows no host");

    Check(plugin->OnFrameMove() == E_NOTIMPL && plugin->OnRender() == E_NOTIMPL &&
              plugin->OnNotify(PluginEventNone, nullptr) == E_NOTIMPL && sink.Count() == 0,
          "E_NOTIMPL and no host call before OnInitialize");

    Check(plugin->OnInitialize(&host, &args) == S_OK, "OnInitialize returns S_OK");
    CheckStart(sink, colour, true, true, "first start");
    Check(host.SmcRegister(kSmcLedStatesRegister) == colour.states &&
              host.SmcRegister(kSmcLedModeRegister) == kSmcLedModeCustom,
          "the SMC shows the colour");
    Check(view->os == host.Os() && view->console == host.Console(), "the object keeps both services");

    sink.Clear();
    int data = 7;
    Check(plugin->OnFrameMove() == E_NOTIMPL && plugin->OnRender() == E_NOTIMPL &&
              plugin->OnNotify(PluginEventShutdown, &data) == E_NOTIMPL &&
              plugin->OnNotify(static_cast<PluginEvent>(-1), nullptr) == E_NOTIMPL && sink.Count() == 0,
          "E_NOTIMPL and no host call after OnInitialize");

    Check(plugin->OnInitialize(&host, nullptr) == S_OK, "a second OnInitialize, without args, returns S_OK");
    CheckStart(sink, colour, true, true, "second start");

    sink.Clear();
    Check(other->OnInitialize(nullptr, &args) == E_POINTER && sink.Count() == 0, "no host: E_POINTER and no call");
    for (const DegradedHost& c : kDegradedHosts) {
        CheckDegradedHost(other, colour, c);
    }
}

// The image headers that the checks look at, read from the module file or the loaded image.
struct ImageHeaders {
    uint16_t machine;
    uint16_t characteristics;
    uint32_t entryPointRva;
    uint32_t imageBase;
    uint32_t sizeOfImage;
    uint16_t dllCharacteristics;
    uint32_t importRva;
};

const uint16_t kMachineI386 = 0x014C;
const uint16_t kFileDll = 0x2000;

uint32_t Read32(const uint8_t* bytes, uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t Read16(const uint8_t* bytes, uint32_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }

// The headers of a PE32 image held in size bytes; false when they are not all there.
bool ReadImageHeaders(const uint8_t* bytes, uint32_t size, ImageHeaders* headers) {
    const uint32_t kFileHeaderBytes = 20;
    const uint32_t kOptionalHeaderBytes = 224;  // PE32 with all 16 directories.
    if (size < 0x40 || Read16(bytes, 0) != 0x5A4D) {
        return false;
    }
    uint32_t pe = Read32(bytes, 0x3C);
    if (pe > size || size - pe < 4 + kFileHeaderBytes + kOptionalHeaderBytes || Read32(bytes, pe) != 0x00004550) {
        return false;
    }
    uint32_t optional = pe + 4 + kFileHeaderBytes;
    headers->machine = Read16(bytes, pe + 4);
    headers->characteristics = Read16(bytes, pe + 4 + 18);
    headers->entryPointRva = Read32(bytes, optional + 16);
    headers->imageBase = Read32(bytes, optional + 28);
    headers->sizeOfImage = Read32(bytes, optional + 56);
    headers->dllCharacteristics = Read16(bytes, optional + 70);
    headers->importRva = Read32(bytes, optional + 104);
    return Read16(bytes, optional) == 0x010B;
}

bool SameName(const char* left, const char* right) {
    for (; *left != '\0' && *right != '\0'; ++left, ++right) {
        char a = *left >= 'A' && *left <= 'Z' ? static_cast<char>(*left + 32) : *left;
        char b = *right >= 'A' && *right <= 'Z' ? static_cast<char>(*right + 32) : *right;
        if (a != b) {
            return false;
        }
    }
    return *left == *right;
}

// The slot of the loaded module's import address table that holds function of dll, or null.
void** FindImportSlot(ModuleHandle module, const char* dll, const char* function) {
    uint8_t* image = static_cast<uint8_t*>(module);
    ImageHeaders headers = {};
    if (!ReadImageHeaders(image, 4096, &headers) || headers.importRva == 0) {
        return nullptr;
    }
    for (uint32_t at = headers.importRva; Read32(image, at + 12) != 0; at += 20) {
        if (!SameName(reinterpret_cast<const char*>(image + Read32(image, at + 12)), dll)) {
            continue;
        }
        uint32_t names = Read32(image, at) != 0 ? Read32(image, at) : Read32(image, at + 16);
        void** slots = reinterpret_cast<void**>(image + Read32(image, at + 16));
        for (uint32_t i = 0; Read32(image, names + 4 * i) != 0; ++i) {
            uint32_t entry = Read32(image, names + 4 * i);
            if ((entry & 0x80000000u) == 0 && TextEqual(reinterpret_cast<const char*>(image + entry + 2), function)) {
                return &slots[i];
            }
        }
    }
    return nullptr;
}

void CheckExportedMembers(ModuleHandle module, LoaderPluginFactoryFunction factory, const AbiNames& abi) {
    const uint8_t* table = static_cast<const uint8_t*>(GetProcAddress(module, abi.table));
    void* onInitialize = GetProcAddress(module, abi.onInitialize);
    void* onFrameMove = GetProcAddress(module, abi.onFrameMove);
    void* onRender = GetProcAddress(module, abi.onRender);
    void* onNotify = GetProcAddress(module, abi.onNotify);
    auto copyConstruct = reinterpret_cast<CopyConstructor>(GetProcAddress(module, abi.copyConstructor));
    auto copyAssign = reinterpret_cast<CopyAssignment>(GetProcAddress(module, abi.copyAssignment));
    CheckLoading(table && onInitialize && onFrameMove && onRender && onNotify && copyConstruct && copyAssign,
                 "the class members are exported by name");
    if (!(table && copyConstruct && copyAssign)) {
        return;
    }
    IVarnelLoaderPlugin* plugin = factory();
    if (plugin == nullptr) {
        return;
    }
    // The table pointer points at the operations in order, past any leading entries of the ABI.
    void* const* slots = *reinterpret_cast<void* const* const*>(plugin);
    Check(reinterpret_cast<const uint8_t*>(slots) == table + abi.tablePointerOffset, "objects use the exported table");
    Check(slots[0] == onInitialize && slots[1] == onFrameMove && slots[2] == onRender && slots[3] == onNotify,
          "table order OnInitialize, OnFrameMove, OnRender, OnNotify");

    RecordingHost host(true, true);
    plugin->OnInitialize(&host, nullptr);
    PluginView* source = reinterpret_cast<PluginView*>(plugin);
    source->reserved = 0xA5A5A5A5u;
    for (uint32_t i = 0; i < sizeof(source->buffer); ++i) {
        source->buffer[i] = static_cast<uint8_t>(i);
    }
    PluginView constructed = {};
    copyConstruct(&constructed, plugin);
    PluginView assigned = {};
    Check(copyAssign(&assigned, plugin) == &assigned, "copy assignment returns its object");
    Check(constructed.table == slots && constructed.os == host.Os() && constructed.console == host.Console() &&
              constructed.reserved == 0xA5A5A5A5u &&
              SameBytes(constructed.buffer, source->buffer, sizeof(source->buffer)),
          "the exported copy constructor copies every field and makes a LoaderPlugin");
    Check(assigned.table == nullptr && assigned.os == host.Os() && assigned.console == host.Console() &&
              SameBytes(assigned.buffer, source->buffer, sizeof(source->buffer)),
          "the exported copy assignment copies the fields and leaves the table pointer");
}

void CheckFailedAllocation(ModuleHandle module, LoaderPluginFactoryFunction factory) {
    void** slot = FindImportSlot(module, "kernel32.dll", "HeapAlloc");
    Check(slot != nullptr, "the module allocates with kernel32's HeapAlloc");
    if (slot == nullptr) {
        return;
    }
    uint32_t oldProtection = 0;
    VirtualProtect(slot, sizeof(void*), kPageReadWrite, &oldProtection);
    void* real = *slot;
    *slot = reinterpret_cast<void*>(&FailingHeapAlloc);
    IVarnelLoaderPlugin* plugin = factory();
    *slot = real;
    VirtualProtect(slot, sizeof(void*), oldProtection, &oldProtection);
    Check(plugin == nullptr && g_failedAllocations == 1, "the factory returns null when allocation fails");
    Check(factory() != nullptr, "the factory works again once memory is back");
}

void CheckEntryFunction(ModuleHandle module, const ImageHeaders& headers) {
    auto entry = reinterpret_cast<EntryFunction>(static_cast<uint8_t*>(module) + headers.entryPointRva);
    uint8_t* before =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, headers.sizeOfImage, kMemCommit | kMemReserve, kPageReadWrite));
    if (before == nullptr) {
        Check(false, "memory for a copy of the image");
        return;
    }
    const uint8_t* image = static_cast<const uint8_t*>(module);
    for (uint32_t i = 0; i < headers.sizeOfImage; ++i) {
        before[i] = image[i];
    }
    const uint32_t reasons[] = {1, 2, 3, 0};  // Process attach, thread attach and detach, process detach.
    bool allSucceeded = true;
    for (uint32_t reason : reasons) {
        allSucceeded = allSucceeded && entry(module, reason, nullptr) != 0;
    }
    Check(allSucceeded, "the entry function reports success for all four reasons");
    Check(SameBytes(before, image, headers.sizeOfImage), "the entry function changes nothing in the module");
    VirtualFree(before, 0, kMemRelease);
}

void CheckThread(LoaderPluginFactoryFunction factory) {
    g_threadFactory = factory;
    Handle thread = CreateThread(nullptr, 0, ThreadBody, nullptr, 0, nullptr);
    Check(thread != nullptr, "a thread starts while the module is loaded");
    if (thread == nullptr) {
        return;
    }
    WaitForSingleObject(thread, kInfinite);
    uint32_t exitCode = 1;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    Check(exitCode == 0, "a plug-in object made and called on another thread works");
}

void RunModuleTests(const wchar_t* path, const AbiNames& abi, const Colour& colour) {
    static uint8_t fileStart[4096];
    uint32_t read = 0;
    ImageHeaders headers = {};
    Handle file = CreateFileW(path, kGenericRead, kFileShareRead, nullptr, kOpenExisting, 0, nullptr);
    uint32_t readError = file == kInvalidHandle ? GetLastError() : 0;
    if (file != kInvalidHandle) {
        readError = ReadFile(file, fileStart, sizeof(fileStart), &read, nullptr) ? 0 : GetLastError();
        CloseHandle(file);
    }
    CheckLoading(readError == 0 && ReadImageHeaders(fileStart, read, &headers),
                 "the module file has Windows module headers", readError);
    Check(headers.machine == kMachineI386 && (headers.characteristics & kFileDll) != 0,
          "the module is a 32-bit x86 DLL");
    Check((headers.dllCharacteristics & 0x0040) != 0, "the module may be loaded at any base");
    Check((headers.dllCharacteristics & 0x0100) != 0, "the module is NX-compatible");

    // Take the module's preferred place, so that the loader must apply its relocations.
    void* preferred = reinterpret_cast<void*>(static_cast<uintptr_t>(headers.imageBase));
    void* reservation = VirtualAlloc(preferred, headers.sizeOfImage, kMemReserve, kPageNoAccess);
    Check(reservation == preferred, "the module's preferred base could be reserved");

    ModuleHandle module = LoadLibraryExW(path, nullptr, 0);
    CheckLoading(module != nullptr, "LoadLibrary loads the module");
    if (module == nullptr) {
        return;
    }
    Check(module != preferred, "the module was relocated");
    void* byName = GetProcAddress(module, "LoaderPluginFactory");
    void* byOrdinal = GetProcAddress(module, reinterpret_cast<const char*>(static_cast<uintptr_t>(1)));
    CheckLoading(byName != nullptr && byName == byOrdinal, "the factory is exported by name and as ordinal 1");
    if (byName != nullptr) {
        auto factory = reinterpret_cast<LoaderPluginFactoryFunction>(byName);
        DriveThePlugin(factory, colour);
        CheckExportedMembers(module, factory, abi);
        CheckFailedAllocation(module, factory);
        CheckEntryFunction(module, headers);
        CheckThread(factory);
    }
    CheckLoading(FreeLibrary(module) != 0, "FreeLibrary unloads the module");
    Check(GetModuleHandleA("VarnelLoaderPlugin.dll") == nullptr, "the module is gone after unloading");
    if (reservation != nullptr) {
        VirtualFree(reservation, 0, kMemRelease);
    }
}

}  // namespace

extern "C" __declspec(noreturn) void __stdcall ProgramEntry() {
    SetErrorMode(kSemFailCriticalErrors | kSemNoGpFaultErrorBox | kSemNoOpenFileErrorBox);
    static Arguments arguments;
    const char* abiName = arguments.At(2);
    const char* colourName = arguments.At(3);
    const AbiNames* abi = nullptr;
    for (const AbiNames& a : kAbis) {
        if (abiName != nullptr && TextEqual(a.name, abiName)) {
            abi = &a;
        }
    }
    const Colour* colour = nullptr;
    for (const Colour& c : kColours) {
        if (colourName != nullptr && TextEqual(c.name, colourName)) {
            colour = &c;
        }
    }
    if (arguments.Count() != 4 || abi == nullptr || colour == nullptr) {
        Line().Text("usage: ModuleLoaderTest MODULE.dll msvc|gnu COLOUR").Write();
        ExitProcess(2);
    }
    g_modulePath = arguments.At(1);
    RunModuleTests(arguments.Wide(1), *abi, *colour);
    Line name;
    name.Text(abi->name).Text(" ").Text(colour->name);
    FinishChecks(name.Data());
}

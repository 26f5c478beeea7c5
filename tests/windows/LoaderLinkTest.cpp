// Binds the module's class at link time, as a console host built by an MSVC-compatible compiler
// can: LoaderPlugin is declared __declspec(dllimport) and the program links the import library
// that lld-link made for the module, so every member used here is found by the name this
// compiler gives it. It constructs a plug-in through the imported constructor, copies it through
// the imported copy constructor and copy assignment, and starts each object through its table.
//
// Usage: LoaderLinkTest.exe COLOUR (the module of that colour must be found by the loader)
#define VARNEL_LOADER_PLUGIN_API __declspec(dllimport)
#include "LoaderPlugin.h"
#include "LoaderTestKernel32.h"
#include "LoaderTestSupport.h"
#include "SmcLed.h"

namespace {

struct Colour {
    const char* name;
    uint32_t states;
    const char* text;
};

const Colour kColours[] = {
#include "LedColourRows.inc"
};

// One start of the plug-in: S_OK, the console line and the LED written in the colour.
void CheckStart(LoaderPlugin& plugin, const Colour& colour, const char* what) {
    RecordingHost host(true, true);
    Line name;
    name.Text(what).Text(": OnInitialize returns S_OK, prints the line and lights the LED");
    Check(plugin.OnInitialize(&host, nullptr) == S_OK && host.Count() == 5 && host.Call(2).call == HostCall::Print &&
              TextEqual(host.Call(2).text, colour.text) && host.SmcRegister(kSmcLedStatesRegister) == colour.states &&
              host.SmcRegister(kSmcLedModeRegister) == kSmcLedModeCustom,
          name.Data());
}

}  // namespace

extern "C" __declspec(noreturn) void __stdcall ProgramEntry() {
    SetErrorMode(kSemFailCriticalErrors | kSemNoGpFaultErrorBox | kSemNoOpenFileErrorBox);
    static Arguments arguments;
    const Colour* colour = nullptr;
    for (const Colour& c : kColours) {
        if (arguments.At(1) != nullptr && TextEqual(c.name, arguments.At(1))) {
            colour = &c;
        }
    }
    if (arguments.Count() != 2 || colour == nullptr) {
        Line().Text("usage: LoaderLinkTest COLOUR").Write();
        ExitProcess(2);
    }
    LoaderPlugin constructed;
    Check(constructed.OnFrameMove() == E_NOTIMPL, "the imported constructor makes a plug-in with the module's table");
    CheckStart(constructed, *colour, "constructed");
    LoaderPlugin copied(constructed);
    CheckStart(copied, *colour, "copy-constructed");
    LoaderPlugin assigned;
    LoaderPlugin& result = assigned = copied;
    Check(&result == &assigned, "the imported copy assignment returns its object");
    CheckStart(assigned, *colour, "assigned");
    IVarnelLoaderPlugin* through = &copied;
    Check(through->OnRender() == E_NOTIMPL && through->OnNotify(PluginEventShutdown, nullptr) == E_NOTIMPL,
          "the other operations report E_NOTIMPL through the table");
    Line name;
    name.Text("link ").Text(colour->name);
    FinishChecks(name.Data());
}

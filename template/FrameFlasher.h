// FrameFlasher: a loader plug-in that counts the host's frames, flashes the console's LED orange
// and off every kFramesPerFlash frames and says so on the host's console.
//
// It is written as everyday C++: a global object built before the host calls the module (its
// constructor runs when the module is loaded) and destroyed when it is unloaded, the LED's phases
// as a small class hierarchy made with new and deleted through a virtual destructor, a local
// buffer larger than a page and text formatted with VarnelFormat.h.
#ifndef FRAME_FLASHER_FRAME_FLASHER_H
#define FRAME_FLASHER_FRAME_FLASHER_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"

// What the LED shows until the next flash; each phase makes the one after it.
class LedPhase {
public:
    virtual ~LedPhase() = default;
    virtual uint32_t States() const = 0;
    virtual const char* Name() const = 0;
    // The next phase, made with new (null when the module's memory is exhausted).
    virtual LedPhase* Next() const = 0;
};

class FrameFlasher : public IVarnelLoaderPlugin {
public:
    FrameFlasher();

    // Looks up the host's OS services and console, greets and lights the LED orange.
    // Returns E_POINTER without a host, E_NOINTERFACE without OS services (no LED then) and
    // E_OUTOFMEMORY (0x8007000E) without memory for the LED's phase.
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs* args) override;

    // Counts the frame; every kFramesPerFlash frames moves the LED to its next phase and prints
    // the frame count and the time the host has run at kFramesPerSecond.
    HRESULT OnFrameMove() override;

private:
    void ShowLed();
    void Print(const char* text);

    IVarnelHostOs* hostOs_;  // Borrowed from the host; null until OnInitialize.
    IVarnelHostConsole* hostConsole_;  // Borrowed from the host; may stay null.
    LedPhase* phase_;  // Owned; null until OnInitialize.
    uint64_t frames_;  // Frames since the object was made.
};

#endif  // FRAME_FLASHER_FRAME_FLASHER_H

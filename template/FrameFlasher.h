// FrameFlasher: a loader plug-in that counts the host's frames, flashes the console's LED orange
// and off every kFramesPerFlash frames and says so on the host's console.
#ifndef FRAME_FLASHER_FRAME_FLASHER_H
#define FRAME_FLASHER_FRAME_FLASHER_H

#include <stdint.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelLoaderPlugin.h"

class FrameFlasher : public IVarnelLoaderPlugin {
public:
    FrameFlasher();

    // Looks up the host's OS services and console, greets and lights the LED orange.
    // Returns E_POINTER without a host and E_NOINTERFACE without OS services (no LED then).
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs* args) override;

    // Counts the frame; every kFramesPerFlash frames switches the LED and prints the frame count
    // and the time the host has run at kFramesPerSecond.
    HRESULT OnFrameMove() override;

private:
    void ShowLed(uint32_t states);
    void Print(const char* text);

    IVarnelHostOs* hostOs_;            // Borrowed from the host; null until OnInitialize.
    IVarnelHostConsole* hostConsole_;  // Borrowed from the host; may stay null.
    uint64_t frames_;                  // Frames since the object was made.
    bool lit_;                         // Whether the LED shows orange now.
};

#endif  // FRAME_FLASHER_FRAME_FLASHER_H

#include "FrameFlasher.h"

#include "DecimalText.h"
#include "SmcLed.h"
#include "VarnelPluginFactory.h"

namespace {

const uint64_t kFramesPerFlash = 60;
const float kFramesPerSecond = 60.0f;
const uint32_t kLedOrange = 0xFF;  // Red and green in all four phases.
const uint32_t kLedOff = 0x00;

}  // namespace

// The module's LoaderPluginFactory: a new FrameFlasher on every call.
VARNEL_DEFINE_PLUGIN_FACTORY(FrameFlasher)

FrameFlasher::FrameFlasher() : hostOs_(nullptr), hostConsole_(nullptr), frames_(0), lit_(false) {}

HRESULT FrameFlasher::OnInitialize(IVarnelKernelHost* host, PluginDllArgs* /*args*/) {
    if (host == nullptr) {
        return E_POINTER;
    }
    hostOs_ = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
    hostConsole_ = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
    if (hostOs_ == nullptr) {
        return E_NOINTERFACE;
    }
    Print("FrameFlasher: flashing orange");
    ShowLed(kLedOrange);
    return S_OK;
}

HRESULT FrameFlasher::OnFrameMove() {
    ++frames_;
    if (frames_ % kFramesPerFlash != 0 || hostOs_ == nullptr) {
        return S_OK;
    }
    ShowLed(lit_ ? kLedOff : kLedOrange);

    // "FrameFlasher: frame 120, 2.0 s": the seconds in floating point, shown to a tenth.
    float seconds = static_cast<float>(frames_) / kFramesPerSecond;
    uint64_t tenths = static_cast<uint64_t>(seconds * 10.0f + 0.5f);
    char line[64];
    char* end = WriteText(line, "FrameFlasher: frame ");
    end = WriteDecimal(end, frames_);
    end = WriteText(end, ", ");
    end = WriteDecimal(end, tenths / 10);
    end = WriteText(end, ".");
    end = WriteDecimal(end, tenths % 10);
    WriteText(end, " s");
    Print(line);
    return S_OK;
}

void FrameFlasher::ShowLed(uint32_t states) {
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, states);
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
    lit_ = states != kLedOff;
}

void FrameFlasher::Print(const char* text) {
    if (hostConsole_ != nullptr) {
        hostConsole_->Print(text);
    }
}

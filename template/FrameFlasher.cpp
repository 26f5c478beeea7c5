#include "FrameFlasher.h"

#include <new>

#include "SmcLed.h"
#include "VarnelFormat.h"
#include "VarnelPluginFactory.h"

namespace {

const uint64_t kFramesPerFlash = 60;
const float kFramesPerSecond = 60.0f;
const uint32_t kLedOrange = 0xFF;  // Red and green in all four phases.
const uint32_t kLedOff = 0x00;
const HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);  // E_OUTOFMEMORY
const unsigned kReportBytes = 8 * 1024;  // a local buffer of two pages: the runtime probes them

class OrangePhase : public LedPhase {
public:
    uint32_t States() const override { return kLedOrange; }
    const char* Name() const override { return "orange"; }
    LedPhase* Next() const override;
};

class OffPhase : public LedPhase {
public:
    uint32_t States() const override { return kLedOff; }
    const char* Name() const override { return "off"; }
    LedPhase* Next() const override { return new (std::nothrow) OrangePhase(); }
};

LedPhase* OrangePhase::Next() const { return new (std::nothrow) OffPhase(); }

// The module's own record of its life, a global object: its constructor runs when the module is
// loaded, before the host calls the factory, its destructor when the module is unloaded, when it
// says goodbye on the console it was given.
class Lifetime {
public:
    Lifetime() : console_(nullptr), flashes_(0) {
        varnel::TextBuffer(greeting_) << "FrameFlasher: loaded, a flash every " << kFramesPerFlash << " frames";
    }
    ~Lifetime() {
        if (console_ != nullptr) {
            char line[64];
            varnel::TextBuffer(line) << "FrameFlasher: unloaded after " << flashes_ << " flashes";
            console_->Print(line);
        }
    }
    const char* Greeting() const { return greeting_; }
    void Attach(IVarnelHostConsole* console) { console_ = console; }
    void CountFlash() { ++flashes_; }

private:
    IVarnelHostConsole* console_;  // borrowed: the host's objects outlive the module
    unsigned flashes_;
    char greeting_[64];
};

Lifetime lifetime;

}  // namespace

// The module's LoaderPluginFactory: a new FrameFlasher on every call.
VARNEL_DEFINE_PLUGIN_FACTORY(FrameFlasher)

FrameFlasher::FrameFlasher() : hostOs_(nullptr), hostConsole_(nullptr), phase_(nullptr), frames_(0) {}

HRESULT FrameFlasher::OnInitialize(IVarnelKernelHost* host, PluginDllArgs* /*args*/) {
    if (host == nullptr) {
        return E_POINTER;
    }
    hostOs_ = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
    hostConsole_ = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
    if (hostOs_ == nullptr) {
        return E_NOINTERFACE;
    }
    lifetime.Attach(hostConsole_);
    Print(lifetime.Greeting());
    if (phase_ == nullptr) {
        phase_ = new (std::nothrow) OrangePhase();
        if (phase_ == nullptr) {
            return kOutOfMemory;
        }
    }
    ShowLed();
    return S_OK;
}

HRESULT FrameFlasher::OnFrameMove() {
    ++frames_;
    if (frames_ % kFramesPerFlash != 0 || hostOs_ == nullptr || phase_ == nullptr) {
        return S_OK;
    }
    LedPhase* next = phase_->Next();
    if (next == nullptr) {
        return S_OK;  // No memory for the next phase: the LED stays as it is.
    }
    delete phase_;
    phase_ = next;
    ShowLed();
    lifetime.CountFlash();

    // "FrameFlasher: frame 120, 2.0 s, LED off": the seconds in floating point, to a tenth.
    char report[kReportBytes];
    varnel::TextBuffer text(report);
    text << "FrameFlasher: frame " << frames_ << ", " << varnel::Fixed(frames_ / kFramesPerSecond, 1) << " s, LED "
         << phase_->Name();
    Print(text.Text());
    return S_OK;
}

void FrameFlasher::ShowLed() {
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, phase_->States());
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
}

void FrameFlasher::Print(const char* text) {
    if (hostConsole_ != nullptr) {
        hostConsole_->Print(text);
    }
}

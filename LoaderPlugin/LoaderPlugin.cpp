#include "LoaderPlugin.h"

#include "LedColour.h"
#include "SmcLed.h"

LoaderPlugin::LoaderPlugin()
    : reserved_(0), hostOs_(nullptr), hostConsole_(nullptr), reservedBuffer_(), reservedSmallBuffer_() {}

LoaderPlugin::LoaderPlugin(const LoaderPlugin& other) = default;

LoaderPlugin& LoaderPlugin::operator=(const LoaderPlugin& other) = default;

HRESULT LoaderPlugin::OnInitialize(IVarnelKernelHost* host, PluginDllArgs* /*args*/) {
    if (host == nullptr) {
        return E_POINTER;
    }
    hostOs_ = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
    hostConsole_ = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
    if (hostOs_ == nullptr) {
        return E_NOINTERFACE;
    }
    if (hostConsole_ != nullptr) {
        hostConsole_->Print(kLedConsoleText);
    }
    WriteSMCLEDStates(kLedStates);
    return S_OK;
}

void LoaderPlugin::WriteSMCLEDStates(uint32_t ledStates) {
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, ledStates);
    hostOs_->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
}

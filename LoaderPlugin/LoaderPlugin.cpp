#include "LoaderPlugin.h"

#include "LedColour.h"
#include "SmcLed.h"

LoaderPlugin::LoaderPlugin()
    : m_reserved(0), m_hostOs(nullptr), m_hostConsole(nullptr), m_reservedBuffer(), m_reservedSmallBuffer() {}

LoaderPlugin::LoaderPlugin(const LoaderPlugin& other) = default;

LoaderPlugin& LoaderPlugin::operator=(const LoaderPlugin& other) = default;

HRESULT LoaderPlugin::OnInitialize(IVarnelKernelHost* host, PluginDllArgs* /*args*/) {
    if (host == nullptr) {
        return E_POINTER;
    }
    m_hostOs = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
    m_hostConsole = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
    if (m_hostOs == nullptr) {
        return E_NOINTERFACE;
    }
    if (m_hostConsole != nullptr) {
        m_hostConsole->Print(kLedConsoleText);
    }
    WriteSMCLEDStates(kLedStates);
    return S_OK;
}

void LoaderPlugin::WriteSMCLEDStates(uint32_t ledStates) {
    m_hostOs->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, ledStates);
    m_hostOs->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
}

// The test plug-ins that call the host's services: every kind of call with text a terminal must
// not get unescaped, a bad pointer, no host at all, a service asked for by a wrong name, the
// SMC's power and LED registers, and results trusted without a look.
#include "SmcRegisters.h"
#include "TestPlugin.h"

namespace {

// Reads back the LED states and divides by them without looking at the result of the read.
[[maybe_unused]] void DivideByLedStates(IVarnelHostOs* os) {
    uint32_t states = 0;
    os->ReadSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, &states);
    volatile uint32_t phases = 0x3C / states;
    (void)phases;
}

#if defined(TEST_PLUGIN_CHATTY)
// 300 bytes of text, longer than a console line.
const char kLongText[] =
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ab";
static_assert(sizeof(kLongText) == 301, "300 bytes and the NUL");

// Uses every kind of host call, with text that must not reach a terminal unescaped.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs* args) override {
        host->GetInterface("IVarnelNoSuchService");
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print("line one\n\x1b[31mtwo\"");
        console->Print("gr\xC3\xBCn \xE2\x80\x94 \xFF\xC3");  // UTF-8 as it is, bad bytes escaped.
        console->Print(nullptr);
        console->Print(kLongText);
        console->Print(args->modulePath);
        host->GetInterface(nullptr);
        os->Sleep(5);
        os->GetTickCount();
        os->FreeMemory(os->AllocateMemory(64));
        uint32_t value = 0;
        os->ReadSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, &value);
        os->ReadSMBusValue(kSmbusEepromAddress, 0x00, false, nullptr);
        os->SendSMCMessage(nullptr, nullptr);
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false,
                            0x50);  // Red in phases 1 and 3: fast flashing.
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
        os->WriteSMBusValue(0x15, 0x01, true, 0x1234);  // No device there.
        os->WriteSMBusValue(kSmbusEepromAddress, 0x00, false, 0);  // The EEPROM, which is not emulated.
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcFanSpeedRegister, false, 20);  // A write that changes the console.
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_BAD_POINTER)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostConsole* console = static_cast<IVarnelHostConsole*>(host->GetInterface(kVarnelHostConsoleName));
        console->Print(reinterpret_cast<const char*>(static_cast<uintptr_t>(0x10)));
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_NULL_HOST)
// Trusts the host pointer without looking: faults when given none.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        host->GetInterface(kVarnelHostOsName);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_SERVICE_TYPO)
// Asks for the OS services by a name that differs in case: no host gives it, so the plug-in never
// gets them, and says so.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        if (host == nullptr || host->GetInterface("IVarnelHostOS") == nullptr) {
            return E_NOINTERFACE;
        }
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_POWER_OFF)
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = nullptr;
        if (const HRESULT found = FindHostOs(host, os); found != S_OK) {
            return found;
        }
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcPowerRegister, false, kSmcPowerOff);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_SLOW_RED) || defined(TEST_PLUGIN_FAST_RED)
// The SMC's documented flashing patterns: red red off off, and red off red off.
#if defined(TEST_PLUGIN_SLOW_RED)
const uint32_t kLedStates = 0xC0;
#else
const uint32_t kLedStates = 0xA0;
#endif

class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, kLedStates);
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, kSmcLedModeCustom);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_TRUSTS_SMBUS_READ)
// Reads back the LED states it wrote and divides by them without looking at either result: fine
// while the SMBus works, a division by zero when the host fails the calls.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, 0x0F);
        DivideByLedStates(os);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_TRUSTS_SECOND_CALL)
// Gives up when its first SMBus write fails, but then trusts the read that follows it: a host
// where everything fails never shows that.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = nullptr;
        if (const HRESULT found = FindHostOs(host, os); found != S_OK) {
            return found;
        }
        if (os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, 0x0F) < 0) {
            return E_NOINTERFACE;
        }
        DivideByLedStates(os);
        return S_OK;
    }
};
#endif

#if defined(TEST_PLUGIN_NULL_BUFFERS)
// Null for a value pointer to a device other than the SMC, and for both SMC message buffers.
class TestPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost* host, PluginDllArgs*) override {
        IVarnelHostOs* os = static_cast<IVarnelHostOs*>(host->GetInterface(kVarnelHostOsName));
        if (os == nullptr) {
            return E_NOINTERFACE;
        }
        os->ReadSMBusValue(kSmbusEepromAddress, 0x00, false, nullptr);
        os->SendSMCMessage(nullptr, nullptr);
        return S_OK;
    }
};
#endif

}  // namespace

extern "C" IVarnelLoaderPlugin* LoaderPluginFactory() { return NewPlugin<TestPlugin>(); }

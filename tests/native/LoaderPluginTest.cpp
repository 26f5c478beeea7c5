// The LED plug-in driven directly, in the colour this test program was built for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ExpectedColour.h"
#include "LoaderPlugin.h"
#include "LoaderPluginProbe.h"
#include "RecordingHost.h"

using testing::InSequence;
using testing::Return;
using testing::StrEq;

namespace {

const ExpectedColour& Colour() {
    static const ExpectedColour* colour = FindExpectedColour(VARNEL_TEST_LED);
    if (colour == nullptr) {
        ADD_FAILURE() << "the colour table has no colour " << VARNEL_TEST_LED;
        static const ExpectedColour none = {"none", 0, ""};
        return none;
    }
    return *colour;
}

// The one test that owns the exact order of a start's calls; the others leave the order be.
class LoaderPluginStart : public testing::TestWithParam<bool> {};

TEST_P(LoaderPluginStart, LooksUpBothServicesPrintsThenWritesStatesBeforeMode) {
    RecordingHost host;
    PluginDllArgs args = {sizeof(PluginDllArgs), 1, "VarnelLoaderPlugin"};
    PluginDllArgs* argsOrNull = GetParam() ? &args : nullptr;
    {
        InSequence order;
        ExpectStart(host, &host.os, &host.console, Colour().text, Colour().states);
    }
    LoaderPlugin plugin;
    EXPECT_EQ(plugin.OnInitialize(&host.kernel, argsOrNull), S_OK);
    EXPECT_EQ(LoaderPluginProbe::HostOs(plugin), &host.os);
    EXPECT_EQ(LoaderPluginProbe::HostConsole(plugin), &host.console);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutArgs, LoaderPluginStart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithArgs" : "NullArgs"; });

TEST(LoaderPlugin, PrintsTheTextUnchangedWithoutLineEnding) {
    RecordingHost host;
    std::string printed;
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostOs"))).WillOnce(Return(&host.os));
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostConsole"))).WillOnce(Return(&host.console));
    EXPECT_CALL(host.console, Print(testing::_)).WillOnce([&](const char* text) {
        printed = text;
        return S_OK;
    });
    EXPECT_CALL(host.os, WriteSMBusValue(testing::_, testing::_, testing::_, testing::_)).Times(2);
    LoaderPlugin plugin;
    plugin.OnInitialize(&host.kernel, nullptr);
    EXPECT_EQ(printed, Colour().text);
}

TEST(LoaderPlugin, SecondInitializeRepeatsTheWholeSequenceWithNewServices) {
    RecordingHost first;
    RecordingHost second;
    ExpectStart(first, &first.os, &first.console, Colour().text, Colour().states);
    ExpectStart(second, &second.os, &second.console, Colour().text, Colour().states);
    LoaderPlugin plugin;
    EXPECT_EQ(plugin.OnInitialize(&first.kernel, nullptr), S_OK);
    testing::Mock::VerifyAndClearExpectations(&first.os);  // The first start used the first host.
    EXPECT_EQ(plugin.OnInitialize(&second.kernel, nullptr), S_OK);
    EXPECT_EQ(LoaderPluginProbe::HostOs(plugin), &second.os);
    EXPECT_EQ(LoaderPluginProbe::HostConsole(plugin), &second.console);
}

TEST(LoaderPlugin, IgnoresFailuresReportedByTheHost) {
    RecordingHost host;
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostOs"))).WillOnce(Return(&host.os));
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostConsole"))).WillOnce(Return(&host.console));
    EXPECT_CALL(host.console, Print(StrEq(Colour().text))).WillOnce(Return(E_NOTIMPL));
    EXPECT_CALL(host.os, WriteSMBusValue(0x20, 0x08, false, Colour().states)).WillOnce(Return(E_POINTER));
    EXPECT_CALL(host.os, WriteSMBusValue(0x20, 0x07, false, 1u)).WillOnce(Return(E_POINTER));
    LoaderPlugin plugin;
    EXPECT_EQ(plugin.OnInitialize(&host.kernel, nullptr), S_OK);
}

// A host that is missing, or that lacks one of the services.
struct DegradedHostCase {
    const char* name;
    bool hasHost;
    bool hasOs;
    bool hasConsole;
    HRESULT expected;
};

class LoaderPluginDegradedHost : public testing::TestWithParam<DegradedHostCase> {};

TEST_P(LoaderPluginDegradedHost, CallsNothingThroughAMissingPointer) {
    const DegradedHostCase& c = GetParam();
    RecordingHost host;
    IVarnelHostOs* os = c.hasOs ? &host.os : nullptr;
    IVarnelHostConsole* console = c.hasConsole ? &host.console : nullptr;
    if (c.hasHost) {
        ExpectStart(host, os, console, Colour().text, Colour().states);
    }
    LoaderPlugin plugin;
    EXPECT_EQ(plugin.OnInitialize(c.hasHost ? &host.kernel : nullptr, nullptr), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderPluginDegradedHost,
                         testing::Values(DegradedHostCase{"NoHost", false, false, false, E_POINTER},
                                         DegradedHostCase{"NoOsServices", true, false, true, E_NOINTERFACE},
                                         DegradedHostCase{"NoServiceAtAll", true, false, false, E_NOINTERFACE},
                                         DegradedHostCase{"NoConsoleStillLightsTheLed", true, true, false, S_OK}),
                         [](const testing::TestParamInfo<DegradedHostCase>& info) { return info.param.name; });

TEST(LoaderPlugin, OtherOperationsReportNotImplementedAndCallNothingBeforeAndAfterStart) {
    RecordingHost host;
    ExpectStart(host, &host.os, &host.console, Colour().text, Colour().states);
    LoaderPlugin plugin;
    int data = 0;
    const PluginEvent events[] = {PluginEventNone, PluginEventShutdown, static_cast<PluginEvent>(-1),
                                  static_cast<PluginEvent>(0x7FFFFFFF)};
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_EQ(plugin.OnInitialize(&host.kernel, nullptr), S_OK);
        }
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(plugin.OnFrameMove(), E_NOTIMPL);
            EXPECT_EQ(plugin.OnRender(), E_NOTIMPL);
        }
        for (PluginEvent event : events) {
            EXPECT_EQ(plugin.OnNotify(event, nullptr), E_NOTIMPL);
            EXPECT_EQ(plugin.OnNotify(event, &data), E_NOTIMPL);
        }
    }
    EXPECT_EQ(LoaderPluginProbe::HostOs(plugin), &host.os);
    EXPECT_EQ(LoaderPluginProbe::HostConsole(plugin), &host.console);
}

TEST(LoaderPlugin, NewObjectKnowsNoHost) {
    LoaderPlugin plugin;
    EXPECT_EQ(LoaderPluginProbe::HostOs(plugin), nullptr);
    EXPECT_EQ(LoaderPluginProbe::HostConsole(plugin), nullptr);
}

TEST(LoaderPlugin, CopiesShareTheBorrowedHostAndCarryEveryField) {
    LenientHost host;
    LoaderPlugin original;
    ASSERT_EQ(original.OnInitialize(&host.kernel, nullptr), S_OK);
    LoaderPluginProbe::Reserved(original) = 0xA5A5A5A5u;
    std::memset(LoaderPluginProbe::Buffer(original), 0x5A, 256);
    std::memset(LoaderPluginProbe::SmallBuffer(original), 0x3C, 64);

    LoaderPlugin constructed(original);
    LoaderPlugin assigned;
    assigned = original;
    for (LoaderPlugin* copy : {&constructed, &assigned}) {
        EXPECT_EQ(LoaderPluginProbe::HostOs(*copy), &host.os);
        EXPECT_EQ(LoaderPluginProbe::HostConsole(*copy), &host.console);
        EXPECT_EQ(LoaderPluginProbe::Reserved(*copy), 0xA5A5A5A5u);
        EXPECT_EQ(std::memcmp(LoaderPluginProbe::Buffer(*copy), LoaderPluginProbe::Buffer(original), 256), 0);
        EXPECT_EQ(std::memcmp(LoaderPluginProbe::SmallBuffer(*copy), LoaderPluginProbe::SmallBuffer(original), 64), 0);
        EXPECT_EQ(copy->OnFrameMove(), E_NOTIMPL);  // Still a LoaderPlugin behind the interface.
    }
}

TEST(LoaderPlugin, FieldsFollowTheTableInDeclarationOrder) {
    LoaderPlugin plugin;
    const std::uintptr_t pointer = sizeof(void*);
    EXPECT_EQ(LoaderPluginProbe::OffsetOfReserved(plugin), pointer);
    EXPECT_EQ(LoaderPluginProbe::OffsetOfHostOs(plugin), 2 * pointer);
    EXPECT_EQ(LoaderPluginProbe::OffsetOfHostConsole(plugin), 3 * pointer);
    EXPECT_EQ(LoaderPluginProbe::OffsetOfBuffer(plugin), 4 * pointer);
    EXPECT_EQ(LoaderPluginProbe::OffsetOfSmallBuffer(plugin), 4 * pointer + 256);
    EXPECT_EQ(sizeof(LoaderPlugin), 4 * pointer + 256 + 64);
}

// A plug-in that supplies only the operation without a default.
class MinimalPlugin : public IVarnelLoaderPlugin {
public:
    HRESULT OnInitialize(IVarnelKernelHost*, PluginDllArgs*) override { return S_OK; }
};

TEST(IVarnelLoaderPlugin, DefaultsReportNotImplementedForEveryCallAndEvent) {
    MinimalPlugin plugin;
    IVarnelLoaderPlugin& asInterface = plugin;
    EXPECT_EQ(asInterface.OnInitialize(nullptr, nullptr), S_OK);
    for (int32_t event : {0, 1, 5, 6, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)}) {
        EXPECT_EQ(asInterface.OnNotify(static_cast<PluginEvent>(event), nullptr), E_NOTIMPL);
        EXPECT_EQ(asInterface.OnNotify(static_cast<PluginEvent>(event), &event), E_NOTIMPL);
        EXPECT_EQ(asInterface.OnFrameMove(), E_NOTIMPL);
        EXPECT_EQ(asInterface.OnRender(), E_NOTIMPL);
    }
    MinimalPlugin copy(plugin);
    copy = plugin;
    EXPECT_EQ(copy.OnRender(), E_NOTIMPL);
}

}  // namespace

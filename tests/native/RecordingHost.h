// Hosts for native tests.
//
// RecordingHost's services are strict mocks: any call that a test did not expect fails it. Only
// the test that owns the exact call sequence (LoaderPluginStart) expects the calls in order; the
// others state which calls happen but not their order, or use LenientHost, so that one fault in
// the sequence fails one test rather than many.
#ifndef VARNEL_TEST_RECORDING_HOST_H
#define VARNEL_TEST_RECORDING_HOST_H

#include <gmock/gmock.h>

#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "IVarnelKernelHost.h"

class MockHostOs : public IVarnelHostOs {
public:
    MOCK_METHOD(uint32_t, GetTickCount, (), (override));
    MOCK_METHOD(void, Sleep, (uint32_t), (override));
    MOCK_METHOD(void*, AllocateMemory, (uint32_t), (override));
    MOCK_METHOD(void, FreeMemory, (void*), (override));
    MOCK_METHOD(uint32_t, GetKernelVersion, (), (override));
    MOCK_METHOD(HRESULT, ReadSMBusValue, (uint8_t, uint8_t, bool, uint32_t*), (override));
    MOCK_METHOD(HRESULT, SendSMCMessage, (const uint8_t*, uint8_t*), (override));
    MOCK_METHOD(HRESULT, WriteSMBusValue, (uint8_t, uint8_t, bool, uint32_t), (override));
};

class MockHostConsole : public IVarnelHostConsole {
public:
    MOCK_METHOD(HRESULT, Print, (const char*), (override));
};

class MockKernelHost : public IVarnelKernelHost {
public:
    MOCK_METHOD(void*, GetInterface, (const char*), (override));
};

// The three strict mocks together. Lookups are expected explicitly by each test.
struct RecordingHost {
    testing::StrictMock<MockKernelHost> kernel;
    testing::StrictMock<MockHostOs> os;
    testing::StrictMock<MockHostConsole> console;
};

// Expects one full start of the plug-in: both lookups answered with the given services (null for
// a missing one), the console line when there is a console, and the two LED writes when there are
// OS services. Inside a testing::InSequence the calls must also come in this order.
inline void ExpectStart(RecordingHost& host, IVarnelHostOs* os, IVarnelHostConsole* console, const char* text,
                        uint32_t states) {
    using testing::Return;
    using testing::StrEq;
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostOs"))).WillOnce(Return(os));
    EXPECT_CALL(host.kernel, GetInterface(StrEq("IVarnelHostConsole"))).WillOnce(Return(console));
    if (os == nullptr) {
        return;
    }
    if (console != nullptr) {
        EXPECT_CALL(host.console, Print(StrEq(text))).WillOnce(Return(S_OK));
    }
    EXPECT_CALL(host.os, WriteSMBusValue(0x20, 0x08, false, states)).WillOnce(Return(S_OK));
    EXPECT_CALL(host.os, WriteSMBusValue(0x20, 0x07, false, 1u)).WillOnce(Return(S_OK));
}

// A host that hands out both services and accepts every call with S_OK, checking none: for tests
// about something other than the calls a start makes.
struct LenientHost {
    LenientHost() {
        using testing::_;
        using testing::Return;
        using testing::StrEq;
        ON_CALL(kernel, GetInterface(_)).WillByDefault(Return(nullptr));
        ON_CALL(kernel, GetInterface(StrEq("IVarnelHostOs"))).WillByDefault(Return(&os));
        ON_CALL(kernel, GetInterface(StrEq("IVarnelHostConsole"))).WillByDefault(Return(&console));
        ON_CALL(os, WriteSMBusValue(_, _, _, _)).WillByDefault(Return(S_OK));
        ON_CALL(console, Print(_)).WillByDefault(Return(S_OK));
    }
    testing::NiceMock<MockKernelHost> kernel;
    testing::NiceMock<MockHostOs> os;
    testing::NiceMock<MockHostConsole> console;
};

#endif  // VARNEL_TEST_RECORDING_HOST_H

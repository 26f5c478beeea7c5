// A host for native tests whose services are strict mocks: any call that a test did not expect
// fails it, so the expectations state every call the plug-in makes, in order.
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

// Expects one full start of the plug-in, in order: both lookups answered with the given services
// (null for a missing one), the console line when there is a console, and the two LED writes when
// there are OS services. Call inside a testing::InSequence.
inline void ExpectStart(RecordingHost& host, IVarnelHostOs* os, IVarnelHostConsole* console,
                        const char* text, uint32_t states) {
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

#endif  // VARNEL_TEST_RECORDING_HOST_H

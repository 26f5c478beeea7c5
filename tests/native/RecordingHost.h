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
#include "VarnelHostOperations.h"

// One mock per host interface, of every operation the interface declares (the list made from
// include/, VarnelHostOperations.h): MockIVarnelHostOs, MockIVarnelHostConsole, MockIVarnelKernelHost.
#define VARNEL_MOCK_OPERATION(interface, returnType, name, types, trailing) \
    MOCK_METHOD(returnType, name, types, (override));
#define VARNEL_MOCK_INTERFACE(interface)                            \
    class Mock##interface : public interface {                      \
    public:                                                         \
        VARNEL_HOST_OPERATIONS_OF(interface, VARNEL_MOCK_OPERATION) \
    };
// clang-format off
VARNEL_HOST_INTERFACES(VARNEL_MOCK_INTERFACE)
// clang-format on
#undef VARNEL_MOCK_INTERFACE
#undef VARNEL_MOCK_OPERATION

// The three strict mocks together. Lookups are expected explicitly by each test.
struct RecordingHost {
    testing::StrictMock<MockIVarnelKernelHost> kernel;
    testing::StrictMock<MockIVarnelHostOs> os;
    testing::StrictMock<MockIVarnelHostConsole> console;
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
    testing::NiceMock<MockIVarnelKernelHost> kernel;
    testing::NiceMock<MockIVarnelHostOs> os;
    testing::NiceMock<MockIVarnelHostConsole> console;
};

#endif  // VARNEL_TEST_RECORDING_HOST_H

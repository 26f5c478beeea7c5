// The simulated host natively: what it hands out, what it reports of each call, and how it treats
// memory that the plug-in's pointers do not reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SimulatedHost.h"
#include "SmcLed.h"

namespace {

using namespace varnel::host;

// Memory the test trusts, except one address that stands for an unmapped page.
class TestMemory : public GuestMemory {
public:
    // Only this exact address is refused: the size is ignored and 0x11 would pass. Null passes
    // too, so the host has to deal with null itself before it asks this memory to measure a text,
    // which would read through it.
    static constexpr uintptr_t kUnreadable = 0x10;
    bool IsReadable(const void* address, uint32_t) const override { return Reachable(address); }
    bool IsWritable(void* address, uint32_t) const override { return Reachable(address); }
    // Stops at the terminator or at the limit and does not read text[limit], so a longer text
    // measures as the limit: "abc" with a limit of 2 gives 2. When it returns false, *length is
    // not written.
    bool MeasureText(const char* text, uint32_t limit, uint32_t* length) const override {
        if (!Reachable(text)) {
            return false;
        }
        uint32_t count = 0;
        while (count < limit && text[count] != '\0') {
            ++count;
        }
        *length = count;
        return true;
    }
    void* Allocate(uint32_t bytes) override { return std::malloc(bytes); }
    void Free(void* block) override { std::free(block); }

private:
    static bool Reachable(const void* address) { return reinterpret_cast<uintptr_t>(address) != kUnreadable; }
};

// The text is copied, so a record does not depend on the caller's buffer. A null text is stored as
// an empty string, and hasText tells it from a text that really was empty.
struct Recorded {
    HostCall call;
    std::string text;
    bool hasText;
    bool badPointer;
    uint32_t textLength;
    HRESULT result;
};

// Checks that calls come in strict pairs: the counts are equal before a call begins, and begins is
// one ahead when its event arrives. A nested call or a missing report breaks this. The counts go
// on across hosts, so several hosts can share one sink if their calls do not overlap.
class Recorder : public HostEventSink {
public:
    void OnHostCallBegins() override {
        EXPECT_EQ(begins, events.size()) << "a call began before the last one was reported";
        ++begins;
    }
    void OnHostEvent(const HostEvent& event) override {
        EXPECT_EQ(begins, events.size() + 1) << "a call was reported that had not begun";
        events.push_back({event.call, event.text != nullptr ? event.text : "", event.text != nullptr, event.badPointer,
                          event.textLength, event.result});
    }
    std::vector<Recorded> events;
    size_t begins = 0;
};

const char* Unreadable() { return reinterpret_cast<const char*>(TestMemory::kUnreadable); }

TEST(SimulatedHost, HandsOutTheOfferedServicesAndNullForEverythingElse) {
    Recorder sink;
    TestMemory memory;
    SimulatedHost full(sink, memory, true, true);
    EXPECT_EQ(full.GetInterface("IVarnelHostOs"), static_cast<IVarnelHostOs*>(full.Os()));
    EXPECT_EQ(full.GetInterface("IVarnelHostConsole"), static_cast<IVarnelHostConsole*>(full.Console()));
    // A known name with one more letter, which a comparison by prefix would wrongly accept.
    EXPECT_EQ(full.GetInterface("IVarnelHostOsX"), nullptr);
    EXPECT_EQ(full.GetInterface(nullptr), nullptr);
    SimulatedHost withheld(sink, memory, false, false);
    EXPECT_EQ(withheld.GetInterface("IVarnelHostOs"), nullptr);
    EXPECT_EQ(withheld.GetInterface("IVarnelHostConsole"), nullptr);
    // Refused requests are reported as well: four from the first host and two from the second.
    // Index 2 is the unknown name and index 3 the null one.
    ASSERT_EQ(sink.events.size(), 6u);
    EXPECT_EQ(sink.events[2].text, "IVarnelHostOsX");
    EXPECT_FALSE(sink.events[3].hasText);
}

TEST(SimulatedHost, ReportsTextsCutWithTheirLengthAndRefusesUnreadableOnes) {
    Recorder sink;
    TestMemory memory;
    SimulatedHost host(sink, memory, true, true);
    // 50 characters over the copy limit, so the event holds kHostTextCopy of them while textLength
    // still gives the full length. Print succeeds all the same.
    std::string longText(kHostTextCopy + 50, 'x');
    EXPECT_EQ(host.Console()->Print(longText.c_str()), S_OK);
    EXPECT_EQ(host.Console()->Print(nullptr), E_POINTER);
    EXPECT_EQ(host.Console()->Print(Unreadable()), E_POINTER);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0].text, std::string(kHostTextCopy, 'x'));
    EXPECT_EQ(sink.events[0].textLength, kHostTextCopy + 50);
    // Null and unreadable pointers both return E_POINTER, but only the unreadable one is marked as
    // a bad pointer.
    EXPECT_FALSE(sink.events[1].badPointer);
    EXPECT_TRUE(sink.events[2].badPointer);
    EXPECT_FALSE(sink.events[2].hasText);
}

TEST(SimulatedHost, KeepsTheSmcRegistersAndAnswersOtherDevicesWithFailure) {
    Recorder sink;
    TestMemory memory;
    SimulatedHost host(sink, memory, true, true);
    IVarnelHostOs* os = host.Os();
    // 0x1F0 does not fit in a byte: the register keeps 0xF0, and the read below returns the same
    // value.
    EXPECT_EQ(os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, 0x1F0), S_OK);
    EXPECT_EQ(host.Smc().Read(kSmcLedStatesRegister), 0xF0u) << "a byte write keeps the low byte";
    EXPECT_TRUE(host.Smc().WasWritten(kSmcLedStatesRegister));
    EXPECT_FALSE(host.Smc().WasWritten(kSmcLedModeRegister));
    uint32_t value = 0;
    EXPECT_EQ(os->ReadSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, &value), S_OK);
    EXPECT_EQ(value, 0xF0u);
    // No device answers at this address, so the write fails with E_FAIL.
    EXPECT_EQ(os->WriteSMBusValue(0x15, 0x01, true, 0x1234), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(os->ReadSMBusValue(kSmcSmbusAddress, 0x08, false, nullptr), E_POINTER);
    EXPECT_EQ(os->ReadSMBusValue(kSmcSmbusAddress, 0x08, false, reinterpret_cast<uint32_t*>(TestMemory::kUnreadable)),
              E_POINTER);
    EXPECT_TRUE(sink.events.back().badPointer);
}

// A host that fails every call that can fail answers failures, touches nothing the plug-in passed
// and writes nothing to the SMC; one that fails only the Nth call counts across them all.
TEST(SimulatedHost, FailsTheCallsThatCanFailAndTouchesNothing) {
    Recorder sink;
    TestMemory memory;
    SimulatedHost host(sink, memory, true, true);
    // 0 makes each call that can fail do so, while a number N fails only the Nth such call, as
    // FailCalls(3) does below.
    host.FailCalls(0);
    IVarnelHostOs* os = host.Os();
    // A value the host would not write by itself, so that any write to it shows.
    uint32_t value = 0x5A5A;
    EXPECT_EQ(os->ReadSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, &value), kInjectedFailure);
    EXPECT_EQ(value, 0x5A5Au) << "*value is left alone";
    EXPECT_EQ(os->WriteSMBusValue(kSmcSmbusAddress, kSmcLedStatesRegister, false, 0x0F), kInjectedFailure);
    EXPECT_FALSE(host.Smc().WasWritten(kSmcLedStatesRegister));
    EXPECT_EQ(os->AllocateMemory(16), nullptr);
    uint8_t request[16] = {}, reply[16];
    reply[0] = 0x77;
    EXPECT_EQ(os->SendSMCMessage(request, reply), kInjectedFailure);
    EXPECT_EQ(reply[0], 0x77) << "the reply is left alone";
    EXPECT_EQ(host.Console()->Print("text"), kInjectedFailure);
    // A bad pointer is still the plug-in's fault, not a failure of the host.
    EXPECT_EQ(os->ReadSMBusValue(kSmcSmbusAddress, 0x08, false, nullptr), E_POINTER);
    EXPECT_EQ(os->GetKernelVersion(), 0u);

    SimulatedHost third(sink, memory, true, true);
    // Print is the first counted call, AllocateMemory the second and the mode register write the
    // third, which fails. The same write made again is the fourth and succeeds, so the failure
    // happens once.
    third.FailCalls(3);
    EXPECT_EQ(third.Console()->Print("one"), S_OK);
    void* block = third.Os()->AllocateMemory(8);
    EXPECT_NE(block, nullptr);
    third.Os()->FreeMemory(block);  // FreeMemory cannot fail and is not counted.
    EXPECT_EQ(third.Os()->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, 1), kInjectedFailure);
    EXPECT_TRUE(sink.events.back().result == kInjectedFailure);
    EXPECT_EQ(third.Os()->WriteSMBusValue(kSmcSmbusAddress, kSmcLedModeRegister, false, 1), S_OK);
}

TEST(SimulatedHost, SleepMovesTheSimulatedClockWithoutWaiting) {
    Recorder sink;
    TestMemory memory;
    SimulatedHost host(sink, memory, true, true);
    // The clock starts at 0, and Sleep and AdvanceClock add to the same count: 250 + 16 = 266.
    host.Os()->Sleep(250);
    host.AdvanceClock(16);
    EXPECT_EQ(host.Os()->GetTickCount(), 266u);
}

}  // namespace

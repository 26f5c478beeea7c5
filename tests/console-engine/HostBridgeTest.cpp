// The console host gives a plug-in exactly the plug-in runtime's kernel32 list, nothing more, and
// a trap for every operation of the host's interfaces in its slot of their tables.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "ConsolePages.h"
#include "GuardedMemory.h"
#include "GuestCpu.h"
#include "HostBridge.h"
#include "RunFailure.h"
#include "RunOutput.h"
#include "SimulatedHost.h"
#include "VarnelHostOperations.h"

namespace varnel::console {
namespace {

// The functions of PluginModule/kernel32.def, without their stack-size decoration.
std::vector<std::string> RuntimeKernel32() {
    std::ifstream list(VARNEL_TEST_RUNTIME_KERNEL32);
    std::vector<std::string> names;
    bool exports = false;
    for (std::string line; std::getline(list, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == ';') continue;
        if (line.compare(start, 7, "EXPORTS") == 0) {
            exports = true;
        } else if (exports) {
            names.push_back(line.substr(start, line.find_first_of("@ \t", start) - start));
        }
    }
    return names;
}

// The run's output, which the heap's arena would end a run through.
class ThrowingOutput : public host::RunOutput {
public:
    void Line(const std::string&) override {}
    [[noreturn]] void Failure(host::ExitStatus status, const std::string& message) override {
        throw RunFailure{status, message};
    }
};

// A bridge on a CPU with its traps, and the heap it serves.
class HostBridgeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cpu.Prepare(0x10000, HostBridge::kTrapCount, bridge)); }

    GuestCpu cpu;
    ThrowingOutput output;
    ConsolePages pages{cpu.Space(), "the pages of the plug-in's memory blocks"};
    const std::string operation = "a test";
    host::GuardedMemory heap{pages, output, operation, "HeapAlloc", "HeapFree"};
    HostBridge bridge{cpu, heap};
};

TEST_F(HostBridgeTest, GivesThePluginRuntimesKernel32ListAndNothingElse) {
    const std::vector<std::string> names = RuntimeKernel32();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_NE(bridge.Resolve("kernel32.dll", name), 0u) << name;
        EXPECT_NE(bridge.Offered().find(name), std::string::npos) << name;
    }
    for (const char* other : {"CreateThread", "GetTickCount", "HeapReAlloc", "ExitProcess"}) {
        EXPECT_EQ(bridge.Resolve("kernel32.dll", other), 0u) << other;
    }
    EXPECT_EQ(bridge.Resolve("user32.dll", names.front()), 0u);
}

class NoEvents : public host::HostEventSink {
public:
    void OnHostEvent(const host::HostEvent&) override {}
};

// A 32-bit word of the guest's memory.
uint32_t GuestWord(uint32_t address) {
    uint32_t word = 0;
    memcpy(&word, GuestSpace::Host(address), sizeof(word));
    return word;
}

// One operation of the list made from include/ and the trap the bridge has for it, by name: an
// operation declared there without a trap here does not compile.
struct Slot {
    const char* name;
    uint32_t trap;
};
#define VARNEL_SLOT(interface, returnType, name, types, trailing) {#name, HostBridge::kTrap##name},
const Slot kKernelHostSlots[] = {VARNEL_HOST_OPERATIONS_IVarnelKernelHost(VARNEL_SLOT)};
const Slot kOsSlots[] = {VARNEL_HOST_OPERATIONS_IVarnelHostOs(VARNEL_SLOT)};
const Slot kConsoleSlots[] = {VARNEL_HOST_OPERATIONS_IVarnelHostConsole(VARNEL_SLOT)};
#undef VARNEL_SLOT

TEST_F(HostBridgeTest, PutsEachOperationsTrapInItsSlotOfTheHostsTables) {
    ASSERT_TRUE(bridge.Prepare("module.dll"));
    NoEvents events;
    host::SimulatedHost host(events, heap, true, true);
    bridge.SetHost(&host);
    struct Table {
        uint32_t object;
        const Slot* slots;
        size_t count;
    };
    const Table tables[] = {
        {HostBridge::kKernelHostObject, kKernelHostSlots, sizeof(kKernelHostSlots) / sizeof(Slot)},
        {HostBridge::kOsObject, kOsSlots, sizeof(kOsSlots) / sizeof(Slot)},
        {HostBridge::kConsoleObject, kConsoleSlots, sizeof(kConsoleSlots) / sizeof(Slot)},
    };
    for (const Table& table : tables) {
        const uint32_t entries = GuestWord(bridge.KernelHost() + table.object);
        for (size_t slot = 0; slot < table.count; ++slot) {
            EXPECT_EQ(GuestWord(entries + 4 * static_cast<uint32_t>(slot)), cpu.TrapAddress(table.slots[slot].trap))
                << table.slots[slot].name;
        }
    }
}

}  // namespace
}  // namespace varnel::console

// The console host gives a plug-in exactly the plug-in runtime's kernel32 list, nothing more.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ConsolePages.h"
#include "GuardedMemory.h"
#include "GuestCpu.h"
#include "HostBridge.h"
#include "RunFailure.h"
#include "RunOutput.h"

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

TEST(HostBridge, GivesThePluginRuntimesKernel32ListAndNothingElse) {
    GuestCpu cpu;
    ThrowingOutput output;
    ConsolePages pages(cpu.Space(), "the pages of the plug-in's memory blocks");
    const std::string operation = "a test";
    host::GuardedMemory heap(pages, output, operation, "HeapAlloc", "HeapFree");
    HostBridge bridge(cpu, heap);
    ASSERT_TRUE(cpu.Prepare(0x10000, HostBridge::kTrapCount, bridge));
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

}  // namespace
}  // namespace varnel::console

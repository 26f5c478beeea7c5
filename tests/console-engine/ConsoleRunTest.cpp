// The console engine against the delivered modules and against small plug-ins that each do the
// one thing a console would refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "ExitStatus.h"

namespace varnel::console {
namespace {

struct Outcome {
    ConsoleRunResult result;
    std::vector<std::string> lines;
};

// A budget that the fixtures' operations stay far below and an endless loop reaches at once;
// the time limit is generous, so that a hang is always caught by the budget.
const uint64_t kTestBudget = 1000000;

Outcome RunPlugin(const std::string& path, uint32_t frames = 0, bool relocate = false) {
    ConsoleRunOptions options;
    options.path = path;
    options.frames = frames;
    options.timeoutSeconds = 60;
    options.instructionBudget = kTestBudget;
    options.avoidPreferredBase = relocate;
    std::ostringstream out;
    Outcome outcome{RunOnConsole(options, out), {}};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) outcome.lines.push_back(line);
    return outcome;
}

std::string Fixture(const std::string& name) { return std::string(VARNEL_TEST_FIXTURES) + "/" + name + ".dll"; }

std::string CheckFixture(const std::string& name) {
    return std::string(VARNEL_TEST_CHECK_FIXTURES) + "/" + name + ".dll";
}

std::string Delivered(const std::string& colour) {
    return std::string(VARNEL_TEST_MSVC_MODULES) + "/" + colour + "/VarnelLoaderPlugin.dll";
}

// The lines after loading, as the Windows simulator shows them for the module (README).
std::vector<std::string> WindowsLines(const std::string& colour, const std::string& states) {
    return {
        "varnel-host: LoaderPluginFactory bound as ordinal 1 and by name",
        "LoaderPluginFactory() -> a plug-in object",
        "OnInitialize(host, args)",
        "  GetInterface(\"IVarnelHostOs\") -> IVarnelHostOs",
        "  GetInterface(\"IVarnelHostConsole\") -> IVarnelHostConsole",
        "  Print(\"Enabling " + colour + " led...\")",
        "  WriteSMBusValue(device 0x20 (SMC), register 0x08 (LED states), byte " + states + ") -> S_OK (0x00000000)",
        "  WriteSMBusValue(device 0x20 (SMC), register 0x07 (LED mode), byte 0x01) -> S_OK (0x00000000)",
        "OnInitialize -> S_OK (0x00000000)",
        "frame 1: OnFrameMove() -> E_NOTIMPL (0x80004001)",
        "frame 1: OnRender() -> E_NOTIMPL (0x80004001)",
        "frame 1: OnNotify(PluginEventTitleLaunch, null) -> E_NOTIMPL (0x80004001)",
        "LED mode register 0x07: 0x01, states register 0x08: " + states,
        "LED phases: " + colour + " " + colour + " " + colour + " " + colour,
        "LED: steady " + colour};
}

struct DeliveredCase {
    const char* colour;
    const char* states;
    bool relocate;
};

void PrintTo(const DeliveredCase& module, std::ostream* out) {
    *out << module.colour << (module.relocate ? " relocated" : "");
}

class DeliveredModule : public testing::TestWithParam<DeliveredCase> {};

TEST_P(DeliveredModule, ShowsTheWindowsEnginesLines) {
    const DeliveredCase& module = GetParam();
    const Outcome outcome = RunPlugin(Delivered(module.colour), 1, module.relocate);
    ASSERT_EQ(outcome.result.status, 0u) << outcome.result.message;
    ASSERT_FALSE(outcome.lines.empty());
    const std::vector<std::string> after(outcome.lines.begin() + 1, outcome.lines.end());
    EXPECT_EQ(after, WindowsLines(module.colour, module.states));
}

INSTANTIATE_TEST_SUITE_P(Console, DeliveredModule,
                         testing::Values(DeliveredCase{"green", "0x0F", false}, DeliveredCase{"red", "0xF0", false},
                                         DeliveredCase{"green", "0x0F", true}),
                         [](const testing::TestParamInfo<DeliveredCase>& info) {
                             return std::string(info.param.colour) + (info.param.relocate ? "Relocated" : "");
                         });

// The counts are the console's, not this machine's: the same on every run and at any base.
TEST(ConsoleCost, IsTheSameOnEveryRunAndAtAnyBase) {
    const Outcome first = RunPlugin(Delivered("green"), 3);
    const Outcome again = RunPlugin(Delivered("green"), 3, true);
    ASSERT_EQ(first.result.status, 0u) << first.result.message;
    ASSERT_EQ(again.result.status, 0u) << again.result.message;
    EXPECT_EQ(CostLines(first.result), CostLines(again.result));
    ASSERT_EQ(first.result.frames.calls, 3u);
    bool initialize = false;
    for (const OperationCost& cost : first.result.costs) {
        EXPECT_GT(cost.instructions, 0u) << cost.name;
        initialize = initialize || (cost.name == "OnInitialize" && cost.calls == 1);
    }
    EXPECT_TRUE(initialize);
    EXPECT_GT(first.result.frames.longest, 0u);
}

struct RefusedCase {
    const char* fixture;
    unsigned status;
    const char* message;  // a part of the failure message
};

void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.fixture; }

class RefusedPlugin : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPlugin, EndsWithItsStatusAndReason) {
    const RefusedCase& refused = GetParam();
    const std::string fixture = refused.fixture;
    const std::string checkPrefix = "check:";
    const Outcome outcome = RunPlugin(fixture.compare(0, checkPrefix.size(), checkPrefix) == 0
                                          ? CheckFixture(fixture.substr(checkPrefix.size()))
                                          : Fixture(fixture),
                                      2);
    EXPECT_EQ(outcome.result.status, refused.status) << outcome.result.message;
    EXPECT_NE(outcome.result.message.find(refused.message), std::string::npos) << outcome.result.message;
}

INSTANTIATE_TEST_SUITE_P(
    Console, RefusedPlugin,
    testing::Values(
        // Reached only at run time: the file check passes it (see CMakeLists.txt).
        RefusedCase{"hidden-sse2", host::kExitConsoleCpu,
                    "the console's CPU would raise an invalid-opcode fault here: RVA 0x1001 pxor xmm0, xmm0 (SSE2"},
        RefusedCase{"privileged", host::kExitConsoleCpu, "general-protection fault here: RVA 0x"},
        // Code the plug-in rewrote after it ran: judged again, not by the verdict on the old bytes.
        RefusedCase{"rewritten-code", host::kExitConsoleCpu, "pxor xmm0, xmm0 (SSE2"},
        // Code the host overwrote with a reply: the CPU runs the new bytes, which fault here.
        RefusedCase{"reply-into-code", host::kExitPluginFault, "the plug-in faulted in OnInitialize: reading 0x"},
        RefusedCase{"null-this", host::kExitPluginFault,
                    "the plug-in called a member of the host's IVarnelHostConsole with this 0x00000000 (a null "
                    "pointer), which is not the host's IVarnelHostConsole object"},
        RefusedCase{"stack-overflow", host::kExitPluginFault,
                    "the plug-in faulted in OnInitialize: a stack overflow: writing 0x"},
        // What a console host does not give a plug-in: a thread block through fs or gs (SEH's chain),
        // the performance counters, a software interrupt's service, a stack of its own for host calls.
        RefusedCase{"seh", host::kExitConsoleCpu, "it reaches for its thread block through fs here: RVA 0x"},
        RefusedCase{"gs", host::kExitConsoleCpu, "it reaches for its thread block through gs here: RVA 0x"},
        RefusedCase{"rdpmc", host::kExitConsoleCpu, "general-protection fault here: RVA 0x1"},
        RefusedCase{"int80", host::kExitPluginFault,
                    "the plug-in faulted in OnInitialize: a software interrupt (int 0x80, which a console host does "
                    "not serve) at RVA 0x"},
        RefusedCase{"int2e", host::kExitPluginFault, "a software interrupt (int 0x2E, which a console host"},
        RefusedCase{"int3", host::kExitPluginFault,
                    "the plug-in faulted in OnInitialize: a breakpoint (int3) at RVA 0x"},
        RefusedCase{"own-stack", host::kExitPluginFault, "the plug-in called the host with its stack pointer at 0x"},
        // MXCSR bits a Pentium III lacks: DAZ, by LDMXCSR or FXRSTOR, and a reserved one.
        RefusedCase{"ldmxcsr-daz", host::kExitConsoleCpu,
                    "the console's CPU would raise a general-protection fault here: RVA 0x"},
        RefusedCase{"ldmxcsr-reserved", host::kExitConsoleCpu,
                    "(it loads MXCSR 0x00011F80, with reserved bits, which a Pentium III lacks"},
        RefusedCase{"fxrstor-daz", host::kExitConsoleCpu,
                    "(it loads MXCSR 0x00001FC0, with bit 6 (DAZ, denormals are zero), which a Pentium III lacks: "
                    "its MXCSR mask is 0xFFBF) (in OnInitialize)"},
        RefusedCase{"user32-import", host::kExitLoadFailed, "it imports user32.dll!GetSystemMetrics, which a console"},
        RefusedCase{"msvcrt-import", host::kExitLoadFailed, "it imports msvcrt.dll!_snprintf, which a console"},
        RefusedCase{"endless", host::kExitTimedOut, "OnInitialize did not return within 1000000 instructions"},
        RefusedCase{"wild-write", host::kExitPluginFault,
                    "the plug-in faulted in OnInitialize: writing 0x12345678, outside the plug-in's memory, at RVA 0x"},
        RefusedCase{
            "wild-jump", host::kExitPluginFault,
            "the plug-in faulted in OnInitialize: executing 0x0BAD0000, outside the plug-in's memory, at RVA 0x"},
        RefusedCase{"constant-write", host::kExitPluginFault, "in the plug-in's image, which is read-only, at RVA 0x"},
        RefusedCase{"entry-fails", host::kExitLoadFailed, "its entry function failed"},
        RefusedCase{"null-table", host::kExitPluginFault,
                    "the plug-in faulted in OnInitialize: the host read its object's dispatch table at 0x00000000 "
                    "(a null pointer)"},
        RefusedCase{"cdecl-members", host::kExitStackUnbalanced,
                    "OnInitialize left the stack unbalanced: it left 8 bytes of arguments on it"},
        RefusedCase{"clobber-ebx", host::kExitStackUnbalanced,
                    "OnInitialize changed EBX (0x0B0B0B0B before, 0x00000000 after)"},
        RefusedCase{"unmask-sse", host::kExitStackUnbalanced,
                    "OnInitialize changed MXCSR (0x00001F80 before, 0x00001F00 after), which the calling convention "
                    "preserves; it unmasked SSE exceptions"},
        RefusedCase{"wild-stack", host::kExitPluginFault,
                    "the plug-in called the host with its stack pointer at 0x7FFFF000, outside its stack"},
        RefusedCase{"no-ordinal", host::kExitNoFactory, "the module exports LoaderPluginFactory but not as ordinal 1"},
        // The host's blocks and the plug-in runtime's heap blocks, named in the Windows worker's words.
        RefusedCase{
            "past-block", host::kExitPluginFault,
            ", 1 byte past the end of a block of 24 bytes from AllocateMemory call 1 in OnInitialize, at RVA 0x"},
        RefusedCase{"double-free", host::kExitPluginFault,
                    "the plug-in freed a block of 24 bytes from AllocateMemory call 1 in OnInitialize a second time, "
                    "with FreeMemory in OnInitialize"},
        RefusedCase{"use-after-free", host::kExitPluginFault,
                    ", inside a freed block of 24 bytes from AllocateMemory call 1 in OnInitialize, at RVA 0x"},
        RefusedCase{"heap-past-block", host::kExitPluginFault,
                    ", 1 byte past the end of a block of 16 bytes from HeapAlloc call 1 in OnInitialize, at RVA 0x"},
        RefusedCase{"none", host::kExitCannotOpen, "no such file"},
        RefusedCase{"check:tls-callback", host::kExitLoadFailed, "it has thread-local storage"},
        RefusedCase{"check:foreign-imports", host::kExitLoadFailed,
                    ".dll!GetTickCount, which a console host does not give"},
        RefusedCase{"check:x64", host::kExitNotA32BitDll, "not a 32-bit x86 module"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
        std::string name;
        for (const char* c = info.param.fixture; *c != '\0'; ++c) name += *c == '-' || *c == ':' ? '_' : *c;
        return name;
    });

// The README shows what `make` prints for the green module; the console engine prints the same.
TEST(ConsoleRun, ShowsTheReadmesRunOfTheGreenModule) {
    std::ifstream readme(VARNEL_TEST_README);
    std::vector<std::string> shown;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "OnInitialize(host, args)") inBlock = true;
        if (inBlock && line == "```") break;
        if (inBlock) shown.push_back(line);
    }
    ASSERT_FALSE(shown.empty()) << "the README's run of the green module";
    const Outcome outcome = RunPlugin(Delivered("green"));
    ASSERT_EQ(outcome.result.status, 0u) << outcome.result.message;
    const auto first = std::find(outcome.lines.begin(), outcome.lines.end(), shown.front());
    ASSERT_NE(first, outcome.lines.end());
    EXPECT_EQ(std::vector<std::string>(
                  first, first + std::min<std::ptrdiff_t>(outcome.lines.end() - first, std::ptrdiff_t(shown.size()))),
              shown);
}

// The CPU counts a block's instructions at once: a fault in the middle of one is counted and named
// at its instruction, whether the emulator's protection or the arena's hook finds it, and the
// instructions after it in the block count for nothing. Each pair of fixtures differs in the three
// nops after the faulting write, and nothing else.
class FaultInsideABlock : public testing::TestWithParam<const char*> {};

uint64_t StoppedCount(const ConsoleRunResult& result) {
    for (const OperationCost& cost : result.costs) {
        if (cost.name == "OnInitialize (until it was stopped)") return cost.instructions;
    }
    return 0;
}

TEST_P(FaultInsideABlock, IsCountedAndNamedAtItsInstruction) {
    const Outcome bare = RunPlugin(Fixture(std::string(GetParam()) + "-tail-0"));
    const Outcome tail = RunPlugin(Fixture(std::string(GetParam()) + "-tail-3"));
    ASSERT_EQ(bare.result.status, host::kExitPluginFault) << bare.result.message;
    ASSERT_EQ(tail.result.status, host::kExitPluginFault) << tail.result.message;
    ASSERT_GT(StoppedCount(bare.result), 0u);
    EXPECT_EQ(StoppedCount(tail.result), StoppedCount(bare.result));
    // "..., at RVA 0x1234": the faulting write's, the same in both.
    const auto Rva = [](const std::string& message) { return message.substr(message.rfind("RVA 0x")); };
    EXPECT_EQ(Rva(tail.result.message), Rva(bare.result.message));
}

INSTANTIATE_TEST_SUITE_P(Console, FaultInsideABlock, testing::Values("null", "past"));

TEST(ConsoleRun, SseOnlyCodeRuns) {
    const Outcome outcome = RunPlugin(Fixture("sse"));
    EXPECT_EQ(outcome.result.status, 0u) << outcome.result.message;
    EXPECT_NE(std::find(outcome.lines.begin(), outcome.lines.end(), "  Print(\"console engine fixture\")"),
              outcome.lines.end());
}

// The blocks a plug-in holds cost the run little each, and the console's memory caps their total:
// 2000 small blocks held at once, 1 MiB blocks asked for until the host answers null (the fixture
// fails its OnInitialize if 64 of them fit), and the same after 40 MiB of heap blocks, which
// share the console's memory with the host's (it fails if 24 more fit).
class HeldBlocks : public testing::TestWithParam<const char*> {};

TEST_P(HeldBlocks, RunToTheEnd) {
    const Outcome outcome = RunPlugin(Fixture(GetParam()));
    EXPECT_EQ(outcome.result.status, 0u) << outcome.result.message;
    EXPECT_NE(std::find(outcome.lines.begin(), outcome.lines.end(), "  Print(\"console engine fixture\")"),
              outcome.lines.end());
}

INSTANTIATE_TEST_SUITE_P(Console, HeldBlocks, testing::Values("many-blocks", "until-null", "shared-memory"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// As in the Windows engine: a file that is no 32-bit x86 DLL is status 4.
TEST(ConsoleRun, RefusesAFileThatIsNoDll) {
    const Outcome outcome = RunPlugin(VARNEL_TEST_FIXTURE_SOURCE);
    EXPECT_EQ(outcome.result.status, host::kExitNotA32BitDll) << outcome.result.message;
    EXPECT_NE(outcome.result.message.find("not a Windows module"), std::string::npos) << outcome.result.message;
}

}  // namespace
}  // namespace varnel::console

// The guarded arena of both engines over fake pages: how a block is laid out, each misuse that
// ends the run and its words, the quarantine of freed blocks, and the limit.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FakePages.h"
#include "Format.h"
#include "GuardedMemory.h"

namespace {

using namespace varnel::host;

// Tests GuardedMemory over FakePages, where nothing really faults, so accessibility is asked
// through IsReadable and IsWritable. The fixture holds two arenas, one speaking of AllocateMemory
// and FreeMemory and one of HeapAlloc and HeapFree, which share the pages, the output and the name
// of the current operation. A misuse reaches ThrowingOutput, whose exception EndOf turns back into
// the message to compare.
const uint32_t kPage = MemoryPages::kPageSize;
using varnel::test::FakePages;

// How the arena ended the run.
struct Ended {
    ExitStatus status;
    std::string message;
};

// Failure must not return, so the arena never has to cope with going on after a report. Throwing
// keeps that promise without ending the test process.
class ThrowingOutput : public RunOutput {
public:
    void Line(const std::string&) override {}
    [[noreturn]] void Failure(ExitStatus status, const std::string& message) override { throw Ended{status, message}; }
};

class GuardedMemoryTest : public testing::Test {
protected:
    // The failure message of what the call did; it must end the run with status 9.
    template <typename Action>
    std::string EndOf(Action action) {
        try {
            action();
        } catch (const Ended& ended) {
            EXPECT_EQ(ended.status, kExitPluginFault);
            return ended.message;
        }
        // A call that returns normally is itself a test failure. The empty text then makes the
        // caller's comparison fail as well.
        ADD_FAILURE() << "the run went on";
        return "";
    }

    // Members are destroyed in reverse order, so the pages, the output and the operation name must
    // stay above the arenas built on them.
    FakePages pages_;
    ThrowingOutput output_;
    // The arenas see later changes to this string. A block allocated in OnInitialize and freed
    // after the name is changed is reported with both operations.
    std::string operation_ = "OnInitialize";
    GuardedMemory memory_{pages_, output_, operation_};
    GuardedMemory heap_{pages_, output_, operation_, "HeapAlloc", "HeapFree"};
};

TEST_F(GuardedMemoryTest, ABlockIsFreshBytesThenPaddingUpToItsGuardPage) {
    uint8_t* block = static_cast<uint8_t*>(memory_.Allocate(20));
    ASSERT_NE(block, nullptr);
    // The 20 bytes are rounded up to 24 and placed so that byte 24 is the first of the guard page.
    // Ending on a multiple of 8 there, the block also starts on one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 20), std::vector<uint8_t>(20, GuardedMemory::kFreshByte));
    EXPECT_EQ(std::vector<uint8_t>(block + 20, block + 24), std::vector<uint8_t>(4, GuardedMemory::kPadByte));
    EXPECT_TRUE(memory_.IsWritable(block, 24));
    EXPECT_FALSE(memory_.IsReadable(block + 24, 1)) << "the guard page";
    EXPECT_FALSE(memory_.IsReadable(nullptr, 1));
    // Zero bytes touch no memory, so even a null address passes.
    EXPECT_TRUE(memory_.IsReadable(nullptr, 0));
    // The distance counts from the 20 bytes asked for, not from the padded 24: offset 20 is 1 byte
    // past the end, so offset 24 is 5.
    EXPECT_EQ(memory_.DescribeAddress(block + 24),
              ", 5 bytes past the end of a block of 20 bytes from AllocateMemory call 1 in OnInitialize");
    EXPECT_TRUE(memory_.Knows(block));
    // Only the exact start of a block is known, not an address inside it.
    EXPECT_FALSE(memory_.Knows(block + 8));

    // HeapAlloc's zeroing flag.
    uint8_t* zeroed = static_cast<uint8_t*>(heap_.AllocateForHeap(8, GuardedMemory::kHeapZeroMemory));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(zeroed, zeroed + 8), std::vector<uint8_t>(8, 0));
    uint8_t* fresh = static_cast<uint8_t*>(heap_.AllocateForHeap(8, 0));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], GuardedMemory::kFreshByte);
}

TEST_F(GuardedMemoryTest, AWriteIntoThePaddingIsFoundWhenTheBlockIsFreedOrAtTheEnd) {
    uint8_t* freed = static_cast<uint8_t*>(memory_.Allocate(20));
    uint8_t* held = static_cast<uint8_t*>(memory_.Allocate(21));
    ASSERT_NE(freed, nullptr);
    ASSERT_NE(held, nullptr);
    memory_.CheckHeldBlocks("at the end of the run");  // Nothing written yet.
    // The padding is on an accessible page, so this write cannot fault. Only comparing the pad
    // bytes later reveals it.
    freed[20] = 0;
    operation_ = "OnRender (frame 2)";
    EXPECT_EQ(EndOf([&] { memory_.Free(freed); }),
              "the plug-in wrote past the end of a block of 20 bytes from AllocateMemory call 1 in OnInitialize "
              "(1 byte past it), found when it was freed in OnRender (frame 2)");
    // In a block of 21 bytes offset 21 is the first byte past the end, so offset 22 is reported as
    // 2.
    held[22] = 0;
    EXPECT_EQ(EndOf([&] { memory_.CheckHeldBlocks("at the end of the run"); }),
              "the plug-in wrote past the end of a block of 21 bytes from AllocateMemory call 2 in OnInitialize "
              "(2 bytes past it), found at the end of the run");
}

struct MisusedFree {
    const char* name;
    bool heap;  // the module heap's arena rather than the host's
    bool twice;  // free the block twice, rather than a pointer inside it
    const char* message;  // with %p for the pointer freed
};

void PrintTo(const MisusedFree& misuse, std::ostream* out) { *out << misuse.name; }

// GuardedMemoryTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class MisusedFreeTest : public GuardedMemoryTest, public testing::WithParamInterface<MisusedFree> {};

TEST_P(MisusedFreeTest, EndsTheRunNamingTheBlock) {
    const MisusedFree& misuse = GetParam();
    GuardedMemory& arena = misuse.heap ? heap_ : memory_;
    uint8_t* block = static_cast<uint8_t*>(arena.Allocate(24));
    ASSERT_NE(block, nullptr);
    uint8_t* freed = block;
    if (misuse.twice) {
        // The first free is proper and stands outside EndOf, so a report at this point would fail
        // the test.
        arena.Free(block);
    } else {
        freed = block + 8;
    }
    std::string expected = misuse.message;
    const size_t pointer = expected.find("%p");
    // The address differs between runs, so it is put in here. Only the row with a foreign pointer
    // has a place for it.
    if (pointer != std::string::npos) expected.replace(pointer, 2, Pointer(freed));
    EXPECT_EQ(EndOf([&] { arena.Free(freed); }), expected);
}

// The lambda makes each row's name part of the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    GuardedMemory, MisusedFreeTest,
    testing::Values(
        MisusedFree{"SecondFree", false, true,
                    "the plug-in freed a block of 24 bytes from AllocateMemory call 1 in OnInitialize a second time, "
                    "with FreeMemory in OnInitialize"},
        MisusedFree{"HeapSecondFree", true, true,
                    "the plug-in freed a block of 24 bytes from HeapAlloc call 1 in OnInitialize a second time, with "
                    "HeapFree in OnInitialize"},
        MisusedFree{"ForeignPointer", false, false,
                    "the plug-in handed FreeMemory in OnInitialize a pointer (%p) that is no block the host gave it"}),
    [](const testing::TestParamInfo<MisusedFree>& info) { return std::string(info.param.name); });

TEST_F(GuardedMemoryTest, AFreedBlockIsInaccessibleAndQuarantinedUntilManyMoreAreFreed) {
    uint8_t* first = static_cast<uint8_t*>(memory_.Allocate(24));
    ASSERT_NE(first, nullptr);
    memory_.Free(first);
    EXPECT_FALSE(memory_.IsReadable(first, 1)) << "a use after the free faults";
    EXPECT_EQ(memory_.DescribeAddress(first + 4),
              ", inside a freed block of 24 bytes from AllocateMemory call 1 in OnInitialize");
    // The host's arena knows this address, so its description is used and the module heap's is not
    // needed.
    EXPECT_EQ(DescribeFaultAddress(&memory_, &heap_, first + 4), memory_.DescribeAddress(first + 4));
    EXPECT_TRUE(memory_.Knows(first));
    // The region is kept although the block is free; its pages are merely inaccessible, which lets
    // a late use be traced to the block.
    EXPECT_EQ(pages_.released, 0u);

    // The quarantine holds 256 freed blocks; the 257th free releases the oldest region.
    for (int i = 0; i < 256; ++i) {
        void* block = memory_.Allocate(8);
        ASSERT_NE(block, nullptr);
        memory_.Free(block);
    }
    EXPECT_EQ(pages_.released, 1u);
    EXPECT_FALSE(memory_.Knows(first));
    EXPECT_EQ(memory_.DescribeAddress(first + 4), "");
    // The first block and the 256 after it took 257 regions, and one was released. Those left are
    // all quarantined, none held.
    EXPECT_EQ(pages_.Regions(), 256u);
}

TEST_F(GuardedMemoryTest, FaultsNearTheModuleHeapsBlocksAreNamedWhenNoHostBlockIsNear) {
    uint8_t* block = static_cast<uint8_t*>(heap_.Allocate(16));
    ASSERT_NE(block, nullptr);
    // Sixteen bytes need no padding, so the first byte past the end is already in the guard page.
    EXPECT_EQ(DescribeFaultAddress(&memory_, &heap_, block + 16),
              ", 1 byte past the end of a block of 16 bytes from HeapAlloc call 1 in OnInitialize");
    // Both arenas may be missing, which gives an empty description.
    EXPECT_EQ(DescribeFaultAddress(nullptr, nullptr, block + 16), "");
}

TEST_F(GuardedMemoryTest, TheLimitCountsTheBytesHeld) {
    memory_.SetLimit(32);
    void* block = memory_.Allocate(24);
    ASSERT_NE(block, nullptr);
    // 24 bytes held and 16 more make 40, over the limit of 32. Once the first block is freed the
    // 16 fit, so quarantined bytes do not count.
    EXPECT_EQ(memory_.Allocate(16), nullptr);
    memory_.Free(block);
    EXPECT_NE(memory_.Allocate(16), nullptr);
    // The peak stays at 24: the refused request is not added, and the later block of 16 is held
    // alone.
    EXPECT_EQ(memory_.Blocks().PeakBytes(), 24u);
    EXPECT_EQ(MemoryFigures(memory_, heap_),
              (std::vector<std::pair<std::string, uint64_t>>{
                  {"memory.peak_bytes", 24}, {"memory.held_blocks", 1}, {"heap.peak_bytes", 0}}));
}

TEST_F(GuardedMemoryTest, PagesThatCannotBeHadGiveNoBlock) {
    pages_.refuseReserve = true;
    EXPECT_EQ(memory_.Allocate(8), nullptr);
    pages_.refuseReserve = false;
    pages_.refuseAccess = true;
    EXPECT_EQ(memory_.Allocate(8), nullptr);
    // The first refusal came before any region existed, so this release belongs to the second
    // attempt.
    EXPECT_EQ(pages_.released, 1u) << "the region reserved for it is given back";
    EXPECT_EQ(memory_.Allocate(256u << 20 | 1), nullptr) << "larger than the console's memory";
    EXPECT_EQ(memory_.Blocks().Blocks().size(), 0u);
}

TEST_F(GuardedMemoryTest, ATextIsMeasuredUpToItsNulOrTheFirstByteThatCannotBeRead) {
    char* block = static_cast<char*>(memory_.Allocate(8));
    ASSERT_NE(block, nullptr);
    uint32_t length = 0;
    // Four bytes are copied so that the NUL goes along with the three letters.
    memcpy(block, "led", 4);
    // The limit of 100 reaches far beyond the block, but measuring stops at the NUL and so never
    // meets the guard page.
    ASSERT_TRUE(memory_.MeasureText(block, 100, &length));
    EXPECT_EQ(length, 3u);
    ASSERT_TRUE(memory_.MeasureText(block, 2, &length));
    EXPECT_EQ(length, 2u) << "no NUL within the limit";
    // Eight letters fill the block with neither NUL nor padding behind them, so the ninth byte
    // read would be in the guard page.
    memset(block, 'x', 8);
    EXPECT_FALSE(memory_.MeasureText(block, 100, &length)) << "it runs into the guard page";
}

}  // namespace

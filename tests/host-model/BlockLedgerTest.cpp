// The book of the host's memory blocks: frees that are wrong, faults near a block, the totals and
// the limit.
#include <gtest/gtest.h>

#include "BlockLedger.h"

namespace {

using namespace varnel::host;

TEST(BlockLedger, TellsAFreeFromASecondFreeAndAForeignPointer) {
    BlockLedger ledger;
    ledger.Add(0x1000, 24, ledger.CountCall(), "OnInitialize");
    ledger.Add(0x3000, 8, ledger.CountCall(), "OnRender (frame 2)");
    const BlockRecord* block = nullptr;
    EXPECT_EQ(ledger.Free(0x1000, &block), FreeVerdict::Freed);
    EXPECT_EQ(BlockLedger::Describe(*block), "a block of 24 bytes from AllocateMemory call 1 in OnInitialize");
    EXPECT_EQ(ledger.Free(0x1000, &block), FreeVerdict::AlreadyFreed);
    EXPECT_EQ(ledger.Free(0x1004, &block), FreeVerdict::Foreign) << "inside a block is no block";
    EXPECT_EQ(ledger.Free(0x9000, &block), FreeVerdict::Foreign);
    EXPECT_EQ(ledger.HeldCount(), 1u);
    EXPECT_EQ(ledger.HeldBytes(), 8u);
    EXPECT_EQ(ledger.PeakBytes(), 32u);
    // Once its memory is used again, a freed block's address is a new block's.
    ledger.Forget(0x1000);
    EXPECT_EQ(ledger.Free(0x1000, &block), FreeVerdict::Foreign);
}

TEST(BlockLedger, NamesTheBlockAFaultTouched) {
    BlockLedger ledger;
    ledger.Add(0x1000, 24, ledger.CountCall(), "OnInitialize");
    EXPECT_EQ(ledger.DescribeAddress(0x1018, 4096),
              ", 1 byte past the end of a block of 24 bytes from AllocateMemory call 1 in OnInitialize");
    EXPECT_EQ(ledger.DescribeAddress(0x1004, 4096),
              ", inside a block of 24 bytes from AllocateMemory call 1 in OnInitialize");
    EXPECT_EQ(ledger.DescribeAddress(0x1000 + 24 + 4096, 4096), "");
    EXPECT_EQ(ledger.DescribeAddress(0xFFF, 4096), "");
    const BlockRecord* block = nullptr;
    ledger.Free(0x1000, &block);
    EXPECT_EQ(ledger.DescribeAddress(0x1000, 4096),
              ", inside a freed block of 24 bytes from AllocateMemory call 1 in OnInitialize");
}

TEST(BlockLedger, KeepsToTheLimitOfHeldBytes) {
    BlockLedger none(0);
    EXPECT_FALSE(none.MayAllocate(1));
    EXPECT_TRUE(none.MayAllocate(0));
    BlockLedger ledger(32);
    EXPECT_TRUE(ledger.MayAllocate(32));
    ledger.Add(0x1000, 24, ledger.CountCall(), "OnInitialize");
    EXPECT_FALSE(ledger.MayAllocate(9));
    const BlockRecord* block = nullptr;
    ledger.Free(0x1000, &block);
    EXPECT_TRUE(ledger.MayAllocate(32)) << "a freed block gives its bytes back";
}

}  // namespace

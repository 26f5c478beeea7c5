// The console loader's arithmetic of each base-relocation type a PE32 image may carry, on values
// whose halves carry and borrow; the fixtures of the relocated runs show each applied in a module.

#include "ConsoleLoader.h"

#include <llvm/BinaryFormat/COFF.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using varnel::pe::BaseRelocation;

struct RelocationCase {
    const char* name;
    uint8_t type;
    uint16_t parameter;  // HIGHADJ's low half
    uint32_t before;  // the bytes at the relocation (2 or 4 of them, little-endian)
    uint32_t delta;
    uint32_t after;
};

const RelocationCase kCases[] = {
    {"HIGHLOW", llvm::COFF::IMAGE_REL_BASED_HIGHLOW, 0, 0x1000F000, 0x31071000, 0x41080000},
    {"HIGH", llvm::COFF::IMAGE_REL_BASED_HIGH, 0, 0x1000, 0x31070000, 0x4107},
    // HIGH keeps no carry from a low half it does not see.
    {"HIGH of a delta with a low half", llvm::COFF::IMAGE_REL_BASED_HIGH, 0, 0x1000, 0x3107F000, 0x4107},
    {"LOW", llvm::COFF::IMAGE_REL_BASED_LOW, 0, 0xF000, 0x31071000, 0x0000},
    // The stored high half was rounded up for a low half of 0x9000, which counts as -0x7000.
    {"HIGHADJ with a negative low half", llvm::COFF::IMAGE_REL_BASED_HIGHADJ, 0x9000, 0x1001, 0x31070000, 0x4108},
    {"HIGHADJ rounding up", llvm::COFF::IMAGE_REL_BASED_HIGHADJ, 0x7000, 0x1000, 0x31071000, 0x4108},
    {"HIGHADJ not rounding", llvm::COFF::IMAGE_REL_BASED_HIGHADJ, 0x3000, 0x1000, 0x31070000, 0x4107},
    {"ABSOLUTE", llvm::COFF::IMAGE_REL_BASED_ABSOLUTE, 0, 0x12345678, 0x31070000, 0x12345678},
};

TEST(ConsoleLoader, AppliesEachBaseRelocationTypeAsTheWindowsLoader) {
    for (const RelocationCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[4];
        std::memcpy(bytes, &c.before, sizeof bytes);
        BaseRelocation relocation;
        relocation.type = c.type;
        relocation.parameter = c.parameter;
        varnel::console::ApplyBaseRelocation(relocation, bytes, c.delta);
        uint32_t after = 0;
        std::memcpy(&after, bytes, sizeof after);
        const bool half =
            c.type != llvm::COFF::IMAGE_REL_BASED_HIGHLOW && c.type != llvm::COFF::IMAGE_REL_BASED_ABSOLUTE;
        // A 16-bit relocation leaves the bytes after its half alone.
        EXPECT_EQ(half ? after & 0xFFFF : after, c.after);
        if (half) {
            EXPECT_EQ(after >> 16, c.before >> 16);
        }
    }
}

}  // namespace

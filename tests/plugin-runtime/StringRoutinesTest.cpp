// The runtime's C routines against the C library's, on the cases where such code goes wrong:
// overlapping copies both ways, bytes above 0x7F, the ends of texts, limits of zero.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "VarnelString.h"

extern "C" {
void* VarnelTest_memmove(void* destination, const void* source, size_t count);
int VarnelTest_memcmp(const void* left, const void* right, size_t count);
void* VarnelTest_memchr(const void* bytes, int value, size_t count);
size_t VarnelTest_strlen(const char* text);
size_t VarnelTest_strnlen(const char* text, size_t most);
int VarnelTest_strcmp(const char* left, const char* right);
int VarnelTest_strncmp(const char* left, const char* right, size_t most);
char* VarnelTest_strchr(const char* text, int character);
char* VarnelTest_strrchr(const char* text, int character);
char* VarnelTest_strstr(const char* text, const char* part);
}

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(MemoryMove, CopiesOverlappingRangesInEitherDirectionAsTheLibraryDoes) {
    // {destination offset, source offset, count} within one buffer of 16 bytes.
    const struct {
        size_t to, from, count;
    } kCases[] = {{0, 4, 12}, {4, 0, 12}, {1, 0, 15}, {0, 1, 15}, {3, 3, 8}, {5, 2, 0}, {0, 8, 8}, {8, 0, 8}};
    for (const auto& c : kCases) {
        std::vector<unsigned char> mine(16), theirs(16);
        for (size_t i = 0; i < 16; ++i) mine[i] = theirs[i] = static_cast<unsigned char>(0xF0 + i);
        EXPECT_EQ(VarnelTest_memmove(&mine[c.to], &mine[c.from], c.count), &mine[c.to]);
        memmove(&theirs[c.to], &theirs[c.from], c.count);
        EXPECT_EQ(mine, theirs) << "to " << c.to << " from " << c.from << " count " << c.count;
    }
    // The direction flag is clear again after a backward copy: the next forward copy is forward.
    char text[] = "abcdef";
    VarnelTest_memmove(text + 1, text, 4);
    VarnelTest_memmove(text, text + 2, 3);
    EXPECT_STREQ(text, "bcdcdf");
}

TEST(MemoryCompare, OrdersBytesAsUnsignedAndStopsAtTheCount) {
    const struct {
        const char* left;
        const char* right;
        size_t count;
    } kCases[] = {{"abc", "abd", 3}, {"abc", "abd", 2}, {"\x80", "\x7F", 1}, {"", "", 0}, {"a\0b", "a\0c", 3}};
    for (const auto& c : kCases) {
        EXPECT_EQ(Sign(VarnelTest_memcmp(c.left, c.right, c.count)), Sign(memcmp(c.left, c.right, c.count)))
            << c.left << " " << c.right << " " << c.count;
    }
    const char bytes[] = {'x', '\0', '\xFF', 'y'};
    EXPECT_EQ(VarnelTest_memchr(bytes, 0xFF, 4), bytes + 2);
    EXPECT_EQ(VarnelTest_memchr(bytes, 'y', 3), nullptr);
    EXPECT_EQ(VarnelTest_memchr(bytes, '\0', 4), bytes + 1);
}

TEST(StringRoutines, AgreeWithTheLibraryOnEveryPairOfTexts) {
    const char* kTexts[] = {"", "a", "ab", "abc", "abd", "b", "\xE9t\xE9", "\x7F", "abcabc"};
    for (const char* left : kTexts) {
        EXPECT_EQ(VarnelTest_strlen(left), strlen(left)) << left;
        EXPECT_EQ(VarnelTest_strnlen(left, 2), strnlen(left, 2)) << left;
        for (const char* right : kTexts) {
            EXPECT_EQ(Sign(VarnelTest_strcmp(left, right)), Sign(strcmp(left, right))) << left << "|" << right;
            for (size_t most : {0u, 1u, 2u, 10u}) {
                EXPECT_EQ(Sign(VarnelTest_strncmp(left, right, most)), Sign(strncmp(left, right, most)))
                    << left << "|" << right << " " << most;
            }
            EXPECT_EQ(VarnelTest_strstr(left, right), strstr(left, right)) << left << "|" << right;
        }
        for (int character : {int{'a'}, int{'b'}, int{'c'}, 0, 0xE9, int{'z'}}) {
            EXPECT_EQ(VarnelTest_strchr(left, character), strchr(left, character)) << left << " " << character;
            EXPECT_EQ(VarnelTest_strrchr(left, character), strrchr(left, character)) << left << " " << character;
        }
    }
}

TEST(CopyText, NeverWritesPastTheBufferAndAlwaysEndsIt) {
    // {source, capacity, what the buffer holds}; the result is always the source's length.
    const struct {
        const char* source;
        size_t capacity;
        const char* held;
    } kCases[] = {{"hello", 8, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
                  {"hello", 1, ""},      {"", 4, ""},           {nullptr, 4, ""}};
    for (const auto& c : kCases) {
        // Exactly capacity bytes on the heap, so that the sanitizer sees a write past them.
        std::vector<char> buffer(c.capacity, '#');
        const size_t length = varnel::CopyText(buffer.data(), c.capacity, c.source);
        EXPECT_EQ(length, c.source != nullptr ? strlen(c.source) : 0u);
        EXPECT_STREQ(buffer.data(), c.held);
    }
    char untouched = '#';
    EXPECT_EQ(varnel::CopyText(&untouched, 0, "abc"), 3u);
    EXPECT_EQ(untouched, '#');
}

}  // namespace

#include "core/memory/BlockArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using ko::BlockArena;

namespace
{
bool Within(const void* p, const void* block, std::size_t n, std::size_t blockRoom)
{
    const auto* a = static_cast<const unsigned char*>(p);
    const auto* b = static_cast<const unsigned char*>(block);
    return a >= b && a + n <= b + blockRoom;
}
} // namespace

// A block offers block size - 8 bytes: a request of exactly that fits a fresh block, one byte more is
// refused without taking a block.
TEST(BlockArenaTest, ARequestOfBlockSizeLessEightFitsAFreshBlock)
{
    for (std::size_t blockSize : {std::size_t(64), std::size_t(32768), std::size_t(65536)})
    {
        SCOPED_TRACE(blockSize);
        BlockArena arena(blockSize);
        EXPECT_EQ(arena.Allocate(blockSize - 7), nullptr);
        EXPECT_EQ(arena.BlockCount(), 0u);

        void* whole = arena.Allocate(blockSize - 8);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(arena.BlockCount(), 1u);
        std::memset(whole, 0xAB, blockSize - 8); // the sanitizer checks every byte is the block's
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(whole) % 8, 0u);

        // The block is full: the next request, however small, takes a new one.
        void* next = arena.Allocate(1);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(arena.BlockCount(), 2u);
        EXPECT_FALSE(Within(next, whole, 1, blockSize - 8));
        EXPECT_EQ(arena.Allocate(blockSize - 7), nullptr);
        EXPECT_EQ(arena.BlockCount(), 2u);

        arena.Release();
        EXPECT_EQ(arena.BlockCount(), 0u);
        EXPECT_NE(arena.Allocate(blockSize - 8), nullptr);
    }
}

// Requests follow each other in a block (rounded to 8 bytes); the first block in the chain with room
// serves, so a later small request can still land in an earlier block.
TEST(BlockArenaTest, FirstBlockWithRoomServes)
{
    BlockArena arena(64); // 56 bytes a block
    char* a = static_cast<char*>(arena.Allocate(40));
    char* b = static_cast<char*>(arena.Allocate(24)); // 16 left in the first block: a new one
    char* c = static_cast<char*>(arena.Allocate(16)); // fits the first block's rest
    char* d = static_cast<char*>(arena.Allocate(5));  // rounded to 8, after b
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(arena.BlockCount(), 2u);
    EXPECT_EQ(c, a + 40);
    EXPECT_EQ(d, b + 24);
    for (char* p : {a, b, c, d}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    std::memset(a, 1, 40);
    std::memset(b, 2, 24);
    std::memset(c, 3, 16);
    std::memset(d, 4, 5);
    EXPECT_EQ(a[39], 1);
    EXPECT_EQ(c[0], 3);

    BlockArena tiny(8); // offers nothing
    EXPECT_EQ(tiny.Allocate(1), nullptr);
    EXPECT_EQ(tiny.BlockCount(), 0u);
}

TEST(BlockArenaTest, PermanentArenaOffersItsBlockSizeLessEight)
{
    void* big = ko::PermanentArenaAlloc(65536 - 8);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0, 65536 - 8);
    EXPECT_EQ(ko::PermanentArenaAlloc(65536 - 7), nullptr);
}

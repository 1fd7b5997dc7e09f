#include "lua/heap/LuaHeap.h"

#include "core/log/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using ko::lua::LuaHeap;

namespace
{

constexpr std::size_t H = LuaHeap::kHeader;
constexpr std::size_t Size = 64 * 1024;

class LuaHeapTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(heap.Init(Size), 0); }
    LuaHeap heap;
};

TEST_F(LuaHeapTest, FreshRegionIsOneFreeBlock)
{
    EXPECT_TRUE(heap.IsInitialised());
    EXPECT_EQ(heap.FreeBlockCount(), 1u);
    EXPECT_EQ(heap.LargestFreePayload(), Size - 2 * H);
    EXPECT_EQ(heap.Init(Size), -1); // a second region is refused
}

TEST_F(LuaHeapTest, PayloadsAreAlignedAndSizedByClass)
{
    const struct
    {
        std::size_t request;
        std::size_t payload;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {100, 104}, {1023, 1024}, {1024, 1024}, {5000, 5000}};
    for (const auto& c : cases)
    {
        void* p = heap.Alloc(c.request);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
        EXPECT_EQ(heap.PayloadSize(p), c.payload) << c.request;
        std::memset(p, 0xAB, c.request);
        heap.Free(p);
    }
    EXPECT_EQ(heap.FreeBlockCount(), 1u);
}

TEST_F(LuaHeapTest, SmallBlockIsReusedFromItsSizeClass)
{
    void* a = heap.Alloc(1);
    void* guard = heap.Alloc(64); // keeps a from merging with the rest
    heap.Free(a);
    EXPECT_EQ(heap.Alloc(8), a);
    heap.Free(a);
    heap.Free(guard);
}

TEST_F(LuaHeapTest, NextThreeClassesServeWholeBlocksWithoutSplitting)
{
    // A free 32-byte block between used ones serves a 8-byte request only from classes 2..4 away.
    void* a = heap.Alloc(32);
    void* g1 = heap.Alloc(8);
    heap.Free(a);
    void* p = heap.Alloc(16); // class 2; class 4 (32 bytes) is within three classes: taken whole
    EXPECT_EQ(p, a);
    EXPECT_EQ(heap.PayloadSize(p), 32u);
    heap.Free(p);
    void* q = heap.Alloc(8); // class 1; class 4 is three away: taken whole too
    EXPECT_EQ(q, a);
    heap.Free(q);
    heap.Free(g1);
}

TEST_F(LuaHeapTest, RequestOf1000NeverTakesTheNextClasses)
{
    // Free blocks of payload 1008 and 1016 exist, yet a 1000-byte request splits the large block.
    void* a = heap.Alloc(1008);
    void* g1 = heap.Alloc(8);
    void* b = heap.Alloc(1016);
    void* g2 = heap.Alloc(8);
    heap.Free(a);
    heap.Free(b);
    void* p = heap.Alloc(1000);
    EXPECT_NE(p, a);
    EXPECT_NE(p, b);
    EXPECT_EQ(heap.PayloadSize(p), 1000u);
    heap.Free(p);
    // With its own class free, that block is used.
    void* c = heap.Alloc(1000);
    void* g3 = heap.Alloc(8);
    heap.Free(c);
    EXPECT_EQ(heap.Alloc(1000), c);
    for (void* x : {c, g1, g2, g3}) heap.Free(x);
    EXPECT_EQ(heap.FreeBlockCount(), 1u);
}

TEST_F(LuaHeapTest, FreeingInAnyOrderRestoresOneBlock)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<void*> blocks;
        for (int k = 0; k < 60; ++k) blocks.push_back(heap.Alloc(1 + rng() % 1500));
        std::shuffle(blocks.begin(), blocks.end(), rng);
        for (void* p : blocks) heap.Free(p);
        ASSERT_EQ(heap.FreeBlockCount(), 1u) << round;
        ASSERT_EQ(heap.LargestFreePayload(), Size - 2 * H) << round;
        ASSERT_EQ(heap.BytesInUse(), 0u);
    }
}

TEST_F(LuaHeapTest, ReallocStaysInPlaceWhileSlackIsUnderAnEighth)
{
    void* p = heap.Alloc(64);
    void* g = heap.Alloc(8);
    std::memset(p, 0x5A, 64);
    EXPECT_EQ(heap.Realloc(p, 60), p); // slack 4 < 8
    void* q = heap.Realloc(p, 40);     // slack 24: moves
    EXPECT_NE(q, p);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(static_cast<unsigned char*>(q)[k], 0x5A);
    void* r = heap.Realloc(q, 200); // growth moves and keeps the bytes
    for (int k = 0; k < 40; ++k) ASSERT_EQ(static_cast<unsigned char*>(r)[k], 0x5A);
    EXPECT_EQ(heap.Realloc(r, 0), nullptr);
    void* n = heap.Realloc(nullptr, 16);
    EXPECT_EQ(heap.PayloadSize(n), 16u);
    heap.Free(n);
    heap.Free(g);
    heap.Free(nullptr);
    EXPECT_EQ(heap.FreeBlockCount(), 1u);
}

TEST_F(LuaHeapTest, HighWaterMarkTracksPeakUse)
{
    void* a = heap.Alloc(4000);
    void* b = heap.Alloc(4000);
    const std::size_t peak = heap.BytesInUse();
    heap.Free(a);
    heap.Free(b);
    EXPECT_EQ(heap.BytesInUse(), 0u);
    EXPECT_EQ(heap.HighWaterMark(), peak);
    EXPECT_EQ(peak, 2 * (4000 + H));
}

// The pressure mark: an allocation past it asks the allocating state (by its user value) to collect,
// once; memory held after that is asked about again only when half the room left is used, and the mark
// comes back to its share of the heap once memory is freed.
TEST_F(LuaHeapTest, AllocationsPastThePressureMarkAskTheirStateToCollect)
{
    static std::vector<void*> asked;
    asked.clear();
    heap.SetPressureHandler([](void* ud) { asked.push_back(ud); });
    int state = 0;
    std::vector<void*> blocks;
    // Blocks of 1 KiB until the heap holds at least `bytes`.
    auto fillTo = [&](std::size_t bytes)
    {
        while (heap.BytesInUse() < bytes) blocks.push_back(heap.LuaRealloc(&state, nullptr, 1024 - H));
    };
    const std::size_t mark = std::size_t(Size * LuaHeap::kPressureShare);
    fillTo(mark - 1024);
    EXPECT_TRUE(asked.empty());
    fillTo(mark);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], &state);
    EXPECT_EQ(heap.PressureCount(), 1u);

    // Held, not freed: the next request comes halfway to the end.
    const std::size_t at = heap.BytesInUse();
    const std::size_t halfway = at + (Size - at) / 2;
    fillTo(halfway - 1024);
    EXPECT_EQ(asked.size(), 1u);
    fillTo(halfway);
    EXPECT_EQ(asked.size(), 2u);

    // Freed by a collection: the mark is back at its share.
    while (heap.BytesInUse() > Size / 2)
    {
        heap.LuaRealloc(&state, blocks.back(), 0);
        blocks.pop_back();
    }
    fillTo(mark - 1024);
    EXPECT_EQ(asked.size(), 2u);
    fillTo(mark);
    EXPECT_EQ(asked.size(), 3u);
    for (void* p : blocks) heap.LuaRealloc(&state, p, 0);
    EXPECT_EQ(heap.BytesInUse(), 0u);
}

// The room in large blocks: small blocks of many lifetimes cut the free room into holes no larger request
// fits, long before the bytes in use reach the pressure mark. When the room in blocks of 1 KiB and more
// falls below its share the allocating state is asked to collect; held after that, asked again when the
// room halves; and the mark comes back to its share once the room does.
TEST_F(LuaHeapTest, RoomCutIntoSmallHolesAsksTheStateToCollect)
{
    static std::vector<void*> asked;
    asked.clear();
    heap.SetPressureHandler([](void* ud) { asked.push_back(ud); });
    int state = 0;
    auto take = [&](std::size_t total) { return heap.LuaRealloc(&state, nullptr, total - H); };
    // 100 blocks of 512 bytes from the one free block; every other one freed leaves holes of 488 bytes
    // and 14,288 bytes at the end.
    std::vector<void*> cut;
    for (int i = 0; i < 100; ++i) cut.push_back(take(512));
    for (std::size_t i = 0; i < cut.size(); i += 2) heap.LuaRealloc(&state, cut[i], 0);
    ASSERT_EQ(heap.BytesInUse(), 50u * 512);
    // Blocks of 624 bytes fit no hole: each takes its room from the end.
    std::vector<void*> more;
    auto takeUntilAsked = [&](std::size_t asks)
    {
        while (asked.size() < asks && more.size() < 20) more.push_back(take(624));
        return more.size();
    };
    // 14,288 - 10 x 624 = 8,048: below the share (8,192) at the 10th.
    EXPECT_EQ(takeUntilAsked(1), 10u);
    EXPECT_LT(heap.BytesInUse(), Size / 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], &state);
    EXPECT_EQ(heap.PressureCount(), 1u);
    // Held: asked again below 4,024, at the 7th more.
    EXPECT_EQ(takeUntilAsked(2), 17u);
    // Freed but one (the blocks at the end rejoin the room): the mark is back at its share, reached at the
    // 9th more.
    while (more.size() > 1)
    {
        heap.LuaRealloc(&state, more.back(), 0);
        more.pop_back();
    }
    EXPECT_EQ(takeUntilAsked(3), 10u);
}

TEST(LuaHeapLogTest, GrowthWritesNoLogLines)
{
    std::vector<std::string> lines;
    CLog::Instance().SetCaptureForTests([&lines](const std::string& line) { lines.push_back(line); });
    {
        LuaHeap big;
        ASSERT_EQ(big.Init(4u << 20), 0);
        std::vector<void*> blocks;
        for (int k = 0; k < 3 * 16; ++k) blocks.push_back(big.Alloc(64 * 1024));
        EXPECT_GT(big.HighWaterMark(), std::size_t(3) << 20);
        for (void* p : blocks) big.Free(p);
    }
    CLog::Instance().SetCaptureForTests(nullptr);
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines.front());
}

TEST(LuaHeapDeathTest, ExhaustionLogsAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CLog::Instance().SetCaptureForTests([](const std::string& line)
                                                { std::fprintf(stderr, "%s\n", line.c_str()); });
            LuaHeap heap;
            heap.Init(4096);
            heap.Alloc(1000);
            heap.Alloc(4000);
        },
        "\\[lua\\]\\[3\\]: Lua heap exhausted: 4000 bytes requested");
}

TEST(LuaHeapDeathTest, RequestsBeyondThirtyOneBitsEndTheProcess)
{
    // Sizes are 64-bit here: a request must never be cut down to a small block.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::size_t n : {(std::size_t(1) << 31) + 8, (std::size_t(1) << 32) + 8})
        EXPECT_DEATH(
            {
                CLog::Instance().SetCaptureForTests([](const std::string& line)
                                                    { std::fprintf(stderr, "%s\n", line.c_str()); });
                LuaHeap heap;
                heap.Init(4096);
                void* p = heap.Realloc(heap.Alloc(8), n);
                std::fprintf(stderr, "served %zu bytes at %p\n", heap.PayloadSize(p), p);
                std::exit(0);
            },
            "Lua heap exhausted")
            << n;
}

#if defined(__SANITIZE_ADDRESS__)
TEST(LuaHeapDeathTest, UseAfterFreeIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LuaHeap heap;
            heap.Init(4096);
            volatile char* p = static_cast<char*>(heap.Alloc(32));
            heap.Alloc(8);
            heap.Free(const_cast<char*>(p));
            p[3] = 1;
        },
        "use-after-poison");
}
#endif

} // namespace

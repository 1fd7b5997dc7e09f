/*
 * Tests the frame-information block that a CTexture holds. They check how a play time picks a
 * frame for each animation type, and how frame times, counts and rectangles are read back. They
 * also check how a texture takes references on a surface and how pixel lookups go through the
 * surface's pixel copy. MakeAnimation builds blocks with Allocate and fills their delays, frame
 * map, total time and rectangles, then SetFrameInfo hands the block to a texture. Blocks flagged
 * FlagShared stay owned by an InfoPtr, whose deleter returns them through TextureFrameInfo::Free.
 */
#include "graphics/images/Texture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace ko::graphics
{
namespace
{

// Releases a block through TextureFrameInfo::Free, the counterpart of Allocate, so that a
// unique_ptr can own a block that no texture frees.
struct InfoDeleter
{
    void operator()(TextureFrameInfo* info) const { TextureFrameInfo::Free(info); }
};
using InfoPtr = std::unique_ptr<TextureFrameInfo, InfoDeleter>;

// An animation block: one delay per cell, the frame map in play order, the total over the map.
TextureFrameInfo* MakeAnimation(int type, std::initializer_list<int> delays, std::initializer_list<int> map)
{
    // The block is sized by the number of delays, one rectangle per cell, and the loop at the end
    // fills rectCount of them.
    TextureFrameInfo* info = TextureFrameInfo::Allocate(uint16_t(delays.size()));
    info->animType = type;
    info->cellCount = uint8_t(delays.size());
    info->sequenceLength = uint8_t(map.size());
    // Every delay and map slot up to kMaxCells starts at -1, so slots past the given lists hold -1
    // and not leftover values.
    for (int i = 0; i < TextureFrameInfo::kMaxCells; ++i)
    {
        info->delays[i] = -1;
        info->frameMap[i] = -1;
    }
    int i = 0;
    for (int d : delays) info->delays[i++] = int16_t(d);
    i = 0;
    // total adds the delay of each map entry in play order, so a cell that appears twice counts
    // twice. Delays {100, 50, 25} with map {0, 1, 2, 1} give 100 + 50 + 25 + 50 = 225, the
    // GetAnimTime checked in TimeByFrameAndCounts. An empty map leaves 0.
    int total = 0;
    for (int m : map)
    {
        info->frameMap[i++] = int8_t(m);
        total += info->delays[m];
    }
    info->totalTime = int16_t(total);
    info->width = info->height = 8;
    for (int c = 0; c < info->rectCount; ++c)
        info->Rects()[c] = UVRect{c * 0.1f, 0.0f, c * 0.1f + 0.1f, 1.0f};
    return info;
}

// One table row: the animation type, one delay per cell, the map in play order, the time asked and
// the frame expected. The expected value is a map entry, not its position: with map {1} the answer
// is 1.
struct FrameCase
{
    int type;
    std::initializer_list<int> delays, map;
    int time;
    int frame;
};

TEST(TextureFrames, FrameByTime)
{
    // Worked rows. A Loop at 450 takes 450 % 300 = 150, inside the second 100 ms entry, so it
    // gives frame 1. PingPong delays {100, 50, 100} over map {0, 1, 2, 1} run 0–100, 100–150,
    // 150–250 and 250–300, so 200 gives 2 and 280 gives 1. BackwardLoop map {2, 1, 0} plays cell 2
    // for 30 ms, then cell 1 for 20 ms, so 35 gives 1. Negative times, including INT_MIN, give the
    // first map entry.
    const FrameCase cases[] = {
        {TextureAnimNone, {0}, {0}, 12345, 0}, // a still image
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 0, 0},
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 99, 0},
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 100, 1},
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 299, 2},
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 300, 2}, // stays on the last
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, 5000, 2},
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, 300, 0}, // wraps
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, 600, 0},
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, 450, 1},
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, -50, 0}, // before the start: the first
        {TextureAnimPingPong, {100, 50, 100}, {0, 1, 2, 1}, 200, 2},
        {TextureAnimPingPong, {100, 50, 100}, {0, 1, 2, 1}, 280, 1},
        {TextureAnimBackwardLoop, {10, 20, 30}, {2, 1, 0}, 35, 1},
        {TextureAnimLoop, {100, 100}, {1}, 0, 1}, // a map of one entry
        {TextureAnimLoop, {100, 100}, {1}, 777, 1},
        {TextureAnimLoop, {100, 100}, {}, 50, -1},                 // no map
        {TextureAnimLoop, {0, 0}, {0, 1}, 10, 0},                  // no duration: the first
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, INT_MIN, 0}, // far before the start
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, INT_MIN, 0},
        {TextureAnimPingPong, {100, 50, 100}, {2, 1, 0, 1}, INT_MIN + 1, 2},
        {TextureAnimLoop, {100, 100, 100}, {0, 1, 2}, INT_MAX, 2}, // 2147483647 % 300 = 247
        {TextureAnimOnce, {100, 100, 100}, {0, 1, 2}, INT_MAX, 2},
    };
    // A fresh texture for each row, so each block is handed to exactly one texture.
    for (const FrameCase& c : cases)
    {
        CTexture texture;
        texture.SetFrameInfo(MakeAnimation(c.type, c.delays, c.map));
        EXPECT_EQ(texture.GetFrameByTime(c.time), c.frame) << "type " << c.type << " t " << c.time;
    }
    // A texture with no block at all, and one whose block has zero cells, both answer -1.
    CTexture empty;
    EXPECT_EQ(empty.GetFrameByTime(10), -1);
    TextureFrameInfo* none = TextureFrameInfo::Allocate(0); // cell count 0
    empty.SetFrameInfo(none);
    EXPECT_EQ(empty.GetFrameByTime(10), -1);
    EXPECT_FALSE(empty.IsAnimated());
    EXPECT_EQ(empty.GetSurfaceRect().u2, 0.0f); // no rectangles: the empty one
}

TEST(TextureFrames, TimeByFrameAndCounts)
{
    CTexture texture;
    texture.SetFrameInfo(MakeAnimation(TextureAnimPingPong, {100, 50, 25}, {0, 1, 2, 1}));
    EXPECT_TRUE(texture.IsAnimated());
    // EnumFrames counts the three cells, not the four map entries.
    EXPECT_EQ(texture.EnumFrames(), 3);
    EXPECT_EQ(texture.GetAnimTime(), 225);
    // GetTimeByFrame(i) is the sum of the delays of the map entries before i: 0, 100, 100 + 50 =
    // 150 and 150 + 25 = 175. Indexes 4, 5 and -1 fall outside the four-entry map and give 0.
    const int expected[] = {0, 100, 150, 175, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(texture.GetTimeByFrame(i), expected[i]) << i;
    EXPECT_EQ(texture.GetTimeByFrame(-1), 0);
    // Frame rectangles by index; out of range falls back to rectangle 0.
    EXPECT_FLOAT_EQ(texture.GetFrameSurfaceRect(2).u1, 0.2f);
    EXPECT_FLOAT_EQ(texture.GetFrameSurfaceRect(3).u1, 0.0f);
    // unsigned(-1) is the largest possible index, so it is out of range like 3 and also falls back
    // to rectangle 0.
    EXPECT_FLOAT_EQ(texture.GetFrameSurfaceRect(unsigned(-1)).u1, 0.0f);
}

// A texture built on a surface takes one reference, takes the surface's size and covers it with
// the full 0..1 rectangle as a single frame that is not animated. The checks below follow the
// reference count through copy, self-assignment, SetSurface and reassignment.
TEST(TextureSurface, ATextureOfASurfaceCoversItAndCountsAReference)
{
    CSurface surface(16, 8, 0);
    {
        CTexture texture(&surface);
        EXPECT_EQ(surface.GetRefCount(), 1);
        EXPECT_EQ(texture.GetWidth(), 16);
        EXPECT_EQ(texture.GetHeight(), 8);
        EXPECT_EQ(texture.EnumFrames(), 1);
        EXPECT_FALSE(texture.IsAnimated());
        EXPECT_EQ(texture.GetFrameByTime(500), 0);
        const UVRect& r = texture.GetSurfaceRect();
        EXPECT_EQ(r.u1, 0.0f);
        EXPECT_EQ(r.v1, 0.0f);
        EXPECT_EQ(r.u2, 1.0f);
        EXPECT_EQ(r.v2, 1.0f);
        EXPECT_EQ(texture.GetFrameInfo()->flags, 0u);
        EXPECT_TRUE(texture.GetFrameInfo()->id.empty());

        CTexture copy(texture);
        EXPECT_EQ(surface.GetRefCount(), 2);
        EXPECT_NE(copy.GetFrameInfo(), texture.GetFrameInfo()); // its own block
        // Self-assignment must leave the count at 2, neither dropping nor adding a reference.
        copy = copy;
        EXPECT_EQ(surface.GetRefCount(), 2);
        CSurface other(4, 4, 0);
        // Switching the copy to another surface moves its reference: the first surface goes back
        // to 1 and other gets 1.
        copy.SetSurface(&other);
        EXPECT_EQ(surface.GetRefCount(), 1);
        EXPECT_EQ(other.GetRefCount(), 1);
        // Setting the same surface again must not add a second reference.
        copy.SetSurface(&other);
        EXPECT_EQ(other.GetRefCount(), 1);
        // Assigning a default texture releases other. Leaving the scope then drops the original
        // texture's reference, bringing surface to 0.
        copy = CTexture();
        EXPECT_EQ(other.GetRefCount(), 0);
    }
    EXPECT_EQ(surface.GetRefCount(), 0);
}

TEST(TextureSurface, SharedBlocksAreNeitherCopiedNorFreed)
{
    InfoPtr shared(MakeAnimation(TextureAnimLoop, {100, 100}, {0, 1}));
    shared->flags = TextureFrameInfo::FlagShared;
    // before is a copy of the block taken through Duplicate, so the memcmp over BlockSize at the
    // end shows that no texture wrote into the shared block.
    InfoPtr before(TextureFrameInfo::Duplicate(*shared));
    {
        CTexture a;
        a.SetFrameInfo(shared.get());
        CTexture b(a);
        // Copy construction and assignment pass a shared block on by pointer instead of
        // duplicating it, unlike the unshared case in ATextureOfASurface.
        EXPECT_EQ(b.GetFrameInfo(), shared.get());
        CTexture c;
        c = b;
        EXPECT_EQ(c.GetFrameInfo(), shared.get());
    } // none of them frees it (the sanitizer would see a double free)
    EXPECT_EQ(std::memcmp(shared.get(), before.get(), shared->BlockSize()), 0);
}

// GetPixel reads only from the surface's pixel copy, which exists after CreateBuffer. The frame
// argument picks the frame's rectangle, and -1 picks the whole surface.
TEST(TextureSurface, PixelsOfAFrameComeFromThePixelCopy)
{
    CSurface surface(8, 4, 0);
    CTexture texture(&surface);
    EXPECT_EQ(texture.GetPixel(0, 0, -1), nullptr); // no pixel copy yet
    EXPECT_FALSE(texture.SurfaceIsBuffer());
    surface.CreateBuffer();
    EXPECT_TRUE(texture.SurfaceIsBuffer());
    // Pixel i of the 8 x 4 copy holds i + 1, row-major, so whole-surface point (x, y) reads y * 8
    // + x + 1: (3, 3) gives 28.
    for (int i = 0; i < 32; ++i) surface.GetBuffer()[i] = uint32_t(i + 1);

    // Two frames of 4 x 4 side by side.
    TextureFrameInfo* info = TextureFrameInfo::Allocate(2);
    info->width = 4;
    info->height = 4;
    info->cellCount = 2;
    // Rectangle 1 starts at u 0.5, which is column 4 of the 8-wide copy. Frame 1 point (1, 2)
    // reads 2 * 8 + 4 + 1 + 1 = 22, and frame 0 reads the same point as 2 * 8 + 1 + 1 = 18.
    info->Rects()[0] = UVRect{0.0f, 0.0f, 0.5f, 1.0f};
    info->Rects()[1] = UVRect{0.5f, 0.0f, 1.0f, 1.0f};
    texture.SetFrameInfo(info);

    struct
    {
        int x, y, frame;
        uint32_t value; // 0: no pixel
    } cases[] = {
        {0, 0, -1, 1}, {3, 3, -1, 28}, {1, 2, 1, 22}, {1, 2, 0, 18}, {1, 2, 7, 18}, // unknown frame: rect 0
        {4, 0, 0, 0},  {0, 4, 1, 0},   {-1, 0, 0, 0}, {0, -1, 1, 0}, {-5, -5, -1, 0},
    };
    // Coordinates are relative to the frame and bounded by its 4 x 4 size. A point with x or y of
    // 4, or below 0, reads nothing even where the 8-wide copy has pixels; Pixel then gives 0 and
    // GetPixel null.
    for (const auto& c : cases)
    {
        EXPECT_EQ(texture.Pixel(c.x, c.y, c.frame), c.value) << c.x << "," << c.y << " frame " << c.frame;
        EXPECT_EQ(texture.GetPixel(c.x, c.y, c.frame) == nullptr, c.value == 0);
    }
    // Dropping the copy through the texture leaves GetPixel with nothing to read again.
    texture.DropBuffer();
    EXPECT_EQ(texture.GetPixel(0, 0, 0), nullptr);

    CTexture none;
    EXPECT_EQ(none.GetPixel(0, 0, 0), nullptr);
    none.CreateBuffer(); // without a surface: ignored
    EXPECT_FALSE(none.SurfaceIsBuffer());
}

// The rectangle starts at u 0.75 of a 4-wide copy, that is pixel (3, 3), and claims a 4 x 4 frame.
// Only frame point (0, 0) lands inside the copy. (1, 0) would be column 4 and (0, 3) row 6, so
// both must read nothing.
TEST(TextureSurface, DamagedFrameRectanglesNeverReachPastTheCopy)
{
    CSurface surface(4, 4, 0);
    surface.CreateBuffer();
    CTexture texture(&surface);
    TextureFrameInfo* info = TextureFrameInfo::Allocate(1);
    info->width = 4;
    info->height = 4;
    info->cellCount = 1;
    info->Rects()[0] = UVRect{0.75f, 0.75f, 1.75f, 1.75f};
    texture.SetFrameInfo(info);
    EXPECT_NE(texture.GetPixel(0, 0, 0), nullptr);
    EXPECT_EQ(texture.GetPixel(1, 0, 0), nullptr);
    EXPECT_EQ(texture.GetPixel(0, 3, 0), nullptr);
}

} // namespace
} // namespace ko::graphics

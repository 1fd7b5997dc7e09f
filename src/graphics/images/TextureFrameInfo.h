// The frame information of one image: its name, animation, frame size, delays, frame map and frame
// rectangles. The same bytes are stored in the resources cache, so the layout below is a file format.
#pragma once

#include "core/text/String.h"

#include <cstddef>
#include <cstdint>

namespace ko::graphics
{

// A rectangle of a surface in texture space (0 to 1 across the surface).
struct UVRect
{
    float u1 = 0;
    float v1 = 0;
    float u2 = 0;
    float v2 = 0;
};
static_assert(sizeof(UVRect) == 16, "stored layout");

enum TextureAnimationType : int32_t
{
    TextureAnimNone = 0,
    TextureAnimOnce = 1,
    TextureAnimLoop = 2,
    TextureAnimPingPong = 3,
    TextureAnimBackwardLoop = 4,
    TextureAnimBackwardPingPong = 5,
};

// The header of a block of kHeaderSize + 16 x rectCount bytes; the rectangles follow it.
struct TextureFrameInfo
{
    static constexpr uint32_t kHeaderSize = 220;
    static constexpr int kMaxCells = 32;
    static constexpr uint32_t FlagLoadOnDemand = 1;
    // The block belongs to the resources cache: no texture frees or duplicates it.
    static constexpr uint32_t FlagShared = 2;

    StringA88 id;
    int32_t animType = 0;
    uint32_t flags = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t delays[kMaxCells] = {};
    int8_t frameMap[kMaxCells] = {};
    uint32_t groupOffset = 0;
    uint32_t surfaceOffset = 0;
    uint8_t cols = 0;
    uint8_t rows = 0;
    uint8_t cellCount = 0;
    uint8_t sequenceLength = 0;
    int16_t totalTime = 0;
    uint16_t rectCount = 0;

    UVRect* Rects() { return reinterpret_cast<UVRect*>(reinterpret_cast<uint8_t*>(this) + kHeaderSize); }
    const UVRect* Rects() const
    {
        return reinterpret_cast<const UVRect*>(reinterpret_cast<const uint8_t*>(this) + kHeaderSize);
    }
    uint32_t BlockSize() const { return kHeaderSize + 16u * rectCount; }
    static uint32_t BlockSize(uint16_t rectCount) { return kHeaderSize + 16u * rectCount; }

    // A zeroed heap block with room for rectCount rectangles; free it with FreeFrameInfo.
    static TextureFrameInfo* Allocate(uint16_t rectCount);
    // A heap copy of a block of any origin.
    static TextureFrameInfo* Duplicate(const TextureFrameInfo& other);
    // The one-frame block over a whole surface of that size: rectangle (0, 0, 1, 1), delay 0, one cell.
    static TextureFrameInfo* MakeWholeSurface(uint16_t width, uint16_t height);
    static void Free(TextureFrameInfo* info);
};

static_assert(offsetof(TextureFrameInfo, animType) == 96, "stored layout");
static_assert(offsetof(TextureFrameInfo, delays) == 108, "stored layout");
static_assert(offsetof(TextureFrameInfo, frameMap) == 172, "stored layout");
static_assert(offsetof(TextureFrameInfo, groupOffset) == 204, "stored layout");
static_assert(offsetof(TextureFrameInfo, cols) == 212, "stored layout");
static_assert(offsetof(TextureFrameInfo, totalTime) == 216, "stored layout");
static_assert(sizeof(TextureFrameInfo) == TextureFrameInfo::kHeaderSize, "stored layout");

} // namespace ko::graphics

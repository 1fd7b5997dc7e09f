// The frame information of one image: its frame rectangles on the surface, frame delays and play order.
// The block is 220 + 16 x n bytes and is stored byte for byte in the resources cache.
#pragma once

#include "core/String.h"
#include "graphics/UVRect.h"

#include <cstddef>
#include <cstdint>

namespace ko
{
namespace graphics
{

struct TextureFrameInfo
{
    enum AnimType : int32_t
    {
        AnimNone = 0,
        AnimOnce = 1,
        AnimLoop = 2,
        AnimPingPong = 3,
        AnimBackwardLoop = 4,
        AnimBackwardPingPong = 5
    };
    // Bit 0 records the group's "load_on_demand"; FlagShared marks a block that belongs to the
    // resources cache, which no texture frees or duplicates.
    static constexpr uint32_t FlagLoadOnDemand = 1;
    static constexpr uint32_t FlagShared = 2;
    static constexpr unsigned kSlots = 32;

    StringA88 id;
    int32_t animType;
    uint32_t flags;
    uint16_t width;
    uint16_t height;
    int16_t delays[kSlots];
    int8_t frameMap[kSlots];
    uint32_t groupOffset;
    uint32_t surfaceOffset;
    uint8_t cols;
    uint8_t rows;
    uint8_t cellCount;
    uint8_t sequenceLength;
    int16_t totalTime;
    uint16_t rectCount;
    // rectCount UVRects follow the header.

    UVRect* Rects() { return reinterpret_cast<UVRect*>(this + 1); }
    const UVRect* Rects() const { return reinterpret_cast<const UVRect*>(this + 1); }
    static std::size_t BlockSize(uint32_t rectCount) { return sizeof(TextureFrameInfo) + 16u * rectCount; }
    std::size_t BlockSize() const { return BlockSize(rectCount); }
};

static_assert(sizeof(TextureFrameInfo) == 220, "header size is part of the cache format");
static_assert(offsetof(TextureFrameInfo, animType) == 96, "layout");
static_assert(offsetof(TextureFrameInfo, width) == 104, "layout");
static_assert(offsetof(TextureFrameInfo, delays) == 108, "layout");
static_assert(offsetof(TextureFrameInfo, frameMap) == 172, "layout");
static_assert(offsetof(TextureFrameInfo, groupOffset) == 204, "layout");
static_assert(offsetof(TextureFrameInfo, cols) == 212, "layout");
static_assert(offsetof(TextureFrameInfo, totalTime) == 216, "layout");
static_assert(offsetof(TextureFrameInfo, rectCount) == 218, "layout");

} // namespace graphics
} // namespace ko

// The layout of the quest image: little-endian records read in place, at any alignment, through the
// byte-order helpers; every offset is relative to the start of its record.
#pragma once

#include "core/files/ByteOrder.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qe::image
{

constexpr uint32_t kMagic = 0xE9BCA601u;
constexpr uint32_t kMagicSize = 4;
constexpr uint32_t kIdSize = 96; // the image of a String<char, 88>
constexpr uint32_t kIdCapacity = 88;

// Level record, followed by the level script, the start script and the scene blocks.
namespace level
{
constexpr uint32_t kId = 0, kScriptLevel = 96, kScriptStart = 98, kSceneCount = 100, kBlockSize = 104;
constexpr uint32_t kSize = 108;
} // namespace level

// Scene record, followed by the scene script, the object blocks and the area blocks.
namespace scene
{
constexpr uint32_t kId = 0, kFlags = 96, kSizeXY = 100, kOffsetXY = 108, kScript = 116, kBlockSize = 120,
                   kObjectCount = 124, kAreaCount = 126;
constexpr uint32_t kSize = 128;
} // namespace scene

// Common record of objects, groups and areas, followed by the hint, the four scripts and the kind record.
namespace common
{
constexpr uint32_t kId = 0, kFlags = 96, kScripts = 100, kHint = 108, kKind = 110;
constexpr uint32_t kSize = 112;
constexpr int kScriptCount = 4;
} // namespace common

enum Kind : uint16_t
{
    KindGroup = 1,
    KindImage = 2,
    KindClip = 3,
    KindArea = 4
};

namespace group
{
constexpr uint32_t kBlockSize = 0, kChildCount = 4;
constexpr uint32_t kSize = 8;
} // namespace group

// Image record; the clip record is the same with the clip id and a use-alpha byte behind it.
namespace picture
{
constexpr uint32_t kResourceId = 0, kColor = 96, kPos = 104, kSizeXY = 112, kAngle = 120;
constexpr uint32_t kSize = 124;
constexpr uint32_t kClipUseAlpha = 124;
constexpr uint32_t kClipSize = 128;
} // namespace picture

namespace area
{
constexpr uint32_t kOffsetXY = 0, kSizeXY = 8, kAngle = 16, kPointCount = 20;
constexpr uint32_t kSize = 24;
constexpr uint32_t kPointSize = 8;
} // namespace area

// The stored size of a text of n bytes: rounded down to a multiple of 4, plus 4 (at least one zero
// byte follows the text); 0 for an empty text.
inline uint64_t StoredSize(uint64_t n)
{
    return n == 0 ? 0 : (n & ~uint64_t(3)) + 4;
}

// An id image copied out of the image bytes, whatever their alignment.
inline ko::StringA88 ReadId(const uint8_t* p)
{
    static_assert(sizeof(ko::StringA88) == kIdSize, "the stored layout");
    ko::StringA88 id;
    std::memcpy(static_cast<void*>(&id), p, kIdSize);
    return id;
}

inline const char* IdText(const uint8_t* p)
{
    return reinterpret_cast<const char*>(p + 8);
}
inline uint16_t IdLength(const uint8_t* p)
{
    return ko::core::ReadU16(p);
}

} // namespace qe::image

// A font's metrics, glyphs and kerning pairs as one contiguous little-endian block: built from the
// font's XML properties file, or used in place from the ".bindump" copy of a block built earlier. The
// layout below is a file format.
#pragma once

#include "graphics/images/TextureFrameInfo.h"

#include <cstddef>
#include <cstdint>

namespace ko::graphics
{

// One glyph: its advance and its cell on the texture's surface, in pixels and in texture space, and the
// run of kerning records that apply when it follows another character.
struct FontGlyph
{
    uint16_t code;
    uint16_t advance;
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    UVRect uv;
    uint32_t kerningCount;
    uint32_t kerningOffset; // from the start of the block
};
static_assert(sizeof(FontGlyph) == 36, "stored layout");

// The offset of a glyph after the previous character of the pair.
struct FontKerning
{
    uint16_t previous;
    int16_t offset;
};
static_assert(sizeof(FontKerning) == 4, "stored layout");

struct FontProperties
{
    static constexpr uint32_t kHeaderSize = 44;

    uint32_t size; // of the whole block in bytes
    int32_t pixHeight;
    int32_t space;
    int32_t lineGap;
    int32_t symbolGap;
    int32_t baseline;
    int32_t leftPadding;
    int32_t rightPadding;
    int32_t topPadding;
    int32_t bottomPadding;
    uint32_t glyphCount;

    // Glyph records sorted by code, right after the header.
    const FontGlyph* Glyphs() const
    {
        return reinterpret_cast<const FontGlyph*>(reinterpret_cast<const uint8_t*>(this) + kHeaderSize);
    }
    const FontKerning* Kerning(const FontGlyph& glyph) const
    {
        return reinterpret_cast<const FontKerning*>(reinterpret_cast<const uint8_t*>(this) +
                                                    glyph.kerningOffset);
    }

    // Whether size bytes at data (4-aligned) hold a block that can be searched without leaving it: the
    // size word equals size, the glyph records fit, their codes ascend, every kerning run is aligned and
    // lies in the kerning area, and every texture-space rectangle is finite.
    static bool Validate(const void* data, size_t size);
};
static_assert(sizeof(FontProperties) == FontProperties::kHeaderSize, "stored layout");
static_assert(offsetof(FontProperties, glyphCount) == 40, "stored layout");

} // namespace ko::graphics

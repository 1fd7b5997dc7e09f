// Builds a font's properties block from its XML properties file: the "Font" metrics, the "Char" glyphs
// and the "KernPairs"/"KernData" pairs, with texture-space rectangles from the font texture's surface.
#pragma once

#include "graphics/text/FontProperties.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ko::graphics
{

class CTexture;

struct FontBlock
{
    std::unique_ptr<uint32_t[]> storage; // 4-aligned, zero-filled past the last record
    uint32_t size = 0;

    const FontProperties* Get() const { return reinterpret_cast<const FontProperties*>(storage.get()); }
};

// The block of the properties text for the font fontId drawn from texture. Null (logged on channel
// "font") when the text cannot be read as XML, or the texture has more than one frame or no surface to
// measure. Values that are not
// numbers or do not fit their fields are clamped, with one warning for the font.
FontBlock BuildFontProperties(const char* text, size_t length, const CTexture* texture, const char* fontId,
                              const char* path);

} // namespace ko::graphics

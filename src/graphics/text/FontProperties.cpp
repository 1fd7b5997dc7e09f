/*
 * Checks a font block in memory before it is used in place, so that every glyph search and kerning
 * read through it stays inside the given bytes.
 */
#include "graphics/text/FontProperties.h"

#include <cmath>
#include <cstring>

namespace ko::graphics
{

bool FontProperties::Validate(const void* data, size_t size)
{
    // Without 4-byte alignment the 32-bit header fields and glyph records could not be read
    // directly, and fewer than 44 bytes cannot hold the header.
    if (!data || size < kHeaderSize || reinterpret_cast<uintptr_t>(data) % 4 != 0) return false;
    const FontProperties* block = static_cast<const FontProperties*>(data);
    if (block->size != size) return false;
    // All sums in 64 bits: a count near 2^32 must not wrap back inside the block.
    const uint64_t kerningStart = uint64_t(kHeaderSize) + 36ull * block->glyphCount;
    // Example: 3 glyphs need 44 + 3 * 36 = 152 bytes before any kerning record can start.
    if (kerningStart > size) return false;
    const FontGlyph* glyphs = block->Glyphs();
    for (uint32_t i = 0; i < block->glyphCount; ++i)
    {
        const FontGlyph& g = glyphs[i];
        // Strictly rising codes also reject duplicates, so a sorted search finds at most one glyph
        // per code.
        if (i > 0 && g.code <= glyphs[i - 1].code) return false;
        if (!std::isfinite(g.uv.u1) || !std::isfinite(g.uv.v1) || !std::isfinite(g.uv.u2) ||
            !std::isfinite(g.uv.v2))
            return false;
        if (g.kerningCount == 0) continue;
        if (g.kerningOffset % 4 != 0 || g.kerningOffset < kerningStart ||
            uint64_t(g.kerningOffset) + 4ull * g.kerningCount > size)
            return false;
    }
    return true;
}

} // namespace ko::graphics

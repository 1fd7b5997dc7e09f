// One declared bitmap font: its id, colour and texture, a copy of its metrics and the properties block
// (shared by the fonts of one properties file) whose glyphs and kerning pairs text layout searches.
#pragma once

#include "core/math/Color.h"
#include "core/text/String.h"
#include "graphics/text/FontProperties.h"

#include <cstdint>
#include <string>

namespace ko::graphics
{

class CTexture;

class CFont
{
public:
    // A font without properties has no glyphs: lookups answer null and 0.
    const FontProperties* GetProperties() const { return m_Properties; }
    // Takes the block and copies its nine metrics.
    void SetProperties(const FontProperties* properties);

    const StringA88& GetId() const { return m_Id; }
    void SetId(const StringA88& id) { m_Id = id; }
    const Color& GetColor() const { return m_Color; }
    void SetColor(const Color& color) { m_Color = color; }
    const CTexture* GetTexture() const { return m_Texture; }
    void SetTexture(const CTexture* texture) { m_Texture = texture; }

    // Glyph height without the top and bottom padding.
    int32_t GetPixHeight() const { return m_PixHeight; }
    int32_t GetSpaceWidth() const { return m_SpaceWidth; }
    int32_t GetLineSpacing() const { return m_LineSpacing; }
    int32_t GetSymbolGap() const { return m_SymbolGap; }
    int32_t GetBaseline() const { return m_Baseline; }
    int32_t GetLeftPadding() const { return m_LeftPadding; }
    int32_t GetRightPadding() const { return m_RightPadding; }
    int32_t GetTopPadding() const { return m_TopPadding; }
    int32_t GetBottomPadding() const { return m_BottomPadding; }
    // Scripts tune a font's spacing after it is loaded; each is held to what a glyph can be (a height and
    // an advance 0 up to it, the gap between lines either way).
    void SetPixHeight(int32_t height);
    void SetSpaceWidth(int32_t width);
    void SetLineSpacing(int32_t spacing);

    // The glyph of a UTF-16 unit, or null.
    const FontGlyph* FindGlyph(uint16_t code) const
    {
        return code < kDirect ? m_Direct[code] : SearchGlyph(code);
    }
    // The offset of glyph after the previous unit; 0 without a pair (or without a glyph).
    int GetKerning(const FontGlyph* glyph, uint16_t previous) const
    {
        if (!glyph || glyph->kerningCount == 0) return 0;
        // Most pairs of ASCII letters have no kerning: one bit answers them without a search.
        if (glyph->code < kPairRange && previous < kPairRange &&
            !(m_Pairs[glyph->code][previous >> 6] >> (previous & 63) & 1))
            return 0;
        return SearchKerning(glyph, previous);
    }
    // Advances, symbol gaps and kerning of the units that have glyphs; never below 0.
    uint32_t GetStringWidth(const std::u16string& text) const;

private:
    // Text is mostly Latin: its glyphs are found by index, and its pairs' presence kept as bits.
    static constexpr uint16_t kDirect = 256;
    static constexpr uint16_t kPairRange = 128;
    const FontGlyph* SearchGlyph(uint16_t code) const;
    int SearchKerning(const FontGlyph* glyph, uint16_t previous) const;

    const FontProperties* m_Properties = nullptr;
    const FontGlyph* m_Direct[kDirect] = {};
    uint64_t m_Pairs[kPairRange][kPairRange / 64] = {};
    StringA88 m_Id;
    Color m_Color;
    const CTexture* m_Texture = nullptr;
    int32_t m_PixHeight = 0;
    int32_t m_SpaceWidth = 0;
    int32_t m_LineSpacing = 0;
    int32_t m_SymbolGap = 0;
    int32_t m_Baseline = 0;
    int32_t m_LeftPadding = 0;
    int32_t m_RightPadding = 0;
    int32_t m_TopPadding = 0;
    int32_t m_BottomPadding = 0;
};

} // namespace ko::graphics

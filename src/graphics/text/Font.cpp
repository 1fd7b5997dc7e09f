#include "graphics/text/Font.h"

#include "core/math/HeldNumbers.h"

namespace ko::graphics
{

namespace
{
int32_t Metric(int32_t value)
{
    return core::Held(value, -core::kMaxGlyphMetric, core::kMaxGlyphMetric);
}

// Binary search over records sorted by key. The lower bound is only looked at while it is inside the
// table: an empty table, or a key above the last one, leaves it one past the end.
template <class Record, class Key>
const Record* Search(const Record* records, uint32_t count, uint16_t key, Key keyOf)
{
    uint32_t lo = 0, hi = count; // [lo, hi) still open
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint16_t k = keyOf(records[mid]);
        if (k == key) return &records[mid];
        if (key < k)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < count && keyOf(records[lo]) == key ? &records[lo] : nullptr;
}
} // namespace

void CFont::SetProperties(const FontProperties* properties)
{
    m_Properties = properties;
    for (uint16_t code = 0; code < kDirect; ++code) m_Direct[code] = SearchGlyph(code);
    for (auto& row : m_Pairs)
        for (uint64_t& bits : row) bits = 0;
    if (!properties) return;
    for (uint16_t code = 0; code < kPairRange; ++code)
    {
        const FontGlyph* glyph = m_Direct[code];
        if (!glyph) continue;
        const FontKerning* pairs = properties->Kerning(*glyph);
        for (uint32_t k = 0; k < glyph->kerningCount; ++k)
            if (pairs[k].previous < kPairRange)
                m_Pairs[code][pairs[k].previous >> 6] |= uint64_t(1) << (pairs[k].previous & 63);
    }
    // A cache's block is taken as written: its metrics are held as a script's would be.
    SetPixHeight(properties->pixHeight);
    SetSpaceWidth(properties->space);
    SetLineSpacing(properties->lineGap);
    m_SymbolGap = Metric(properties->symbolGap);
    m_Baseline = Metric(properties->baseline);
    m_LeftPadding = Metric(properties->leftPadding);
    m_RightPadding = Metric(properties->rightPadding);
    m_TopPadding = Metric(properties->topPadding);
    m_BottomPadding = Metric(properties->bottomPadding);
}

void CFont::SetPixHeight(int32_t height)
{
    m_PixHeight = core::Held(height, 0, core::kMaxGlyphMetric);
}

void CFont::SetSpaceWidth(int32_t width)
{
    m_SpaceWidth = core::Held(width, 0, core::kMaxGlyphAdvance);
}

void CFont::SetLineSpacing(int32_t spacing)
{
    m_LineSpacing = Metric(spacing);
}

const FontGlyph* CFont::SearchGlyph(uint16_t code) const
{
    if (!m_Properties) return nullptr;
    return Search(m_Properties->Glyphs(), m_Properties->glyphCount, code,
                  [](const FontGlyph& g) { return g.code; });
}

int CFont::SearchKerning(const FontGlyph* glyph, uint16_t previous) const
{
    if (!m_Properties) return 0;
    const FontKerning* pair = Search(m_Properties->Kerning(*glyph), glyph->kerningCount, previous,
                                     [](const FontKerning& k) { return k.previous; });
    return pair ? pair->offset : 0;
}

uint32_t CFont::GetStringWidth(const std::u16string& text) const
{
    float width = 0.0f;
    uint16_t previous = 0;
    for (const char16_t c : text)
    {
        if (const FontGlyph* glyph = FindGlyph(uint16_t(c)))
            width += float(glyph->advance) + float(m_SymbolGap) + float(GetKerning(glyph, previous));
        previous = uint16_t(c);
    }
    // Negative kerning or gaps can take the sum below 0, which has no unsigned width.
    if (!(width > 0.0f)) return 0;
    if (width >= 4294967296.0f) return 0xFFFFFFFFu;
    return uint32_t(width);
}

} // namespace ko::graphics

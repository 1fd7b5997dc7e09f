#include "graphics/text/FontBuilder.h"

#include "core/log/Log.h"
#include "core/math/HeldNumbers.h"
#include "core/text/String.h"
#include "core/text/NumberText.h"
#include "core/xml/XmlParser.h"
#include "graphics/images/Surface.h"
#include "graphics/images/Texture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ko::graphics
{

namespace
{

constexpr uint16_t kSpace = 32;
constexpr uint16_t kLineFeed = 10;

// Element and attribute names match the first keyword they begin, without regard to case, so that a
// name written shorter ("Pad") stands for the whole keyword.
int MatchKeyword(const misc::XmlSlice& name, const char* const* keywords, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const size_t n = std::strlen(keywords[i]);
        if (name.size > n) continue;
        bool same = true;
        for (size_t k = 0; k < name.size && same; ++k)
        {
            char a = name.data[k], b = keywords[i][k];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
            same = a == b;
        }
        if (same) return i;
    }
    return -1;
}

const char* const kElements[] = {"Char", "Font"};
enum Element
{
    ElementChar,
    ElementFont
};
const char* const kFontAttributes[] = {"Padding",   "Space",   "PixHeight", "Baseline",
                                       "SymbolGap", "LineGap", "KernPairs", "KernData"};
enum FontAttribute
{
    AttrPadding,
    AttrSpace,
    AttrPixHeight,
    AttrBaseline,
    AttrSymbolGap,
    AttrLineGap,
    AttrKernPairs,
    AttrKernData
};
const char* const kCharAttributes[] = {"Rect", "Width", "Code"};
enum CharAttribute
{
    AttrRect,
    AttrWidth,
    AttrCode
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Blank-separated tokens (runs of blanks count as one separator).
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size())
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '\n') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Tokens split at every single blank, so two blanks in a row make an empty token between them.
template <class Char> std::vector<std::basic_string_view<Char>> SplitAtBlanks(std::basic_string_view<Char> s)
{
    std::vector<std::basic_string_view<Char>> out;
    size_t start = 0;
    for (;;)
    {
        const size_t end = s.find(Char(' '), start);
        if (end == std::basic_string_view<Char>::npos)
        {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// The working font while the properties file is read.
struct WorkGlyph
{
    uint16_t advance = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
};

struct Parser
{
    bool multiFrame = false;
    bool frameError = false;
    bool clamped = false; // a value was not a number or did not fit: warned once at the end

    int32_t pixHeight = 0, space = 0, lineGap = 0, symbolGap = 0, baseline = 0;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    std::string kernPairs, kernData;

    // A "Char" keeps the attributes the previous one had when it lacks one of its own.
    uint16_t code = 0;
    WorkGlyph current;
    std::map<uint16_t, WorkGlyph> glyphs;

    // The leading number of the token, read like every number of the data ("5.0" is 5, "-2.5" is -2),
    // clamped into [low, high]; a token without a number is 0, and that and a clamp are noted.
    int64_t Integer(std::string_view token, int64_t low, int64_t high)
    {
        if (!StartsWithNumber(token)) clamped = true;
        return Clamp(core::ReadLeadingInt32(token), low, high);
    }
    static bool StartsWithNumber(std::string_view token)
    {
        token = Trim(token);
        if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
        if (!token.empty() && token[0] == '.') token.remove_prefix(1);
        return !token.empty() && token[0] >= '0' && token[0] <= '9';
    }
    int64_t Clamp(int64_t value, int64_t low, int64_t high)
    {
        if (value < low || value > high) clamped = true;
        return value < low ? low : value > high ? high : value;
    }
    int32_t Int32(std::string_view token)
    {
        return int32_t(
            Integer(token, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    int16_t Int16(int64_t v) { return int16_t(Clamp(v, -32768, 32767)); }
    // A font metric, or one worked out from two: within what a glyph can be.
    int32_t Metric(int64_t v) { return int32_t(Clamp(v, -core::kMaxGlyphMetric, core::kMaxGlyphMetric)); }
    int32_t Metric(std::string_view token) { return Metric(Int32(token)); }

    // A number truncated to an integer, clamped to an unsigned 16-bit advance.
    uint16_t Advance(std::string_view token)
    {
        float value = 0;
        if (!core::ReadLeadingFloat(token, value))
        {
            // Not finite as a float: "nan", or past the range one way or the other.
            clamped = true;
            token = Trim(token);
            const bool low = token.empty() || token[0] == '-' || token[0] == 'n' || token[0] == 'N';
            return low ? 0 : 65535;
        }
        if (!StartsWithNumber(token)) clamped = true;
        // Clamped as a float: a finite float may still lie far past any integer type.
        const float whole = std::trunc(value);
        if (whole < 0.0f || whole > 65535.0f) clamped = true;
        return whole <= 0.0f ? 0 : whole >= 65535.0f ? 65535 : uint16_t(whole);
    }

    void FontAttribute(int which, std::string_view value)
    {
        switch (which)
        {
        case AttrPadding:
        {
            const std::vector<std::string_view> v = Words(value);
            int32_t p[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < v.size() && i < 4; ++i) p[i] = Metric(v[i]);
            left = p[0];
            top = p[1];
            right = p[2];
            bottom = p[3];
            break;
        }
        case AttrSpace:
            // An advance: the space's glyph takes it as its 16 bits allow.
            space = int32_t(Integer(value, -core::kMaxGlyphAdvance, core::kMaxGlyphAdvance));
            break;
        case AttrPixHeight:
            pixHeight = Metric(int64_t(Metric(value)) - top - bottom);
            break;
        case AttrBaseline:
            baseline = Metric(int64_t(pixHeight) - Metric(value));
            break;
        case AttrSymbolGap:
            symbolGap = Metric(value);
            break;
        case AttrLineGap:
            lineGap = Metric(value);
            break;
        case AttrKernPairs:
            kernPairs.assign(value);
            break;
        case AttrKernData:
            kernData.assign(value);
            break;
        }
    }

    void CharAttribute(int which, std::string_view value)
    {
        switch (which)
        {
        case AttrRect:
        {
            if (multiFrame) frameError = true;
            const std::vector<std::string_view> v = Words(value);
            int64_t r[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < v.size() && i < 4; ++i) r[i] = Integer(v[i], -32768, 32767);
            current.x = int16_t(r[0]);
            current.y = int16_t(r[1]);
            current.width = Int16(r[2] - r[0]);
            current.height = Int16(r[3] - r[1] + 1);
            break;
        }
        case AttrWidth:
            current.advance = Advance(value);
            break;
        case AttrCode:
        {
            const std::u16string wide = Utf8ToWide(std::string(value));
            code = wide.empty() ? 0 : uint16_t(wide[0]);
            break;
        }
        }
    }
};

struct ElementState
{
    Parser* parser;
    int kinds[misc::kXmlMaxLevels];
};

void OnElementStart(void* context, misc::XmlRecord* records, int level)
{
    ElementState* s = static_cast<ElementState*>(context);
    if (level < 0 || level >= misc::kXmlMaxLevels) return;
    s->kinds[level] = MatchKeyword(records[level].name, kElements, 2);
}

void OnAttribute(void* context, misc::XmlRecord*, int level, misc::XmlSlice name, misc::XmlSlice value, int)
{
    ElementState* s = static_cast<ElementState*>(context);
    if (level < 0 || level >= misc::kXmlMaxLevels) return;
    if (s->kinds[level] == ElementFont)
    {
        const int which = MatchKeyword(name, kFontAttributes, 8);
        if (which >= 0) s->parser->FontAttribute(which, value.View());
    }
    else if (s->kinds[level] == ElementChar)
    {
        const int which = MatchKeyword(name, kCharAttributes, 3);
        if (which >= 0) s->parser->CharAttribute(which, value.View());
    }
}

void OnAttributesDone(void* context, misc::XmlRecord*, int level)
{
    ElementState* s = static_cast<ElementState*>(context);
    if (level < 0 || level >= misc::kXmlMaxLevels || s->kinds[level] != ElementChar) return;
    s->parser->glyphs[s->parser->code] = s->parser->current;
}

} // namespace

FontBlock BuildFontProperties(const char* text, size_t length, const CTexture* texture, const char* fontId,
                              const char* path)
{
    Parser p;
    const TextureFrameInfo* info = texture ? texture->GetFrameInfo() : nullptr;
    p.multiFrame = info && info->rectCount > 1;
    ElementState state{&p, {}};
    // A file that is no XML (another file linked in its place, damage, nesting past the reader's levels)
    // would give a font without a glyph: nothing drawn, and nothing said. One the reader could not finish
    // (a byte of a "Char" changed, the file cut short) would keep only the characters before the damage,
    // and leave the texts blank but for a few signs.
    misc::XmlWalk walk;
    if (!misc::ParseXml(text, length, &state, OnElementStart, OnAttribute, OnAttributesDone, nullptr, nullptr,
                        &walk))
    {
        CLog::Instance().Print("font", LogError, "Font '%s' properties '%s' are not XML or are damaged",
                               fontId, path);
        return FontBlock();
    }
    if (!walk.whole)
    {
        CLog::Instance().Print(
            "font", LogError,
            "Font '%s' properties '%s' cannot be read to their end (%s): cut short or damaged", fontId, path,
            walk.Describe().c_str());
        return FontBlock();
    }
    if (p.frameError)
    {
        CLog::Instance().Print("font", LogError, "Font '%s' needs a texture of one frame", fontId);
        return FontBlock();
    }

    // Pairs: offsets keyed by (second, first); every pair token is counted, stored or not.
    std::map<uint16_t, std::map<uint16_t, int16_t>> kerning;
    uint64_t counted = 0;
    if (!p.kernPairs.empty())
    {
        const std::u16string pairsText = Utf8ToWide(p.kernPairs);
        const std::vector<std::u16string_view> pairs = SplitAtBlanks(std::u16string_view(pairsText));
        const std::vector<std::string_view> data = SplitAtBlanks(std::string_view(p.kernData));
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            if (pairs[i].size() < 2) continue;
            const std::string_view token = i < data.size() ? data[i] : std::string_view();
            const int16_t offset = token.empty() ? 0 : int16_t(p.Integer(token, -32768, 32767));
            kerning[uint16_t(pairs[i][1])][uint16_t(pairs[i][0])] = offset;
            ++counted;
        }
    }

    // Texture-space rectangles divide by the surface's size.
    const CSurface* surface = texture ? texture->GetSurface() : nullptr;
    const float w = surface ? float(surface->GetWidth()) : 0.0f;
    const float h = surface ? float(surface->GetHeight()) : 0.0f;
    if (w <= 0.0f || h <= 0.0f)
    {
        CLog::Instance().Print("font", LogError, "Font '%s' has no texture", fontId);
        return FontBlock();
    }
    WorkGlyph blank;
    blank.advance = uint16_t(p.Clamp(p.space, 0, 65535));
    p.glyphs[kSpace] = blank;
    blank.advance = 0;
    p.glyphs[kLineFeed] = blank;
    kerning.erase(kSpace);
    kerning.erase(kLineFeed);

    const uint64_t size = FontProperties::kHeaderSize + 36ull * p.glyphs.size() + 4ull * counted;
    if (size > 0xFFFFFFF0ull)
    {
        CLog::Instance().Print("font", LogError, "Font '%s' properties '%s' are too large", fontId, path);
        return FontBlock();
    }
    if (p.clamped)
        CLog::Instance().Print("font", LogWarning,
                               "Font '%s' properties '%s' hold values that are not numbers or do not fit; "
                               "they were clamped",
                               fontId, path);

    FontBlock block;
    block.size = uint32_t(size);
    block.storage.reset(new uint32_t[(size + 3) / 4]());
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block.storage.get());
    FontProperties header{};
    header.size = block.size;
    header.pixHeight = p.pixHeight;
    header.space = p.space;
    header.lineGap = p.lineGap;
    header.symbolGap = p.symbolGap;
    header.baseline = p.baseline;
    header.leftPadding = p.left;
    header.rightPadding = p.right;
    header.topPadding = p.top;
    header.bottomPadding = p.bottom;
    header.glyphCount = uint32_t(p.glyphs.size());
    std::memcpy(bytes, &header, sizeof header);

    uint32_t glyphAt = FontProperties::kHeaderSize;
    uint32_t kerningAt = glyphAt + 36u * header.glyphCount;
    for (const auto& [code, g] : p.glyphs)
    {
        FontGlyph record{};
        record.code = code;
        record.advance = g.advance;
        record.x = g.x;
        record.y = g.y;
        record.width = g.width;
        record.height = g.height;
        record.uv = UVRect{g.x / w, g.y / h, (g.x + g.width) / w, (g.y + g.height) / h};
        record.kerningOffset = kerningAt;
        const auto pairs = kerning.find(code);
        if (pairs != kerning.end())
            for (const auto& [previous, offset] : pairs->second)
            {
                const FontKerning k{previous, offset};
                std::memcpy(bytes + kerningAt, &k, sizeof k);
                kerningAt += 4;
                ++record.kerningCount;
            }
        std::memcpy(bytes + glyphAt, &record, sizeof record);
        glyphAt += 36;
    }
    return block;
}

} // namespace ko::graphics

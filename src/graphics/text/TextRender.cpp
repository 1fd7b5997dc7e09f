/*
 * Runs every text request through a single walk. CheckArgs settles the flags and the length, and
 * Prepare resets the shared Context. Each public request then puts the walk modules it needs into
 * m_Active, and Walk calls Begin, the line walk and End on them. WalkLines cuts the text into
 * lines with MeasureLine, moves each line by the alignment flags and hands each placed character
 * to the active modules. A false from a module stops the walk. Positions are 64-bit and pass
 * through Bound, so font numbers of any size cannot overflow them.
 */
#include "graphics/text/TextRender.h"

#include "core/log/Log.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/TextWalkModules.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace ko::graphics
{

namespace
{
constexpr uint16_t kLineFeed = 10;
// Each mask gathers the flags of one axis, so CheckArgs can count how many of them are set.
constexpr uint32_t kHorizontal =
    CTextRender::FlagLeft | CTextRender::FlagCenter | CTextRender::FlagRight | CTextRender::FlagJustify;
constexpr uint32_t kVertical = CTextRender::FlagTop | CTextRender::FlagVCenter | CTextRender::FlagBottom;

// Positions stay within +-2^62, so sums of two never overflow however large the font's numbers are.
constexpr int64_t kFar = int64_t(1) << 62;
int64_t Bound(int64_t v)
{
    return std::clamp(v, -kFar, kFar);
}

// Each step clears the lowest set bit, so the loop runs once per set bit; for example 0x60
// (FlagLeft | FlagCenter) gives 2.
int BitCount(uint32_t v)
{
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// The line feed's glyph when the font has none.
const FontGlyph& BlankGlyph()
{
    // All fields are zero: no advance and no width. Placing the line feed moves nothing, and
    // NormalRender skips it as a blank cell.
    static const FontGlyph glyph{};
    return glyph;
}
} // namespace

// The modules are built once and reused by every request; m_Active only points at them, and each
// request fills it again after Prepare empties it.
CTextRender::CTextRender()
    : m_NormalRender(std::make_unique<WalkModuleNormalRender>()),
      m_SelectionRender(std::make_unique<WalkModuleSelectionRender>()),
      m_CharPos(std::make_unique<WalkModuleCharPosCalculator>()),
      m_HitTester(std::make_unique<WalkModuleHitTester>()),
      m_TextSize(std::make_unique<WalkModuleTextSizeCalculator>()),
      m_Underline(std::make_unique<WalkModuleUnderlineRender>()),
      m_Strikethrough(std::make_unique<WalkModuleStrikethroughRender>())
{
}

CTextRender::~CTextRender() = default;

bool CTextRender::CheckArgs(const CFont* font, const char16_t* text, uint32_t& flags, int& length)
{
    if (!text)
    {
        CLog::Instance().Print("graphics", LogError, "CTextRender::RenderText - invalid string pointer");
        return false;
    }
    if (!font)
    {
        CLog::Instance().Print("graphics", LogError, "CTextRender::RenderText - invalid font pointer");
        return false;
    }
    // Measuring ignores alignment, so those bits are cleared before they are counted; the defaults
    // below then set FlagLeft and FlagTop.
    if (flags & FlagMeasure) flags &= ~(kHorizontal | kVertical);
    const int horizontal = BitCount(flags & kHorizontal);
    if (horizontal > 1)
    {
        CLog::Instance().Print("graphics", LogWarning, "Invalid horizontal text alignment");
        return false;
    }
    if (horizontal == 0) flags |= FlagLeft;
    const int vertical = BitCount(flags & kVertical);
    if (vertical > 1)
    {
        CLog::Instance().Print("graphics", LogWarning, "Invalid vertical text alignment");
        return false;
    }
    if (vertical == 0) flags |= FlagTop;
    // Word wrap cannot be combined with either wrap-mode bit.
    if ((flags & FlagWordWrap) && (flags & (FlagWrapMode2 | FlagWrapMode4)))
    {
        CLog::Instance().Print("graphics", LogWarning, "Invalid text wrapping flags");
        return false;
    }
    // FlagWrapMode2 is forced only after the conflict check, so a measuring request is never
    // rejected for it, and a caller's FlagWordWrap is cleared here.
    if (flags & FlagMeasure)
    {
        flags |= FlagWrapMode2;
        flags &= ~FlagWordWrap;
    }
    // Scripts pass any length: the text ends at its terminating zero whatever is asked.
    const int limit = length > 0 ? length : INT_MAX;
    // Example: a length of 10 with a zero at index 4 gives 4, and a length of 0 scans up to the
    // zero.
    int n = 0;
    while (n < limit && text[n]) ++n;
    length = n;
    return true;
}

// Resets the request fields so the previous request cannot leak into this one: no renderer or
// state, no selection, the whole plane visible, no active modules. RenderText sets its own fields
// after this call.
void CTextRender::Prepare(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                          int length)
{
    m_Context.font = font;
    m_Context.text = text;
    m_Context.length = length;
    m_Context.rect = rect;
    m_Context.flags = flags;
    m_Context.renderer = nullptr;
    m_Context.state = nullptr;
    m_Context.selectionFirst = m_Context.selectionLast = -1;
    m_Context.visibleLeft = m_Context.visibleTop = -kEverywhere;
    m_Context.visibleRight = m_Context.visibleBottom = kEverywhere;
    m_ActiveCount = 0;
}

// Uses the same sum the walk uses to place characters: kerning against the previous unit, then
// advance and symbol gap, for each unit that has a glyph. A unit without a glyph adds nothing but
// still becomes the previous unit.
int64_t CTextRender::MeasureWidth(int start, int end) const
{
    const CFont& font = *m_Context.font;
    int64_t width = 0;
    uint16_t previous = 0;
    for (int i = start; i < end; ++i)
    {
        const uint16_t c = m_Context.text[i];
        if (const FontGlyph* glyph = font.FindGlyph(c))
            width = Bound(width + font.GetKerning(glyph, previous) + glyph->advance + font.GetSymbolGap());
        previous = c;
    }
    return width;
}

// Finds where the line beginning at start ends, and returns its width and its word count
// (whitespace units that have glyphs, plus one for the last word when the line ends at a line feed
// or at the text's end).
CTextRender::LineMetrics CTextRender::MeasureLine(int start) const
{
    const CFont& font = *m_Context.font;
    const bool wrap = (m_Context.flags & FlagWordWrap) != 0;
    int64_t width = 0;
    uint16_t previous = 0;
    int words = 0;
    for (int i = start; i < m_Context.length; ++i)
    {
        const uint16_t c = m_Context.text[i];
        // The line feed belongs to the line it ends, so units counts it and the next line starts
        // after it.
        if (c == kLineFeed) return LineMetrics{width, i - start + 1, words + 1};
        // Every unit belongs to the line, glyph or not, so a text the font lacks still moves the walk on.
        if (const FontGlyph* glyph = font.FindGlyph(c))
        {
            width = Bound(width + font.GetKerning(glyph, previous) + glyph->advance + font.GetSymbolGap());
            if (IsWhitespace(c)) ++words;
        }
        previous = c;
        // The break comes once the width reaches the rectangle's width, not only when it passes
        // it. Example: width 50, text "ab cd", each glyph 10 wide with no gaps: the width reaches
        // 50 at 'd' (i 4). The scan back stops at the space (2), so the line is "ab" with width
        // 20, 3 units and 1 word, and the next line starts at 'c'.
        if (wrap && width >= m_Context.rect.width)
        {
            int space = i;
            while (space > start && !IsWhitespace(m_Context.text[space])) --space;
            // The line ends before its last space, which it still takes; a word longer than the line
            // breaks after the unit that overflowed.
            if (space > start) return LineMetrics{MeasureWidth(start, space), space - start + 1, words};
            // Example: a 6-letter word in a 50-wide rectangle with 10-wide glyphs reaches 50 at
            // its fifth unit and breaks after it, so that unit stays on the line.
            return LineMetrics{MeasureWidth(start, i + 1), i - start + 1, words};
        }
    }
    // The text ended without a line feed, so the rest is one line.
    return LineMetrics{width, m_Context.length - start, words + 1};
}

bool CTextRender::WalkLines()
{
    const Context& ctx = m_Context;
    const CFont& font = *ctx.font;
    // The line pitch can be zero or negative; the culling below handles both.
    const int64_t step = int64_t(font.GetPixHeight()) + font.GetLineSpacing();
    const uint32_t flags = ctx.flags;
    int64_t y = 0;
    // Vertical centering and bottom alignment need the total height first, so a separate
    // MeasureLine pass counts the lines, in doubles so that step * lines cannot overflow. Example:
    // height 100, step 20, 3 lines: spare 40, so centered text starts at y 20 and bottom text at y
    // 40.
    if (flags & (FlagVCenter | FlagBottom))
    {
        int64_t lines = 0;
        for (int start = 0; start < ctx.length; start += MeasureLine(start).units) ++lines;
        const double total = double(step) * double(lines);
        const double spare = double(ctx.rect.height) - total;
        const double start = (flags & FlagVCenter) ? spare / 2.0 : spare;
        // Text taller than the rectangle (negative spare) starts at y 0. Clamping before the cast
        // keeps a huge double inside the int64 range.
        y = start > 0.0 ? Bound(int64_t(std::min(start, double(kFar)))) : 0;
    }

    const FontGlyph* lineFeed = font.FindGlyph(kLineFeed);
    if (!lineFeed) lineFeed = &BlankGlyph();
    bool chars = false;
    // If no active module wants characters, the character loop below starts at end, and only the
    // line calls run.
    for (int m = 0; m < m_ActiveCount; ++m) chars = chars || m_Active[m]->WantsChars();

    // A line draws within these offsets from its top: its glyphs, background and selection, underline
    // and strike-through. With lines going down, drawing passes over those wholly above what can be
    // seen and stops at the first wholly below it. A flattening matrix (no visible box) skips none, as
    // its lines may still show.
    const int64_t baseline = font.GetBaseline();
    // Each entry matches an offset the modules draw at: the line's top, lineHeight for glyphs and
    // backgrounds, baseline + 8 for the underline and baseline + baseline / 3 for the
    // strike-through.
    const double reach[] = {0.0, double(ctx.lineHeight), double(baseline + 8),
                            double(baseline + baseline / 3)};
    const double reachLow = *std::min_element(std::begin(reach), std::end(reach));
    const double reachHigh = *std::max_element(std::begin(reach), std::end(reach));
    // Lines going up (a negative step) end the drawing at the first wholly above. Lines that do not move
    // (a step of 0) lie on one another: each is counted a pixel below the one before, so the walk still
    // ends at the visible area's height.
    const bool window = ctx.visibleTop <= ctx.visibleBottom;
    const int64_t reachStep = step == 0 ? 1 : step;
    // reachY follows y but moves by reachStep. Culling therefore sees stacked lines a pixel apart,
    // while drawing keeps them all at the same y.
    int64_t reachY = y;

    int line = 0;
    for (int start = 0; start < ctx.length; ++line, y = Bound(y + step), reachY = Bound(reachY + reachStep))
    {
        const double top = double(ctx.rect.y) + double(reachY);
        const bool below = top + reachLow > ctx.visibleBottom, above = top + reachHigh < ctx.visibleTop;
        // Example with rect.y 0, reachLow 0, step 20 and visibleBottom 100: the line at reachY 120
        // has a top of 120, which is past 100, so the walk ends, because no later line can come
        // back up.
        if (window && (reachStep > 0 ? below : above)) break;
        if (window && (below || above))
        {
            // A culled line is still measured to find where the next one starts. Its modules get
            // no calls, but the line number still counts it.
            start += MeasureLine(start).units;
            continue;
        }
        for (int m = 0; m < m_ActiveCount; ++m)
            if (!m_Active[m]->StartLine(m_Context, line, y)) return false;
        const LineMetrics metrics = MeasureLine(start);
        int64_t extra = 0;
        if ((flags & FlagJustify) && metrics.words > 2 && metrics.width < ctx.rect.width)
            extra = (ctx.rect.width - metrics.width) / (metrics.words - 1);
        int64_t x = 0;
        if (flags & FlagCenter) x = (ctx.rect.width - metrics.width) / 2;
        if (flags & FlagRight) x = ctx.rect.width - metrics.width;
        if (x <= 0) x = 0;
        for (int m = 0; m < m_ActiveCount; ++m)
            if (!m_Active[m]->LayoutLine(m_Context, line, y, x, metrics.width)) return false;

        uint16_t previous = 0;
        const int end = start + metrics.units;
        // Starting at end skips every character when no module wants them.
        for (int i = chars ? start : end; i < end; ++i)
        {
            const uint16_t c = ctx.text[i];
            if (c == kLineFeed)
            {
                // The line feed is reported at the pen position with no kerning or advance, so it
                // does not move the next character.
                const CharRecord record{c, i, x, y, lineFeed};
                for (int m = 0; m < m_ActiveCount; ++m)
                    if (!m_Active[m]->ProcessChar(m_Context, record)) return false;
            }
            else if (const FontGlyph* glyph = font.FindGlyph(c))
            {
                // Kerning applies before the character's position is reported, and advance and
                // symbol gap after it. This is the sum MeasureLine used, so the placed characters
                // span the width that was handed to LayoutLine.
                x = Bound(x + font.GetKerning(glyph, previous));
                const CharRecord record{c, i, x, y, glyph};
                for (int m = 0; m < m_ActiveCount; ++m)
                    if (!m_Active[m]->ProcessChar(m_Context, record)) return false;
                x = Bound(x + glyph->advance + font.GetSymbolGap());
            }
            // The previous unit is updated for line feeds and for units without glyphs too, just
            // as in MeasureLine.
            previous = c;
            if ((flags & FlagJustify) && c != kLineFeed && IsWhitespace(c)) x = Bound(x + extra);
        }
        // The next line begins after every unit this one took, including the space it ends on or
        // its line feed.
        start = end;
    }
    return true;
}

void CTextRender::Walk()
{
    const CFont& font = *m_Context.font;
    // lineHeight is set before Begin because the modules read it throughout. It is summed in 64
    // bits and then stored as a float.
    m_Context.lineHeight = float(int64_t(font.GetPixHeight()) + int64_t(font.GetTopPadding()) +
                                 int64_t(font.GetBottomPadding()));
    bool go = true;
    // Begin stops at the first false and the line walk is skipped, but End still runs on every
    // active module, including any whose Begin was never called.
    for (int m = 0; m < m_ActiveCount && go; ++m) go = m_Active[m]->Begin(m_Context);
    if (go) WalkLines();
    for (int m = 0; m < m_ActiveCount; ++m) m_Active[m]->End(m_Context);
}

bool CTextRender::RenderText(CRenderer& renderer, CRenderState& state, const CFont* font,
                             const char16_t* text, const misc::IntRect& rect, uint32_t flags, int length,
                             const Color& textColor, const Color& lineBackground,
                             const Color& selectedTextColor, const Color& selectionBackground,
                             int selectionFirst, int selectionLast)
{
    // CheckArgs may rewrite flags and length, so Prepare and the module choice below see the
    // settled values.
    if (!CheckArgs(font, text, flags, length)) return false;
    Prepare(font, text, rect, flags, length);
    m_Context.renderer = &renderer;
    m_Context.state = &state;
    m_Context.textColor = textColor;
    m_Context.lineBackground = lineBackground;
    m_Context.selectedTextColor = selectedTextColor;
    m_Context.selectionBackground = selectionBackground;
    m_Context.selectionFirst = selectionFirst;
    m_Context.selectionLast = selectionLast;
    // The renderer's visible area replaces the whole-plane bounds set by Prepare, so only drawing
    // requests cull.
    renderer.LocalVisibleBounds(m_Context.visibleLeft, m_Context.visibleTop, m_Context.visibleRight,
                                m_Context.visibleBottom);
    // A selection background of ARGB 0 leaves the module out. When present, it comes before
    // NormalRender, so its End closes the last selected run before NormalRender's End hands the
    // glyphs to the batcher.
    if (selectionBackground.ToARGB() != 0) m_Active[m_ActiveCount++] = m_SelectionRender.get();
    m_Active[m_ActiveCount++] = m_NormalRender.get();
    if (flags & FlagUnderline) m_Active[m_ActiveCount++] = m_Underline.get();
    if (flags & FlagStrikethrough) m_Active[m_ActiveCount++] = m_Strikethrough.get();
    Walk();
    return true;
}

bool CTextRender::CalcCharPos(const CFont* font, const char16_t* text, const misc::IntRect& rect,
                              uint32_t flags, int length, int index, misc::IntRect& out)
{
    if (!CheckArgs(font, text, flags, length)) return false;
    // Empty text answers with the rectangle's corner without walking.
    if (length == 0)
    {
        out = misc::IntRect(rect.x, rect.y, 0, 0);
        return true;
    }
    if (index >= length) return false;
    Prepare(font, text, rect, flags, length);
    m_CharPos->Set(index, &out);
    // Units the font lacks are never reported, so out holds the first reported character at or
    // after index.
    m_Active[m_ActiveCount++] = m_CharPos.get();
    Walk();
    // Begin clears out to an empty rectangle, so this is true only when some character wrote its
    // rectangle.
    return out != misc::IntRect();
}

bool CTextRender::HitTest(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                          int length, const misc::IntVector& point, bool exact, int& index, bool& leftHalf,
                          bool& upperHalf)
{
    // Set before the checks, so a failed request still reports that nothing was hit.
    index = -1;
    if (!CheckArgs(font, text, flags, length)) return false;
    Prepare(font, text, rect, flags, length);
    m_HitTester->Set(point, exact);
    m_Active[m_ActiveCount++] = m_HitTester.get();
    Walk();
    index = m_HitTester->m_Index;
    leftHalf = m_HitTester->m_LeftHalf;
    upperHalf = m_HitTester->m_UpperHalf;
    return true;
}

bool CTextRender::CalcTextSize(const CFont* font, const char16_t* text, const misc::IntRect& rect,
                               uint32_t flags, int length, misc::IntVector& size)
{
    // FlagMeasure is added before CheckArgs, so alignment is dropped and word wrap is turned off
    // for every size request.
    flags |= FlagMeasure;
    if (!CheckArgs(font, text, flags, length)) return false;
    Prepare(font, text, rect, flags, length);
    m_Active[m_ActiveCount++] = m_TextSize.get();
    Walk();
    // The module keeps 64-bit extents; they are clamped into the int range of the result.
    size = misc::IntVector(int(std::clamp<int64_t>(m_TextSize->m_Width, INT_MIN, INT_MAX)),
                           int(std::clamp<int64_t>(m_TextSize->m_Height, INT_MIN, INT_MAX)));
    return true;
}

} // namespace ko::graphics

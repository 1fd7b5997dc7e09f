// Lays out and draws UTF-16 text with a bitmap font inside a rectangle, and answers the layout questions
// of editing and sizing. One walk over the text breaks it into lines and places each character; the
// walk modules a request picks (glyphs, selection, decoration lines, character position, hit test, size)
// each do their job as the walk reaches a line or a character, so layout lives in exactly one place.
#pragma once

#include "core/math/Color.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"
#include "graphics/device/RenderBatcher.h"
#include "graphics/text/Font.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace ko::graphics
{

class CRenderer;
class CRenderState;

class CTextRender
{
public:
    // Text layout flags.
    enum : uint32_t
    {
        FlagMeasure = 0x1, // no alignment, no word wrap: the natural size
        FlagWrapMode2 = 0x2,
        FlagWrapMode4 = 0x4,
        FlagWordWrap = 0x8,
        FlagLeft = 0x20,
        FlagCenter = 0x40,
        FlagRight = 0x80,
        FlagJustify = 0x800,
        FlagTop = 0x100,
        FlagVCenter = 0x200,
        FlagBottom = 0x400,
        FlagUnderline = 0x1000,
        FlagStrikethrough = 0x2000,
    };

    static constexpr double kEverywhere = std::numeric_limits<double>::infinity();

    // What one request lays out, shared with the modules.
    struct Context
    {
        const CFont* font = nullptr;
        const char16_t* text = nullptr;
        int length = 0;
        misc::IntRect rect;
        uint32_t flags = 0;
        Color textColor, lineBackground, selectedTextColor, selectionBackground;
        int selectionFirst = -1;
        int selectionLast = -1;
        float lineHeight = 0.0f; // PixHeight plus the top and bottom padding
        // Drawing requests only.
        CRenderer* renderer = nullptr;
        CRenderState* state = nullptr;
        // What drawing can reach, in the units of the rectangle (the whole plane for the queries): glyphs
        // and lines wholly outside it are not built, so a huge text costs what shows of it.
        double visibleLeft = -kEverywhere, visibleTop = -kEverywhere;
        double visibleRight = kEverywhere, visibleBottom = kEverywhere;
    };

    // One character as placed: x and y relative to the rectangle's top-left corner.
    struct CharRecord
    {
        uint16_t code;
        int index;
        int64_t x;
        int64_t y;
        const FontGlyph* glyph;
    };

    // Returning false from any operation stops the walk; End still runs on every module.
    class WalkModule
    {
    public:
        virtual ~WalkModule() {}
        virtual bool Begin(Context& context) { return true; }
        virtual bool StartLine(Context& context, int line, int64_t y) { return true; }
        virtual bool LayoutLine(Context& context, int line, int64_t y, int64_t x, int64_t width)
        {
            return true;
        }
        virtual bool ProcessChar(Context& context, const CharRecord& c) { return true; }
        virtual bool End(Context& context) { return true; }
        // A module that answers from lines alone lets the walk skip placing each character.
        virtual bool WantsChars() const { return true; }
    };
    class WalkModuleNormalRender;
    class WalkModuleSelectionRender;
    class WalkModuleCharPosCalculator;
    class WalkModuleHitTester;
    class WalkModuleTextSizeCalculator;
    class WalkModuleUnderlineRender;
    class WalkModuleStrikethroughRender;

    CTextRender();
    ~CTextRender();
    CTextRender(const CTextRender&) = delete;
    CTextRender& operator=(const CTextRender&) = delete;

    // length 0 or negative: up to the terminating zero; a length past it stops there. Selection first and
    // last are inclusive character indices, -1 for none.
    bool RenderText(CRenderer& renderer, CRenderState& state, const CFont* font, const char16_t* text,
                    const misc::IntRect& rect, uint32_t flags, int length, const Color& textColor,
                    const Color& lineBackground, const Color& selectedTextColor,
                    const Color& selectionBackground, int selectionFirst, int selectionLast);
    // The rectangle of the character at index as laid out; an empty text gives the rectangle's corner.
    bool CalcCharPos(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                     int length, int index, misc::IntRect& out);
    // The character under point (relative to the rectangle's corner): the first whose box holds it
    // (exact), or else the nearest on the point's line. index is -1 when nothing was hit.
    bool HitTest(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                 int length, const misc::IntVector& point, bool exact, int& index, bool& leftHalf,
                 bool& upperHalf);
    // The natural size of the text: lines break only at line feeds.
    bool CalcTextSize(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                      int length, misc::IntVector& size);

    // Checks the font and text, settles the alignment and wrap flags and the length. False (logged) for
    // a null font or text and for flags that contradict each other.
    static bool CheckArgs(const CFont* font, const char16_t* text, uint32_t& flags, int& length);

    // The units that separate words: a fixed set, whatever the process's locale (no-break spaces are
    // not among them). Inline: the walk asks it of every unit.
    static bool IsWhitespace(uint16_t c)
    {
        // Below the first wide space only the ASCII ones count; text is mostly there.
        if (c < 0x1680) return c == 0x20 || uint16_t(c - 0x09) <= 0x0D - 0x09;
        return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
               c == 0x2029 || c == 0x205F || c == 0x3000;
    }

private:
    struct LineMetrics
    {
        int64_t width;
        int units; // code units the line takes, at least one
        int words;
    };
    LineMetrics MeasureLine(int start) const;
    int64_t MeasureWidth(int start, int end) const;
    void Walk();
    bool WalkLines();
    void Prepare(const CFont* font, const char16_t* text, const misc::IntRect& rect, uint32_t flags,
                 int length);

    Context m_Context;
    WalkModule* m_Active[8] = {};
    int m_ActiveCount = 0;
    std::unique_ptr<WalkModuleNormalRender> m_NormalRender;
    std::unique_ptr<WalkModuleSelectionRender> m_SelectionRender;
    std::unique_ptr<WalkModuleCharPosCalculator> m_CharPos;
    std::unique_ptr<WalkModuleHitTester> m_HitTester;
    std::unique_ptr<WalkModuleTextSizeCalculator> m_TextSize;
    std::unique_ptr<WalkModuleUnderlineRender> m_Underline;
    std::unique_ptr<WalkModuleStrikethroughRender> m_Strikethrough;
};

} // namespace ko::graphics

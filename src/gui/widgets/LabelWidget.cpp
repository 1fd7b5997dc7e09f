/*
 * Draws a text in one font inside the insets; GetTextRect gives the area used both to measure and
 * to draw. The preferred size comes from MeasuringTextRender. Wrapped text takes the bottom of its
 * last character's rectangle; a single line takes the measured text size. The insets are then
 * added back. The font scale is applied in DoUpdate as the widget's matrix, so DoDraw divides the
 * area by it. Load reads the font and underline from the template, and the text, wrapping and
 * justification from the element. It then runs the base load, grows to fit the text, and finally
 * applies any scale.
 */
#include "gui/widgets/LabelWidget.h"

#include "core/math/HeldNumbers.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "core/text/String.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextRender.h"
#include "gui/SelfHold.h"
#include "gui/TextMeasuring.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetText.h"

#include <algorithm>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntRect;
using misc::detail::TruncToInt;

namespace
{
// SetFontScale clamps to this range, and Load reads its scale up to the same upper bound.
constexpr core::HeldRange kFontScaleRange{0.1f, 100.0f};
} // namespace

CLabelWidget::CLabelWidget() : CWidget(StringA88(), LayerTop, 0) {}

CLabelWidget::CLabelWidget(const graphics::CFont* font, const std::u16string& text, const StringA88& id,
                           uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask), m_Font(font)
{
    SetText(text);
}

CLabelWidget::~CLabelWidget() = default;

void CLabelWidget::SetText(const std::u16string& text)
{
    m_Text = WidgetText(text, "CLabelWidget.SetText");
}

void CLabelWidget::SetFontScale(float scale)
{
    // For example, 250 becomes 100 and 0.01 becomes 0.1.
    m_FontScale = core::Held(scale, kFontScaleRange, 1.0f);
}

void CLabelWidget::SetJustifications(int horizontal, int vertical)
{
    // Cleared first, so a value outside -1..1 leaves that axis with no justification bit.
    m_TextFlags = 0;
    if (horizontal == JustifyLeft)
        m_TextFlags |= TextLeft;
    else if (horizontal == JustifyCenterH)
        m_TextFlags |= TextCenterH;
    else if (horizontal == JustifyRight)
        m_TextFlags |= TextRight;
    if (vertical == JustifyTop)
        m_TextFlags |= TextTop;
    else if (vertical == JustifyCenterV)
        m_TextFlags |= TextCenterV;
    else if (vertical == JustifyBottom)
        m_TextFlags |= TextBottom;
}

IntRect CLabelWidget::GetTextRect() const
{
    const FloatInsets& in = GetInsets();
    // Truncated: with insets of 4 left and 6 right, a 100.5-wide label gives x = 4 and width =
    // trunc(90.5) = 90.
    return IntRect(TruncToInt(in.left), TruncToInt(in.top), TruncToInt(m_Size.x - in.right - in.left),
                   TruncToInt(m_Size.y - in.bottom - in.top));
}

FloatVector CLabelWidget::GetPreferredSize() const
{
    // With no font, the size is zero and the insets are not added.
    if (!m_Font) return FloatVector(0, 0);
    const IntRect rect = GetTextRect();
    misc::IntVector measured;
    if (m_MultiLine)
    {
        IntRect last;
        // Only the last character's rectangle is needed; the width stays the full layout width.
        MeasuringTextRender().CalcCharPos(m_Font, m_Text.c_str(), rect, m_TextFlags | TextWordWrap, 0,
                                          int(m_Text.size()) - 1, last);
        // The last row's bottom: both parts may be anything the text's rows add up to.
        measured = misc::IntVector(rect.width, core::SaturatedInt(int64_t(last.y) + last.height));
    }
    else
        MeasuringTextRender().CalcTextSize(m_Font, m_Text.c_str(), rect, m_TextFlags, 0, measured);
    const FloatInsets& in = GetInsets();
    // The insets are added back, so a label resized to this size lays out again in the area it was
    // measured in.
    return FloatVector(float(measured.x) + in.left + in.right, float(measured.y) + in.top + in.bottom);
}

void CLabelWidget::ResizeToFitText(bool exact)
{
    FloatVector size = GetPreferredSize();
    // For non-exact fitting, each axis takes the larger value: preferred 80 x 20 against a current
    // 100 x 10 gives 100 x 20.
    if (!exact) size = FloatVector(std::max(size.x, m_Size.x), std::max(size.y, m_Size.y));
    SetSize(size.x, size.y);
}

void CLabelWidget::DoUpdate()
{
    // Set on every update as a uniform scale matrix, which draws the text and frame at the scale.
    SetRotation(misc::MatrixScale(m_FontScale, m_FontScale));
}

void CLabelWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    if (!m_Font) return;
    IntRect r = GetTextRect();
    // The renderer's matrix already carries the scale; the area is given in unscaled units.
    r.width = TruncToInt(float(r.width) / m_FontScale);
    // A 90-wide area at scale 2 becomes 45 units, which the matrix draws back to 90 pixels.
    r.height = TruncToInt(float(r.height) / m_FontScale);
    const uint32_t flags =
        uint32_t(m_TextFlags) | (m_MultiLine ? TextWordWrap : 0u) | (m_Underline ? TextUnderline : 0u);
    const Color none(0, 0, 0, 0);
    // The text is white, and m_BackgroundColor is used as the colour behind the lines.
    renderer->RenderText(m_Font, m_Text, r, flags, 0, Color(255, 255, 255, 255), m_BackgroundColor, none,
                         none, -1, -1);
    if (m_Frame)
    {
        // The frame follows the same unscaled area, so it scales with the text.
        const misc::FloatVector corners[4] = {
            {float(r.x), float(r.y)},
            {float(r.x + r.width), float(r.y)},
            {float(r.x + r.width), float(r.y + r.height)},
            {float(r.x), float(r.y + r.height)},
        };
        // The modulo joins the fourth corner back to the first.
        for (int i = 0; i < 4; ++i) renderer->RenderLine(corners[i], corners[(i + 1) % 4], m_Color);
    }
}

void CLabelWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "label_template");
    const core::CSettingsGroup& t = *held;
    const std::string& fontName = t.GetValue(StringA88("font"));
    // An empty font name clears the font, so the label then draws nothing and measures as zero.
    m_Font = fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!fontName.empty() && !m_Font) WarnOnce(t, "font", fontName, "names no font");
    t.ReadBool(StringA88("label_underline"), m_Underline);

    std::u16string text = AnsiToWide(element.GetValue(StringA88("text")));
    // Long text is cut to kMaxWidgetText before it is stored.
    if (text.size() > kMaxWidgetText) text.resize(kMaxWidgetText);
    SetText(text);
    element.ReadBool(StringA88("multi_string_flag"), m_MultiLine);

    const std::string& justification = element.GetValue(StringA88("justification"));
    // Words are found as substrings: "center" alone centres both axes, and "left" wins over
    // "right" when both appear.
    auto has = [&justification](const char* word) { return justification.find(word) != std::string::npos; };
    int flags = 0;
    if (has("left"))
        flags |= TextLeft;
    else if (has("right"))
        flags |= TextRight;
    else if (has("center"))
        flags |= TextCenterH;
    if (has("top"))
        flags |= TextTop;
    else if (has("bottom"))
        flags |= TextBottom;
    else if (has("center"))
        flags |= TextCenterV;
    m_TextFlags = flags;

    // The base load runs before fitting, so ResizeToFitText(false) only grows the size it sets.
    CWidget::Load(element, templates);
    ResizeToFitText(false);
    float scale = 0;
    // The default of 0 and values up to 0.001 count as unset and leave the current scale.
    core::ReadFloatInRange(element, StringA88("label_font_scale"), scale, 0, kFontScaleRange.high);
    if (scale > 0.001f) SetFontScale(scale);
}

} // namespace ko::gui

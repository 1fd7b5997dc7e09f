// A text in one font inside the widget's rectangle: single-line or wrapped, justified, optionally
// underlined, framed or backed by a colour behind its lines, and scaled as a whole by a font scale.
#pragma once

#include "core/math/Color.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"

#include <string>

namespace ko::graphics
{
class CFont;
}

namespace ko::gui
{

enum JustificationH
{
    JustifyLeft = -1,
    JustifyCenterH = 0,
    JustifyRight = 1,
};
enum JustificationV
{
    JustifyTop = -1,
    JustifyCenterV = 0,
    JustifyBottom = 1,
};

class CLabelWidget : public CWidget
{
public:
    // Text layout bits the label hands to the text render.
    enum : uint32_t
    {
        TextWordWrap = 0x8,
        TextLeft = 0x20,
        TextCenterH = 0x40,
        TextRight = 0x80,
        TextTop = 0x100,
        TextCenterV = 0x200,
        TextBottom = 0x400,
        TextUnderline = 0x1000,
    };

    CLabelWidget();
    CLabelWidget(const graphics::CFont* font, const std::u16string& text, const StringA88& id, uint32_t layer,
                 int broadcastMask);
    ~CLabelWidget() override;

    misc::FloatVector GetPreferredSize() const override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void DoUpdate() override;

    // The size is left as it is.
    void SetText(const std::u16string& text);
    const std::u16string& GetText() const { return m_Text; }
    void SetFont(const graphics::CFont* font) { m_Font = font; }
    const graphics::CFont* GetFont() const { return m_Font; }
    // Clamped to 0.1 .. 100; NaN gives 1.
    void SetFontScale(float scale);
    float GetFontScale() const { return m_FontScale; }
    void SetWordBreak(bool multiLine) { m_MultiLine = multiLine; }
    void SetJustifications(int horizontal, int vertical);
    int GetTextFlags() const { return m_TextFlags; }
    // Exact: the preferred size; otherwise the label only grows to it.
    void ResizeToFitText(bool exact);
    void SetDrawFrame(bool frame) { m_Frame = frame; }
    void SetTextBackgroundColor(const graphics::Color& color) { m_BackgroundColor = color; }
    void SetUnderline(bool underline) { m_Underline = underline; }

    // The rectangle the text is laid out in: the size inside the insets, in whole pixels.
    misc::IntRect GetTextRect() const;

private:
    std::u16string m_Text;
    const graphics::CFont* m_Font = nullptr;
    graphics::Color m_BackgroundColor{0, 0, 0, 0};
    int m_TextFlags = 0;
    float m_FontScale = 1.0f;
    bool m_MultiLine = false;
    bool m_Frame = false;
    bool m_Underline = false;
};

} // namespace ko::gui

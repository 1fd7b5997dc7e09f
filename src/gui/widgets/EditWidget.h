// The text entry field: one or several lines in one font, a caret picture over a background picture,
// a selection by mouse or Shift, word-wise deletion, copy, cut and paste through the system clipboard,
// undo and redo over a bounded history, a length limit and optional scroll bars. It tells its parent
// "text_changed", "got_focus" and "lost_focus".
#pragma once

#include "core/math/Color.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "gui/widgets/TextHistory.h"

#include <string>

namespace ko::graphics
{
class CFont;
class CImage;
} // namespace ko::graphics

namespace ko::gui
{

class CImageWidget;
class CScrollWidget;
typedef boost::intrusive_ptr<CScrollWidget> CScrollWidgetPtr;

class CEditWidget : public CWidget
{
public:
    enum EditColors
    {
        EditColorText = 0,
        EditColorTextSelected = 1,
        EditColorSelection = 2,
    };
    // Text layout bits of the justifications.
    enum : uint32_t
    {
        TextLeft = 0x20,
        TextCenterH = 0x40,
        TextRight = 0x80,
        TextTop = 0x100,
        TextCenterV = 0x200,
    };

    // The factory's field: no pictures, no font, no text.
    CEditWidget();
    CEditWidget(const graphics::CImage& background, const graphics::CImage& caret, const std::u16string& text,
                const graphics::CFont* font, const FloatInsets& insets, const StringA88& id, uint32_t layer,
                int broadcastMask);
    ~CEditWidget() override;

    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    void SetFocused(bool focused) override;
    // Tells the parent "text_changed".
    virtual void OnTextChanged();

    // Cut to the limit, pushed into the history; the caret is placed again, the parent told.
    void SetText(const std::u16string& text);
    const std::u16string& GetText() const { return m_Text; }
    // The current text is not cut. 0: no limit.
    void SetMaxChars(unsigned maxChars) { m_MaxChars = maxChars; }
    unsigned GetMaxChars() const { return m_MaxChars; }
    // JustifyLeft, JustifyCenterH or JustifyRight; other values change nothing.
    void SetTextJustification(int justification);
    void SetEditColors(int slot, const graphics::Color& color);
    const graphics::Color& GetEditColor(int slot) const;
    // Both ends clamped to the text and ordered; a caret at neither end goes to the end.
    void SelectText(int first, int second);
    // Places the caret at index (clamped), moving the scroll bars to show it when scroll is true.
    void SetCaretPos(int index, bool scroll);

    // Clipboard keys for every field of the process.
    static void EnableClipboard(bool enable);
    static bool IsClipboardEnabled();

    // For inspection.
    int GetCaretPos() const { return m_Caret; }
    int GetSelectionStart() const { return m_SelectionStart; }
    int GetSelectionEnd() const { return m_SelectionEnd; }
    const graphics::CFont* GetFont() const { return m_Font; }
    bool IsMultiLine() const { return m_MultiLine; }
    uint32_t GetTextFlags() const { return m_JustifyH | m_JustifyV; }
    const FloatInsets& GetTextInsets() const { return m_TextInsets; }
    CImageWidget* GetCaretImage() const { return m_CaretImage.get(); }
    CImageWidget* GetBackgroundImage() const { return m_Background.get(); }
    CScrollWidget* GetHorizontalScroll() const { return m_HorizontalBar.get(); }
    CScrollWidget* GetVerticalScroll() const { return m_VerticalBar.get(); }
    const CTextHistory& GetHistory() const { return m_History; }
    // Where the text is laid out, moved by the scroll values.
    misc::IntRect GetTextArea() const;

private:
    void AdoptImages(const graphics::CImage& background, const graphics::CImage& caret);
    // The field's least size for its font and insets, raised from size.
    misc::FloatVector FitFont(misc::FloatVector size) const;
    // The character measured for a caret at caret, and the text it is measured in: a caret behind the
    // last character is measured on a copy ending in a line feed.
    int MeasuredChar(int caret, std::u16string& measured) const;
    misc::IntRect CharRect(const std::u16string& text, int index) const;
    int IndexAt(const misc::IntVector& pos) const;
    // The selection rule that ends every caret move: collapsed, or extended from its far end.
    void ApplySelectionRule(bool extend, bool caretWasAtStart);
    bool HasSelection() const { return m_SelectionStart < m_SelectionEnd; }
    // The caret goes to the selection's start, the selected characters leave, the selection collapses.
    void EraseSelection();
    bool IsFull() const { return m_MaxChars != 0 && m_Text.size() >= m_MaxChars; }
    void MoveCaretVertically(bool up);
    bool OnClipboardKey(int key);
    void Paste();
    // Moves the scroll bars so that the character rectangle r shows; false without scroll bars.
    bool ScrollToShow(const misc::IntRect& r);
    bool IsOwnScrollBar(const CWidget* widget) const;
    // The bars the element asks for ("horz_scroll", "vert_scroll"), loaded from the template's named
    // children, placed along the bottom and the right of a field of the given size.
    void LoadScrollBars(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                        const core::CSettingsGroup& editTemplate, const misc::FloatVector& size);
    // After every SetText: the bars' ranges follow the text's size.
    void UpdateScrollBars();
    float HorizontalScroll() const;
    float VerticalScroll() const;
    float VerticalBarWidth() const;
    float HorizontalBarHeight() const;

    CTextHistory m_History;
    const graphics::CFont* m_Font = nullptr;
    std::u16string m_Text;
    uint32_t m_JustifyH = TextLeft;
    uint32_t m_JustifyV = TextCenterV;
    FloatInsets m_TextInsets;
    unsigned m_MaxChars = 0;
    graphics::Color m_Colors[3];
    boost::intrusive_ptr<CImageWidget> m_Background;
    boost::intrusive_ptr<CImageWidget> m_CaretImage;
    CScrollWidgetPtr m_HorizontalBar;
    CScrollWidgetPtr m_VerticalBar;
    bool m_MultiLine = false;
    int m_Caret = 0;
    int m_SelectionStart = 0;
    int m_SelectionEnd = 0;
    bool m_Dragging = false;
};

typedef boost::intrusive_ptr<CEditWidget> CEditWidgetPtr;

} // namespace ko::gui

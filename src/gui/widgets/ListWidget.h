// A vertical list of single text lines over a box-image background, with a vertical scroll bar on the
// right shown only when the lines do not fit. One line can be selected (drawn on a bar in its own
// colour), the line under the pointer takes a hover colour; a selection tells the parent
// "line_selected". The combo box drops one of these down.
#pragma once

#include "core/math/Color.h"
#include "gui/Widget.h"

#include <map>
#include <string>
#include <vector>

namespace ko::graphics
{
class CFont;
class CImage;
} // namespace ko::graphics

namespace ko::gui
{

class CImageWidget;
class CLabelWidget;
class CScrollWidget;
typedef boost::intrusive_ptr<CLabelWidget> CLabelWidgetPtr;
typedef boost::intrusive_ptr<CScrollWidget> CScrollWidgetPtr;

class CListWidget : public CWidget
{
public:
    enum ListColors
    {
        ListColorTextNormal = 0,
        ListColorTextSelected = 1,
        ListColorTextOver = 2,
        ListColorSelection = 3,
    };

    // The factory's list: no picture, no scroll bar, no font.
    CListWidget();
    CListWidget(const graphics::CImage& background, const CScrollWidgetPtr& scroll,
                const graphics::CFont* font, const StringA88& id, uint32_t layer, int broadcastMask);
    ~CListWidget() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;
    // Tells the parent "line_selected".
    virtual void OnLineSelected();

    // Lines. Without a font the list holds none.
    void AddLine(const std::u16string& text);
    void RemoveLine(unsigned index);
    // Keeps the selected index; nothing is reported.
    void ClearLines();
    unsigned EnumLines() const { return unsigned(m_Lines.size()); }
    std::u16string GetLine(unsigned index) const;
    void SetLine(unsigned index, const std::u16string& text);
    // The first line equal to text; all bits set when none is.
    unsigned FindLine(const std::u16string& text) const;
    // -1 clears the selection; an index past the lines is ignored, one below -1 ignored and logged.
    void SelectLine(int index, bool notify);
    int GetSelectedLine() const { return m_SelectedLine; }

    void SetLineJustifications(int horizontal, int vertical);
    void SetListColors(int slot, const graphics::Color& color) { m_Colors[slot] = color; }
    // Opaque white for a slot never set.
    graphics::Color GetListColor(int slot) const;
    // Below 1 means 5.
    void SetListHeight(int lines) { m_ListHeight = lines < 1 ? 5 : lines; }
    int GetListHeight() const { return m_ListHeight; }
    float CalcHeightToFitLines(unsigned count) const;
    float GetScrollWidth() const;
    void SetScrollPosition(int position);
    int GetScrollPosition() const;

    // For inspection.
    float GetLineHeight() const;
    int GetOverLine() const { return m_OverLine; }
    float GetScrollOffset() const { return m_ScrollOffset; }
    CScrollWidget* GetScroll() const { return m_Scroll.get(); }
    CImageWidget* GetBackground() const { return m_Background.get(); }
    const graphics::CFont* GetFont() const { return m_Font; }
    CLabelWidget* GetLineLabel(unsigned index) const;
    const FloatInsets& GetLabelInsets() const { return m_LabelInsets; }
    int GetLineJustificationH() const { return m_JustificationH; }
    int GetLineJustificationV() const { return m_JustificationV; }
    const StringA88& GetSoundOnSelect() const { return m_SoundOnSelect; }

private:
    // Makes the background picture (not yet sized or added).
    void MakeBackground(const graphics::CImage& image);
    // The picture's box flags and all four anchors, sized to (width, the widget's height), then added.
    void AttachBackground(float width);
    // The bar hidden and disabled at value 0 on the right edge, the widget's height, then added.
    void AttachScroll();
    bool HasVisibleScroll() const;
    void UpdateScroll();
    void ArrangeLines();
    void UpdateLineColors();
    void ClearOver();
    // The first line whose rectangle holds the point, inset by the widget's left and top; -1 for none.
    int LineAt(const misc::IntVector& pos) const;
    bool InLines(int index) const { return index >= 0 && index < int(m_Lines.size()); }

    CScrollWidgetPtr m_Scroll;
    boost::intrusive_ptr<CImageWidget> m_Background;
    const graphics::CFont* m_Font = nullptr;
    std::vector<CLabelWidgetPtr> m_Lines;
    std::map<int, graphics::Color> m_Colors;
    int m_ListHeight = 5;
    int m_JustificationH = 0;
    int m_JustificationV = 0;
    int m_SelectedLine = -1;
    int m_OverLine = -1;
    float m_ScrollOffset = 0;
    StringA88 m_SoundOnSelect;
    FloatInsets m_LabelInsets;
};

typedef boost::intrusive_ptr<CListWidget> CListWidgetPtr;

} // namespace ko::gui

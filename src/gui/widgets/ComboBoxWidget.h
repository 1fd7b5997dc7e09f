// A drop-down choice: a label showing the chosen line over a box-image background, a button on the
// right and a list that opens below them. A press on the label or the button opens or closes the list,
// choosing a line closes it, copies the line into the label and tells the parent "line_selected"; a
// press anywhere outside closes it.
#pragma once

#include "gui/Widget.h"

#include <string>

namespace ko::gui
{

class CButtonWidget;
class CImageWidget;
class CLabelWidget;
class CListWidget;

class CComboBoxWidget : public CWidget
{
public:
    // The factory's combo box.
    CComboBoxWidget();
    // Its parts are empty until Load makes them from the template; they are not children until then.
    CComboBoxWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CComboBoxWidget() override;

    // The height follows the parts: the button's, plus the list's while the list is open.
    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // Tells the parent "line_selected".
    virtual void OnLineSelected();

    // The list's lines.
    unsigned EnumLines() const;
    void AddLine(const std::u16string& text);
    std::u16string GetLine(unsigned index) const;
    unsigned FindLine(const std::u16string& text) const;
    void SetLine(unsigned index, const std::u16string& text);
    void RemoveLine(unsigned index);
    int GetSelectedLine() const;
    // Empties the list and the label, and reports "line_selected".
    void ClearLines();
    // Notified: the list reports and the combo box follows it. Silent: the list closes and the label
    // takes the selected line, nothing is reported.
    void SelectLine(int index, bool notify);
    // The label's text, then "line_selected".
    void SetText(const std::u16string& text);
    void ShowList(bool show);
    bool IsListShown() const;

    // For inspection.
    CLabelWidget* GetLabel() const { return m_Label.get(); }
    CButtonWidget* GetButton() const { return m_Button.get(); }
    CImageWidget* GetBackground() const { return m_Background.get(); }
    CListWidget* GetList() const { return m_List.get(); }
    const StringA88& GetSoundOnOpen() const { return m_SoundOnOpen; }
    const StringA88& GetSoundOnSelect() const { return m_SoundOnSelect; }

private:
    bool Holds(const CWidget& part, const misc::IntVector& pos) const;
    std::u16string SelectedText() const;

    boost::intrusive_ptr<CLabelWidget> m_Label;
    boost::intrusive_ptr<CButtonWidget> m_Button;
    boost::intrusive_ptr<CImageWidget> m_Background;
    boost::intrusive_ptr<CListWidget> m_List;
    StringA88 m_SoundOnOpen;
    StringA88 m_SoundOnSelect;
};

typedef boost::intrusive_ptr<CComboBoxWidget> CComboBoxWidgetPtr;

} // namespace ko::gui

// The two-state switch with a third, unspecified state: a box, a check mark over it (optionally fading
// in and out), grey forms of both for the unspecified state, and a label beside the box. A press toggles
// it with its sounds and tells the parent "check_changed". The radio group builds its buttons from it.
#pragma once

#include "core/time/TimerWrapper.h"
#include "gui/Widget.h"

#include <string>

namespace ko::graphics
{
class CFont;
class CImage;
} // namespace ko::graphics

namespace ko::gui
{

class CImageWidget;
class CLabelWidget;

class CCheckboxWidget : public CWidget
{
public:
    enum State
    {
        StateUnchecked = 0,
        StateChecked = 1,
        StateUnspecified = 2,
    };

    // The factory's check box: no images, no font, no text.
    CCheckboxWidget();
    CCheckboxWidget(const graphics::CImage& box, const graphics::CImage& check, const graphics::CFont* font,
                    const std::u16string& text, const StringA88& id, uint32_t layer, int broadcastMask);
    ~CCheckboxWidget() override;

    misc::FloatVector GetPreferredSize() const override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoUpdate() override;
    // Tells the parent "check_changed".
    virtual void OnCheckChanged();

    void Check(bool checked, bool notify);
    void SetUnspecifiedState();
    bool IsChecked() const { return m_State == StateChecked; }
    int GetCheckState() const { return m_State; }

    void SetText(const std::u16string& text);
    // 0: the label left of the box, 1: right of it; other values are ignored.
    void SetTextLocation(int location);
    int GetTextLocation() const { return m_TextLocation; }
    void SetIndent(float indent);
    float GetIndent() const { return m_Indent; }
    // Milliseconds of the mark's fade, truncated; 0 switches the mark at once.
    void SetCheckTime(float ms);
    int GetCheckTime() const { return m_CheckTime; }

    // For inspection.
    CImageWidget* GetBoxWidget() const { return m_Box.get(); }
    CImageWidget* GetCheckWidget() const { return m_CheckMark.get(); }
    CImageWidget* GetGreyBoxWidget() const { return m_GreyBox.get(); }
    CImageWidget* GetGreyCheckWidget() const { return m_GreyCheck.get(); }
    CLabelWidget* GetLabel() const { return m_Label.get(); }
    bool IsOver() const { return m_Over != 0; }
    const StringA88& GetSoundOnCheck() const { return m_SoundOnCheck; }

private:
    void ArrangeParts();
    // The fade timer when it still exists.
    core::CTimer* FadeTimer();
    // Check time from a number of ms: truncated; a value the field cannot hold, or a negative one, is
    // mended and logged under the operation, naming the widget by id.
    void StoreCheckTime(float ms, const char* operation, const std::string& id);

    int m_Over = 0;
    int m_State = StateUnchecked;
    boost::intrusive_ptr<CImageWidget> m_Box;
    boost::intrusive_ptr<CImageWidget> m_CheckMark;
    boost::intrusive_ptr<CImageWidget> m_GreyBox;
    boost::intrusive_ptr<CImageWidget> m_GreyCheck;
    boost::intrusive_ptr<CLabelWidget> m_Label;
    int m_TextLocation = 1;
    float m_Indent = 0;
    StringA88 m_SoundOnCheck;
    StringA88 m_SoundOnCheckTrue;
    StringA88 m_SoundOnCheckFalse;
    core::CTimerWrapper m_FadeTimer;
    int m_CheckTime = 0;
    // What the parts were last arranged for: scripts retitle the label directly (a string id turned
    // into its text), and the widget's rectangle, which takes the presses, must still cover it.
    std::u16string m_ArrangedText;
    const graphics::CFont* m_ArrangedFont = nullptr;
};

typedef boost::intrusive_ptr<CCheckboxWidget> CCheckboxWidgetPtr;

} // namespace ko::gui

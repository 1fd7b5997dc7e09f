// The push button: a picture strip of four frames (normal, over, pressed, disabled) cross-faded between
// states, an optional caption with a colour per state, three sounds, the hand cursor while hovered, and
// the action "pressed" sent to its parent when a click completes on it.
#pragma once

#include "core/math/Color.h"
#include "core/time/TimerWrapper.h"
#include "gui/Widget.h"

#include <string>

namespace ko::core
{
class CTimer;
}
namespace ko::graphics
{
class CImage;
}

namespace ko::gui
{

class CImageWidget;
class CLabelWidget;
typedef boost::intrusive_ptr<CLabelWidget> CLabelWidgetPtr;

class CButtonWidget : public CWidget
{
public:
    enum States
    {
        StateNormal = 0,
        StateOver = 1,
        StatePressed = 2,
        StateDisabled = 3,
    };

    // The factory's button: no picture, no caption.
    CButtonWidget();
    CButtonWidget(const graphics::CImage& strip, const CLabelWidgetPtr& label, const StringA88& id,
                  uint32_t layer, int broadcastMask);
    ~CButtonWidget() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoUpdate() override;
    // Plays the sound on press and tells the parent "pressed".
    virtual void OnButtonPressed();

    void SetText(const std::u16string& text);
    std::u16string GetText() const;
    void SetLabelColor(int state, const graphics::Color& color);
    void DisableButton(bool disable);
    States GetButtonState() const { return m_State; }
    int GetButtonStateInt() const { return m_State; }

    // For inspection.
    CImageWidget* GetStateImage(int state) const;
    CLabelWidget* GetLabel() const { return m_Label.get(); }
    float GetFadeTime() const { return m_FadeTime; }
    core::CTimer* GetFadeTimer() const { return m_FadeTimer.Get(); }

protected:
    // Derived buttons (the time line's selectable items) swap strips and pin pictures themselves.
    bool CreateStateImages(const graphics::CImage& strip);
    void SetStateImages(int shown, int other);

private:
    bool IsInside(const misc::IntVector& pos) const;

    States m_State = StateNormal;
    boost::intrusive_ptr<CImageWidget> m_StateImages[4];
    CLabelWidgetPtr m_Label;
    graphics::Color m_LabelColors[4];
    float m_FadeTime = 0;
    core::CTimerWrapper m_FadeTimer; // removed with the button, unless a script removed it first
    int m_ShownState = StateNormal;
    int m_OtherState = StateOver;
    StringA88 m_SoundOnPress;
    StringA88 m_SoundOnOver;
    StringA88 m_SoundOnDisabledPress;
    int m_TileStepX = 0;
    int m_TileStepY = 0;
    bool m_TileRounding = false;
};

typedef boost::intrusive_ptr<CButtonWidget> CButtonWidgetPtr;

} // namespace ko::gui

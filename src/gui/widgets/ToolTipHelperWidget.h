// An invisible child that gives its parent a tool tip: it covers the parent, notices the mouse resting
// over it for more than 500 ms and asks its window to show the tool-tip box with its text; it asks the
// window to hide the box when the mouse leaves.
#pragma once

#include "gui/Widget.h"
#include "gui/WidgetText.h"

#include <string>

namespace ko::gui
{

class CToolTipHelperWidget : public CWidget
{
public:
    CToolTipHelperWidget();
    ~CToolTipHelperWidget() override;

    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    void DoUpdate() override;
    void SetParent(CBaseWidget* parent) override;

    void SetText(const std::u16string& text) { m_Text = WidgetText(text, "AddToolTip"); }
    const std::u16string& GetText() const { return m_Text; }
    // A tool tip still waiting for its time does not appear; one shown stays.
    void StopShowToolTip() { m_Waiting = false; }

    bool IsWaiting() const { return m_Waiting; }
    bool IsShown() const { return m_Shown; }

private:
    // The rest started at m_HoverStart while m_Waiting: a start at time 0 is a start like any other.
    int32_t m_HoverStart = 0;
    bool m_Waiting = false;
    bool m_Shown = false;
    misc::IntVector m_LastMousePosition;
    std::u16string m_Text;
};

} // namespace ko::gui

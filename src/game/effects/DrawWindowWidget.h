// Keeps drawing a window that has left the tree (closed) inside its former parent window, so effects on
// this widget animate the window's picture. It lets the window go when it leaves its parent.
#pragma once

#include "gui/BaseWindow.h"
#include "gui/Widget.h"

namespace game
{

class CDrawWindowWidget : public ko::gui::CWidget
{
public:
    explicit CDrawWindowWidget(const ko::gui::CBaseWindowPtr& window);
    ~CDrawWindowWidget() override;

    void DoDraw(ko::graphics::CRenderer* renderer) override;
    void ResetParent() override;

    const ko::gui::CBaseWindowPtr& GetWindow() const { return m_Window; }

private:
    ko::gui::CBaseWindowPtr m_Window;
};

} // namespace game

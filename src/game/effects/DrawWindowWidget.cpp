#include "game/effects/DrawWindowWidget.h"

namespace game
{

CDrawWindowWidget::CDrawWindowWidget(const ko::gui::CBaseWindowPtr& window)
    : CWidget(ko::StringA88(""), 0, 0), m_Window(window)
{
    if (!m_Window) return;
    m_Offset = m_Window->GetOffset();
    m_Size = m_Window->GetSize();
    m_Window->SetOffset(0, 0);
    if (ko::gui::CBaseWindow* parent = m_Window->GetParentWindow()) parent->AddWidget(this);
}

CDrawWindowWidget::~CDrawWindowWidget() = default;

void CDrawWindowWidget::DoDraw(ko::graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    if (m_Window) m_Window->Draw(renderer);
}

void CDrawWindowWidget::ResetParent()
{
    CWidget::ResetParent();
    // The window's closing effect may hold this widget: keeping the window would keep both for good.
    const ko::gui::CBaseWindowPtr window = std::move(m_Window);
}

} // namespace game

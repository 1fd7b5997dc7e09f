/*
 * Times how long the mouse rests over the widget and shows a tool tip through the application's
 * top window. Moves that are not broadcast and land inside start the wait once and record the
 * pointer. Broadcast moves outside hide a shown tip and cancel the wait. Each update, once the
 * rest passes 500 ms, shows the tip only if the nearest window ancestor is the top window, and
 * marks it shown either way.
 */
#include "gui/widgets/ToolTipHelperWidget.h"

#include "core/app/Application.h"
#include "core/time/TimeManager.h"
#include "gui/BaseWindow.h"
#include "gui/SelfHold.h"
#include "gui/Window.h"

namespace ko::gui
{

using misc::IntVector;

namespace
{
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// The mouse has to rest longer than this before the tool tip shows.
const uint32_t kRestMs = 500;

// Null when there is no application or its top window is not a CWindow.
CWindow* TopCWindow()
{
    core::CApplication* app = core::CApplication::Instance();
    return app ? dynamic_cast<CWindow*>(app->GetTopWindow()) : nullptr;
}
} // namespace

CToolTipHelperWidget::CToolTipHelperWidget()
    : CWidget(StringA88("ToolTipHelperWidget"), LayerTop, BroadcastOnMouseMove)
{
    // Never drawn, yet it still hears broadcast moves and is updated.
    SetFlags(FlagHidden);
}

CToolTipHelperWidget::~CToolTipHelperWidget() = default;

void CToolTipHelperWidget::SetParent(CBaseWidget* parent)
{
    CWidget::SetParent(parent);
    SetAnchors(kAllAnchors);
}

bool CToolTipHelperWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    // Local coordinates, so the widget spans 0 to its size on each axis.
    const bool inside = pos.x >= 0 && pos.y >= 0 && float(pos.x) < m_Size.x && float(pos.y) < m_Size.y;
    if (!broadcast)
    {
        if (inside)
        {
            if (!m_Waiting)
            {
                m_Waiting = true;
                m_HoverStart = core::CTimeManager::Instance().GetTime();
            }
            m_LastMousePosition = pos;
        }
        return false;
    }
    // A broadcast copy of a move inside changes nothing; only leaving matters here.
    if (inside) return false;
    if (m_Shown)
    {
        if (CWindow* top = TopCWindow()) top->HideToolTip();
        m_Shown = false;
    }
    m_Waiting = false;
    return false;
}

void CToolTipHelperWidget::DoUpdate()
{
    if (!m_Waiting || m_Shown) return;
    // Unsigned subtraction keeps the elapsed time right across a counter wrap, so a start near the
    // top of the range and a current time just past zero still differ by the real gap.
    const uint32_t waited = uint32_t(core::CTimeManager::Instance().GetTime()) - uint32_t(m_HoverStart);
    // Exactly 500 ms still waits.
    if (waited <= kRestMs) return;
    const misc::FloatVector at = GetAbsPos(false);
    CBaseWindow* window = nullptr;
    // Climbs through CWidget parents until a CBaseWindow is found; any other kind of parent ends
    // the search with no window.
    for (CBaseWidget* p = GetParentWidget(); p && !window;)
    {
        window = dynamic_cast<CBaseWindow*>(p);
        if (window) break;
        const CWidget* w = dynamic_cast<const CWidget*>(p);
        p = w ? w->GetParentWidget() : nullptr;
    }
    CWindow* top = TopCWindow();
    if (window && window == top)
    {
        CSelfHold hold(this);
        // Absolute widget position plus the local pointer, then 30 pixels lower so the box sits
        // below the cursor.
        top->ShowToolTip(IntVector(at) + m_LastMousePosition + IntVector(0, 30), m_Text);
    }
    m_Waiting = false;
    m_Shown = true;
}

} // namespace ko::gui

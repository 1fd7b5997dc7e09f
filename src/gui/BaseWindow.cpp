/*
 * Windows are widgets that can hold one child window, and while one is there it takes every key
 * and mouse event and the window's own widgets get none. Without a child window, a key goes to the
 * focused widget and then to the subscribing children, and the mouse takes the default routing.
 * DoModal opens a dialog as the child window and blocks in the application shell's nested loop
 * until EndModal ends it. The static exit counters and modal depth, shared by all windows, match
 * each ended loop to the EndModal that asked for it. Each frame the child window is drawn after,
 * and so above, the window's own content, and is updated with it.
 */
#include "gui/BaseWindow.h"

#include "core/app/Application.h"
#include "core/app/SystemIntegration.h"
#include "core/log/Log.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"
#include "gui/WalkDoor.h"
#include "gui/Widget.h"

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

namespace
{
// Disabled or dead widgets and windows get no input and no focus callbacks.
bool Unusable(const CBaseWidget& widget)
{
    return widget.CBaseWidget::GetFlags() & (CBaseWidget::FlagDisabled | CBaseWidget::FlagDead);
}
} // namespace

// Exits asked counts EndModal calls that asked the shell to leave a loop; exits spent counts those
// whose loop has returned. A window whose ticket is above exits spent still has an exit pending.
unsigned long CBaseWindow::s_ExitsAsked = 0;
unsigned long CBaseWindow::s_ExitsSpent = 0;
// How many DoModal loops are running at once, across all windows.
int CBaseWindow::s_ModalDepth = 0;

CBaseWindow::CBaseWindow(const StringA88& id) : CBaseWidget(id) {}

CBaseWindow::~CBaseWindow()
{
    // The child may live on elsewhere (in Lua): it must not point back here.
    if (m_ChildWindow && m_ChildWindow->m_ParentWindow == this) m_ChildWindow->m_ParentWindow = nullptr;
}

void CBaseWindow::AddWindowRef()
{
    intrusive_ptr_add_ref(static_cast<const misc::CRefCountedObj*>(this));
}

void CBaseWindow::ReleaseWindowRef()
{
    intrusive_ptr_release(static_cast<const misc::CRefCountedObj*>(this));
}

// Only a graphics::CRenderer can draw widgets; any other renderer draws nothing.
void CBaseWindow::Draw(core::IRenderer& renderer)
{
    if (auto* graphics = dynamic_cast<graphics::CRenderer*>(&renderer)) CBaseWidget::Draw(graphics);
}

// Without throughWindows a window is its own origin. With it, offsets add up the parent-window
// chain: a top parent at (10, 20) and this window at (5, 5) give (15, 25).
FloatVector CBaseWindow::GetAbsPos(bool throughWindows) const
{
    if (!throughWindows) return FloatVector(0, 0);
    const FloatVector parent = m_ParentWindow ? m_ParentWindow->GetAbsPos(true) : FloatVector(0, 0);
    return parent + m_Offset;
}

// ---- child windows ---------------------------------------------------------------------------------

void CBaseWindow::AddChildWindow(const CBaseWindowPtr& window)
{
    if (!window) return;
    // First refusal: walking up from this window, meeting the new one means it is this window or
    // one of its parent windows. levels ends as the count of windows from this one to the top.
    int levels = 0;
    for (const CBaseWindow* w = this; w; w = w->m_ParentWindow, ++levels)
        if (w == window.get())
        {
            CLog::Instance().Print("gui", LogError,
                                   "AddChildWindow: \"%s\" would be its own parent window; refused",
                                   window->GetId().c_str());
            return;
        }
    // Windows are walked and released through their child windows as widgets through their children.
    for (const CBaseWindow* w = window.get(); w && levels <= MaxDepth; w = w->m_ChildWindow.get()) ++levels;
    if (levels > MaxDepth)
    {
        CLog::Instance().Print("gui", LogError,
                               "AddChildWindow: \"%s\" would nest windows deeper than %d; refused",
                               window->GetId().c_str(), MaxDepth);
        return;
    }
    // A replaced child loses its parent link only if the link still points here, as another window
    // may have taken it.
    const CBaseWindowPtr old = m_ChildWindow;
    if (old != window)
    {
        if (old && old->m_ParentWindow == this) old->m_ParentWindow = nullptr;
        m_ChildWindow = window;
    }
    // The same window added again opens again.
    window->m_ParentWindow = this;
    window->OnOpen();
}

void CBaseWindow::RemoveChildWindow()
{
    // The local pointer keeps the child alive through OnClose, which can refuse by returning false
    // and then leaves everything in place.
    const CBaseWindowPtr child = m_ChildWindow;
    if (!child) return;
    CSelfHold hold(this);
    if (!child->OnClose()) return;
    // OnClose may have replaced the child already; only the window asked is dropped.
    if (m_ChildWindow != child) return;
    if (child->m_ParentWindow == this) child->m_ParentWindow = nullptr;
    m_ChildWindow.reset();
}

int CBaseWindow::DoModal(const CBaseWindowPtr& dialog)
{
    core::CApplication* app = core::CApplication::Instance();
    core::CSystemIntegration* shell = app ? app->GetSystemIntegration() : nullptr;
    if (!dialog || !shell)
    {
        // Nothing could ever end the loop.
        CLog::Instance().Print("gui", LogError, "DoModal: %s; no dialog is run",
                               dialog ? "no application shell runs" : "no dialog window given");
        return 0;
    }
    CSelfHold hold(this);
    const CBaseWindowPtr keep = dialog;
    AddChildWindow(dialog);
    // AddChildWindow refuses cycles and too deep nesting; then no loop runs and 0 is returned.
    if (m_ChildWindow != dialog) return 0;

    // m_ModalRuns tells EndModal that the dialog has a loop to end; RunNestedLoop blocks until the
    // shell's ExitNestedLoop.
    ++dialog->m_ModalRuns;
    ++s_ModalDepth;
    shell->RunNestedLoop();
    --s_ModalDepth;
    --dialog->m_ModalRuns;
    // The loop that ended spent the oldest exit asked; with no dialog left every ask is spent (a quit
    // ends loops nobody asked to end).
    if (s_ExitsSpent < s_ExitsAsked) ++s_ExitsSpent;
    // With dialog B nested in A: B's EndModal makes asked 1, the inner return makes spent 1, A's
    // EndModal makes asked 2 with ticket 2, and the outer return leaves both at 2.
    if (s_ModalDepth == 0) s_ExitsSpent = s_ExitsAsked;

    // The dialog may have been removed and replaced meanwhile; another window is not closed for it.
    if (m_ChildWindow == dialog) RemoveChildWindow();
    // The result is read from the dialog even when it was closed or replaced meanwhile; keep holds
    // it alive.
    return dialog->m_ModalResult;
}

void CBaseWindow::EndModal(int result)
{
    m_ModalResult = result;
    // A second EndModal before this window's exit ended a loop ends no further loop.
    if (m_ModalRuns == 0 || m_ExitTicket > s_ExitsSpent) return;
    core::CApplication* app = core::CApplication::Instance();
    core::CSystemIntegration* shell = app ? app->GetSystemIntegration() : nullptr;
    if (!shell) return;
    m_ExitTicket = ++s_ExitsAsked;
    shell->ExitNestedLoop();
}

// ---- focus -----------------------------------------------------------------------------------------

bool CBaseWindow::IsInThisWindow(const CWidget* widget) const
{
    // Walks parent widgets up from widget; the walk ends at the first link that is not a CWidget,
    // after that link was compared with this window.
    const CBaseWidget* at = widget;
    // Bounded: the tree refuses cycles, and a faulty chain must not hang a key press.
    for (int depth = 0; at && depth < 10000; ++depth)
    {
        if (at == this) return true;
        const CWidget* w = dynamic_cast<const CWidget*>(at);
        at = w ? w->GetParentWidget() : nullptr;
    }
    return false;
}

CWidget* CBaseWindow::GetFocusedWidget()
{
    // A focused widget that died or moved out of this window is dropped here, on every read.
    if (m_Focused && ((m_Focused->CBaseWidget::GetFlags() & FlagDead) || !IsInThisWindow(m_Focused.get())))
        m_Focused.reset();
    return m_Focused.get();
}

void CBaseWindow::SetChildFocused(CWidget* child)
{
    if (child == m_Focused.get()) return;
    // m_Focused changes before either callback runs, and old and next hold both widgets through
    // them; a dead or disabled widget gets no callback but can still be stored.
    CSelfHold hold(this);
    const CWidgetPtr old = m_Focused;
    const CWidgetPtr next(child);
    m_Focused = next;
    if (old && !Unusable(*old)) old->SetFocused(false);
    if (next && !Unusable(*next)) next->SetFocused(true);
}

// ---- input -----------------------------------------------------------------------------------------

bool CBaseWindow::RouteWindowKey(const KeyEvent& e, bool broadcast)
{
    if (WalkStopsAt(Walk::Input, this)) return false;
    CSelfHold hold(this);
    if (const CBaseWindowPtr child = m_ChildWindow)
    {
        if (!Unusable(*child))
        {
            switch (e.kind)
            {
            case KeyEvent::Char:
                child->OnChar(static_cast<char16_t>(e.code), e.modifiers, e.keyData, broadcast);
                break;
            case KeyEvent::KeyDown:
                child->OnKeyDown(e.code, e.modifiers, e.keyData, broadcast);
                break;
            case KeyEvent::KeyUp:
                child->OnKeyUp(e.code, e.modifiers, e.keyData, broadcast);
                break;
            }
        }
        // With a child window open, the key counts as handled whatever the child did and goes
        // nowhere else, even when the child is unusable.
        return true;
    }
    bool handled = false;
    if (const CWidgetPtr focused = GetFocusedWidget())
    {
        if (!Unusable(*focused))
        {
            switch (e.kind)
            {
            case KeyEvent::Char:
                handled = focused->OnChar(static_cast<char16_t>(e.code), e.modifiers, e.keyData, broadcast);
                break;
            case KeyEvent::KeyDown:
                handled = focused->OnKeyDown(e.code, e.modifiers, e.keyData, broadcast);
                break;
            case KeyEvent::KeyUp:
                handled = focused->OnKeyUp(e.code, e.modifiers, e.keyData, broadcast);
                break;
            }
        }
    }
    // The focused widget has had the key first, with the caller's broadcast flag; RouteKey stands
    // first in the || so it runs even when the focused widget handled the key.
    return RouteKey(e) || handled;
}

bool CBaseWindow::BaseOnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    return RouteWindowKey(KeyEvent{KeyEvent::Char, CWidget::BroadcastOnChar, ch, modifiers, keyData},
                          broadcast);
}

bool CBaseWindow::BaseOnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    return RouteWindowKey(KeyEvent{KeyEvent::KeyDown, CWidget::BroadcastOnKeyDown, key, modifiers, keyData},
                          broadcast);
}

bool CBaseWindow::BaseOnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    return RouteWindowKey(KeyEvent{KeyEvent::KeyUp, CWidget::BroadcastOnKeyUp, key, modifiers, keyData},
                          broadcast);
}

bool CBaseWindow::BaseOnMouse(const MouseEvent& e, const IntVector& pos, bool broadcast)
{
    if (WalkStopsAt(Walk::Input, this)) return false;
    CSelfHold hold(this);
    if (const CBaseWindowPtr child = m_ChildWindow)
    {
        // An unusable child window still blocks the event: true is returned and nothing below gets
        // it.
        if (Unusable(*child)) return true;
        // The point goes into the child window's space, and the child's result is ignored, as for
        // keys.
        const IntVector p = child->AdaptPos(pos);
        switch (e.kind)
        {
        case MouseEvent::Move:
            child->OnMouseMove(p, e.modifiers, broadcast);
            break;
        case MouseEvent::Down:
            child->OnMouseDown(p, e.button, e.modifiers, broadcast);
            break;
        case MouseEvent::Up:
            child->OnMouseUp(p, e.button, e.modifiers, broadcast);
            break;
        case MouseEvent::DoubleClick:
            child->OnDoubleClick(p, e.modifiers, broadcast);
            break;
        case MouseEvent::Wheel:
            child->OnMouseWheel(p, e.steps, e.modifiers, broadcast);
            break;
        }
        return true;
    }
    return RouteMouse(e, pos, broadcast);
}

bool CBaseWindow::OnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    return BaseOnChar(ch, modifiers, keyData, broadcast);
}

bool CBaseWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    return BaseOnKeyDown(key, modifiers, keyData, broadcast);
}

bool CBaseWindow::OnKeyUp(int key, int modifiers, int keyData, bool broadcast)
{
    return BaseOnKeyUp(key, modifiers, keyData, broadcast);
}

bool CBaseWindow::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    return BaseOnMouse(MouseEvent{MouseEvent::Move, CWidget::BroadcastOnMouseMove, LeftButton, 0, modifiers},
                       pos, broadcast);
}

bool CBaseWindow::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    return BaseOnMouse(MouseEvent{MouseEvent::Down, CWidget::BroadcastOnMouseDown, button, 0, modifiers}, pos,
                       broadcast);
}

bool CBaseWindow::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    return BaseOnMouse(MouseEvent{MouseEvent::Up, CWidget::BroadcastOnMouseUp, button, 0, modifiers}, pos,
                       broadcast);
}

bool CBaseWindow::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    return BaseOnMouse(
        MouseEvent{MouseEvent::DoubleClick, CWidget::BroadcastOnDoubleClick, LeftButton, 0, modifiers}, pos,
        broadcast);
}

bool CBaseWindow::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    return BaseOnMouse(
        MouseEvent{MouseEvent::Wheel, CWidget::BroadcastOnMouseWheel, LeftButton, steps, modifiers}, pos,
        broadcast);
}

// ---- frame -----------------------------------------------------------------------------------------

void CBaseWindow::DoDraw(graphics::CRenderer* renderer)
{
    CSelfHold hold(this);
    // A hidden window skips its own content, but its child window is still drawn, and drawn after
    // it, so on top.
    if (!(m_Flags & FlagHidden)) CBaseWidget::DoDraw(renderer);
    if (const CBaseWindowPtr child = m_ChildWindow) child->CBaseWidget::Draw(renderer);
}

void CBaseWindow::DoUpdate()
{
    CSelfHold hold(this);
    // A dead child window goes through RemoveChildWindow, so its OnClose runs and may keep it; the
    // child's Update is skipped when the update walk stops at it.
    if (m_ChildWindow && (m_ChildWindow->m_Flags & FlagDead)) RemoveChildWindow();
    if (const CBaseWindowPtr child = m_ChildWindow)
        if (!WalkStopsAt(Walk::Update, child.get())) child->CBaseWidget::Update();
    // A focus that left the window is let go, so the widget can be freed.
    GetFocusedWidget();
}

} // namespace ko::gui

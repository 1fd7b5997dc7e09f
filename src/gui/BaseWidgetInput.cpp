// The default event operations of every widget: mouse events by hit test or broadcast, keys and
// characters to the subscribing subtrees.
#include "core/memory/Snapshot.h"
#include "gui/BaseWidget.h"
#include "gui/SelfHold.h"
#include "gui/WalkDoor.h"
#include "gui/Widget.h"

namespace ko::gui
{

using misc::IntVector;

namespace
{
// The routing loops walk a snapshot built from the children's range instead of m_Children itself,
// since handlers run inside those loops and may add, remove or reorder children.
typedef misc::Snapshot<CWidgetPtr, 32> WidgetSnapshot;

// The z part of the 2D cross product: its sign tells on which side of b the vector a points, and
// it is zero when they are parallel; a = (1, 0) with b = (0, 1) gives 1.
double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}
} // namespace

bool IsInsideQuad(const misc::Poly4& quad, const IntVector& p)
{
    const misc::FloatVector* q = quad.points;
    const double px = p.x, py = p.y;
    // Cross of (p − q[from]) with the edge q[from]→q[to], in double so int points and float
    // corners meet without float rounding; its sign says on which side of that edge p lies.
    auto edge = [&](int from, int to) {
        return Cross(px - q[from].x, py - q[from].y, double(q[to].x) - q[from].x,
                     double(q[to].y) - q[from].y);
    };
    // Each other edge's value times r must reach the margin, so all four share r's sign whichever
    // way the corners wind. For the square (0,0),(10,0),(10,10),(0,10) and p = (5,5) every edge
    // gives −50 and each product 2500, so p is inside; a p on edge 2→3 gives r = 0 and is outside.
    const double r = edge(2, 3);
    const double margin = 0.001f;
    return r * edge(3, 0) >= margin && r * edge(0, 1) >= margin && r * edge(1, 2) >= margin;
}

// Each mouse default packs its arguments and its kind's broadcast bit into one MouseEvent, so
// RouteMouse serves all five kinds and DeliverMouse calls the same kind on the chosen children.
bool CBaseWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    const MouseEvent e{MouseEvent::Move, CWidget::BroadcastOnMouseMove, LeftButton, 0, modifiers};
    return RouteMouse(e, pos, broadcast);
}

bool CBaseWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const MouseEvent e{MouseEvent::Down, CWidget::BroadcastOnMouseDown, button, 0, modifiers};
    return RouteMouse(e, pos, broadcast);
}

bool CBaseWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const MouseEvent e{MouseEvent::Up, CWidget::BroadcastOnMouseUp, button, 0, modifiers};
    return RouteMouse(e, pos, broadcast);
}

bool CBaseWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    const MouseEvent e{MouseEvent::DoubleClick, CWidget::BroadcastOnDoubleClick, LeftButton, 0, modifiers};
    return RouteMouse(e, pos, broadcast);
}

bool CBaseWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    const MouseEvent e{MouseEvent::Wheel, CWidget::BroadcastOnMouseWheel, LeftButton, steps, modifiers};
    return RouteMouse(e, pos, broadcast);
}

// The broadcast argument is ignored, because RouteKey offers keys only to subscribing children and
// DeliverKey always passes true.
bool CBaseWidget::OnChar(char16_t ch, int modifiers, int keyData, bool)
{
    return RouteKey(KeyEvent{KeyEvent::Char, CWidget::BroadcastOnChar, ch, modifiers, keyData});
}

bool CBaseWidget::OnKeyDown(int key, int modifiers, int keyData, bool)
{
    return RouteKey(KeyEvent{KeyEvent::KeyDown, CWidget::BroadcastOnKeyDown, key, modifiers, keyData});
}

bool CBaseWidget::OnKeyUp(int key, int modifiers, int keyData, bool)
{
    return RouteKey(KeyEvent{KeyEvent::KeyUp, CWidget::BroadcastOnKeyUp, key, modifiers, keyData});
}

// Turns the packed event back into the child's matching virtual call, so the child's overrides
// run; the closing false is reached only for a kind outside the enum.
bool CBaseWidget::DeliverMouse(CWidget& child, const MouseEvent& e, const IntVector& pos, bool broadcast)
{
    switch (e.kind)
    {
    case MouseEvent::Move:
        return child.OnMouseMove(pos, e.modifiers, broadcast);
    case MouseEvent::Down:
        return child.OnMouseDown(pos, e.button, e.modifiers, broadcast);
    case MouseEvent::Up:
        return child.OnMouseUp(pos, e.button, e.modifiers, broadcast);
    case MouseEvent::DoubleClick:
        return child.OnDoubleClick(pos, e.modifiers, broadcast);
    case MouseEvent::Wheel:
        return child.OnMouseWheel(pos, e.steps, e.modifiers, broadcast);
    }
    return false;
}

bool CBaseWidget::DeliverKey(CWidget& child, const KeyEvent& e)
{
    switch (e.kind)
    {
    case KeyEvent::Char:
        return child.OnChar(static_cast<char16_t>(e.code), e.modifiers, e.keyData, true);
    case KeyEvent::KeyDown:
        return child.OnKeyDown(e.code, e.modifiers, e.keyData, true);
    case KeyEvent::KeyUp:
        return child.OnKeyUp(e.code, e.modifiers, e.keyData, true);
    }
    return false;
}

bool CBaseWidget::RouteMouseToChild(CWidget& child, const MouseEvent& e, const IntVector& pos, bool broadcast)
{
    // Asked only for the children the event goes into: the hit ones, the subscribing subtrees.
    if (!broadcast)
        return !WalkStopsAt(Walk::Input, &child) && DeliverMouse(child, e, child.AdaptPos(pos), false);
    // Broadcast pass: a child whose own and descendants' subscriptions lack this event's bit, or
    // where the input walk stops, is skipped before its local point is computed.
    if (!(child.GetChildrenBroadcastMask() & e.bit) || WalkStopsAt(Walk::Input, &child)) return false;
    const IntVector local = child.AdaptPos(pos);
    // A child that did not subscribe itself is passed through to its subscribing descendants.
    if (child.GetBroadcastMask() & e.bit) return DeliverMouse(child, e, local, true);
    // The default re-enters RouteMouse over the child's children, with the point already in the
    // child's space.
    return child.RouteBroadcastThrough(e, local);
}

bool CBaseWidget::RouteBroadcastThrough(const MouseEvent& e, const IntVector& pos)
{
    return RouteMouse(e, pos, true);
}

bool CBaseWidget::RouteMouse(const MouseEvent& e, const IntVector& pos, bool broadcast)
{
    if (m_Children.empty()) return false;
    const CSelfHold hold(this);
    const WidgetSnapshot children(m_Children.begin(), m_Children.end());
    // Hit-test pass: children in list order, highest layer first; the first usable child whose
    // outline holds pos and that handles the event ends the search, so an upper child hides lower
    // ones at that point.
    if (!broadcast)
    {
        for (const CWidgetPtr& child : children)
        {
            if (child->GetFlags() & (FlagDisabled | FlagDead)) continue;
            if (!IsInsideQuad(child->GetPoly(), pos)) continue;
            if (RouteMouseToChild(*child, e, pos, false)) return true;
        }
        return false;
    }
    // Broadcast pass: every usable child is offered the event; |= does not short-circuit, so one
    // child handling it never keeps later ones from their turn.
    bool handled = false;
    for (const CWidgetPtr& child : children)
        if (!(child->GetFlags() & (FlagDisabled | FlagDead)))
            handled |= RouteMouseToChild(*child, e, pos, true);
    return handled;
}

bool CBaseWidget::RouteKey(const KeyEvent& e)
{
    if (m_Children.empty() || WalkStopsAt(Walk::Input, this)) return false;
    const CSelfHold hold(this);
    const WidgetSnapshot children(m_Children.begin(), m_Children.end());
    bool handled = false;
    for (const CWidgetPtr& child : children)
    {
        if (child->GetFlags() & (FlagDisabled | FlagDead)) continue;
        // Only children whose subtree subscribes to the key's bit are offered it, and each such
        // usable child is called whatever the earlier ones returned.
        if (!(child->GetChildrenBroadcastMask() & e.bit)) continue;
        handled |= DeliverKey(*child, e);
    }
    return handled;
}

} // namespace ko::gui

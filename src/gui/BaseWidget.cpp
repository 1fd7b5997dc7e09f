/*
 * Implements the widget base: a node holding an ordered child list, a layout box, effects, offset,
 * size, rotation and colour. Children are kept sorted with the highest layer first. Draw applies
 * the widget's transform and colour and draws children back to front; Update purges children
 * marked dead, runs effects, updates children and re-sorts. Removal is deferred: RemoveWidget only
 * sets the dead flag, and a global count of dead marks lets a parent skip the purge scan while
 * nothing new has died. Walks run over snapshots and hold the widget, since handlers can change
 * the list.
 */
#include "gui/BaseWidget.h"

#include "core/app/Application.h"
#include "core/log/Log.h"
#include "core/math/HeldNumbers.h"
#include "core/memory/Snapshot.h"
#include "core/memory/TreeLevels.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsRange.h"
#include "graphics/device/ColorOps.h"
#include "graphics/render/Renderer.h"
#include "gui/Effect.h"
#include "gui/LayoutBox.h"
#include "gui/SelfHold.h"
#include "gui/WalkDoor.h"
#include "gui/Widget.h"
#include "gui/WidgetLoading.h"
#include "gui/widgets/ToolTipHelperWidget.h"

#include <algorithm>
#include <cstring>

namespace ko::gui
{

using graphics::CRenderer;
using misc::FloatMatrix;
using misc::FloatVector;
using misc::IntVector;

namespace
{
// Handlers reached from a walk (Lua, modal loops) may change the list being walked or drop the last
// pointer to a widget in it, so walks go over a copy of the pointers.
typedef misc::Snapshot<CWidgetPtr, 32> WidgetSnapshot;
typedef misc::Snapshot<CEffectPtr, 8> EffectSnapshot;

int g_DebugRender = -1; // -1: not read yet

// Widgets marked dead so far, anywhere: a widget looks through its children for dead ones only when
// this has moved since it last did.
uint32_t g_DeadMarks = 0;

// Read from the settings once and cached; without an application it caches off until
// ResetDebugRenderForTests.
bool DebugRender()
{
    if (g_DebugRender < 0)
    {
        const core::CApplication* app = core::CApplication::Instance();
        g_DebugRender =
            app && app->GetSettings().GetChild(StringA88("settings")).GetBool(StringA88("debug_render"));
    }
    return g_DebugRender > 0;
}

// Adds or subtracts 0.5 before truncating: 2.5 becomes 3, -2.5 becomes -3, and 1.4 stays 1.
int RoundHalfAway(float v)
{
    return misc::detail::TruncToInt(v > 0 ? v + 0.5f : v - 0.5f);
}

// Compared with a default-constructed matrix made once, so unrotated widgets skip the matrix work
// in drawing and hit tests.
bool IsIdentity(const FloatMatrix& m)
{
    static const FloatMatrix identity;
    return m == identity;
}

// Levels of widgets from root down, at most limit + 1; cycle tells whether target lies among them.
int LevelsFrom(const CBaseWidget* root, const CBaseWidget* target, int limit, bool& cycle)
{
    return core::LevelsFrom(root, target, limit, cycle,
                            [](const CBaseWidget& w, std::vector<const CBaseWidget*>& out)
                            {
                                for (const CWidgetPtr& child : w.GetWidgets()) out.push_back(child.get());
                            });
}

} // namespace

CBaseWidget::CBaseWidget(const StringA88& id) : m_Id(id) {}

CBaseWidget::~CBaseWidget()
{
    // Children and the box may live on (in Lua, in a parent's layout tree): they must not point here.
    for (const CWidgetPtr& child : m_Children)
    {
        child->DropHolder(this);
        if (child->GetParentWidget() == this) child->ResetParent();
    }
    // The current box and every former box still alive lose their owner, so layout trees that
    // outlive the widget see null.
    if (m_LayoutBox && m_LayoutBox->m_Owner == this) m_LayoutBox->m_Owner = nullptr;
    for (const auto& former : m_FormerBoxes)
        if (const LayoutBoxPtr box = former.lock())
            if (box->m_Owner == this) box->m_Owner = nullptr;
}

// Keeps a weak record of the old box, so the destructor and a parent's purge can still reach it;
// expired records are pruned first so the list does not grow.
void CBaseWidget::DropLayoutBox()
{
    if (!m_LayoutBox) return;
    m_FormerBoxes.erase(std::remove_if(m_FormerBoxes.begin(), m_FormerBoxes.end(),
                                       [](const std::weak_ptr<CLayoutBox>& b) { return b.expired(); }),
                        m_FormerBoxes.end());
    m_FormerBoxes.push_back(m_LayoutBox);
    m_LayoutBox.reset();
}

void CBaseWidget::ResetDebugRenderForTests()
{
    g_DebugRender = -1;
}

// ---- virtual defaults ------------------------------------------------------------------------------

void CBaseWidget::SetOffset(float x, float y)
{
    m_Offset = FloatVector(core::Held(x, core::kReachRange), core::Held(y, core::kReachRange));
}

void CBaseWidget::SetSize(float width, float height)
{
    const FloatVector old = m_Size;
    m_Size = FloatVector(core::Held(width, core::kReachRange), core::Held(height, core::kReachRange));
    if (m_LayoutBox)
    {
        // A local shared pointer keeps the box alive while arranging, even if a handler replaces
        // m_LayoutBox.
        const LayoutBoxPtr box = m_LayoutBox;
        box->ArrangeChildren();
        box->PlaceChildren(0, 0, true);
    }
    // Children hear only of a real change, with the old size, and not where the layout walk stops
    // here.
    if (m_Size == old || m_Children.empty() || WalkStopsAt(Walk::Layout, this)) return;
    CSelfHold hold(this);
    const WidgetSnapshot children(m_Children.begin(), m_Children.end());
    for (const CWidgetPtr& child : children) child->OnParentResized(old.x, old.y);
}

FloatVector CBaseWidget::GetPreferredSize() const
{
    return FloatVector(0, 0);
}

void CBaseWidget::SetInsets(const FloatInsets& insets)
{
    const auto held = [](float inset) { return core::Held(inset, core::kReachRange); };
    m_Insets = FloatInsets(held(insets.left), held(insets.right), held(insets.top), held(insets.bottom));
}

void CBaseWidget::SetRotation(const FloatMatrix& rotation)
{
    m_Rotation = rotation;
}

void CBaseWidget::SetColor(const graphics::Color& color)
{
    m_Color = color;
}

void CBaseWidget::SetChildFocused(CWidget*) {}
void CBaseWidget::OnChildAction(const char*, CWidget*) {}
void CBaseWidget::OnHiddenChanged(bool) {}
void CBaseWidget::OnDisabledChanged(bool) {}
void CBaseWidget::DoUpdate() {}

void CBaseWidget::OnChildLayerChanged(CWidget*)
{
    // Only marks the list; the re-sort runs at the end of Update, not during a walk over the
    // children.
    m_ResortPending = true;
}

void CBaseWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    CLoadChainGuard chain(element);
    // Returns without loading when the guard refuses this element's chain.
    if (!chain.Entered()) return;

    const std::string& id = element.GetValue(StringA88("id"));
    // An element without an id keeps the widget's current id.
    if (!id.empty()) m_Id = CInternedString(id);
    core::ReadFloatInRange(element, StringA88("x"), m_Offset.x, -core::kMaxReach, core::kMaxReach);
    core::ReadFloatInRange(element, StringA88("y"), m_Offset.y, -core::kMaxReach, core::kMaxReach);
    if (element.IsValue(StringA88("color"))) m_Color = element.GetColor(StringA88("color"));

    // The old box goes to the former-box list before the new one replaces it.
    DropLayoutBox();
    const LayoutBoxPtr box = std::make_shared<CLayoutBox>(this);
    m_LayoutBox = box;
    box->Load(element, templates, this);

    std::u16string toolTip;
    element.ReadWString(StringA88("tool_tip_text"), toolTip);
    // The tool tip is a child widget sized to the widget as it is at this point.
    if (!toolTip.empty()) AddToolTip(toolTip);
}

void CBaseWidget::DrawDebugOutline(CRenderer* renderer)
{
    if (!DebugRender()) return;
    const misc::Poly4 p = misc::Poly4FromRect(misc::FloatRect(0, 0, m_Size.x, m_Size.y));
    // Four edges, each joining corner i to corner (i + 1) % 4, in the widget's colour.
    for (int i = 0; i < 4; ++i) renderer->RenderLine(p.points[i], p.points[(i + 1) % 4], m_Color);
}

void CBaseWidget::DoDraw(CRenderer* renderer)
{
    DrawDebugOutline(renderer);
    if (m_Children.empty()) return;
    CSelfHold hold(this);
    const WidgetSnapshot children(m_Children.begin(), m_Children.end());
    // The list holds the highest layer first, so going backwards draws the lowest layers first and
    // the topmost last, over the others.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!((*it)->GetFlags() & FlagHidden)) (*it)->Draw(renderer);
}

// ---- geometry and flags ----------------------------------------------------------------------------

misc::Poly4 CBaseWidget::GetPoly() const
{
    // The rectangle is rotated about the widget's origin before the offset moves it into parent
    // space.
    misc::Poly4 p = misc::Poly4FromRect(misc::FloatRect(0, 0, m_Size.x, m_Size.y));
    if (!IsIdentity(m_Rotation)) p *= m_Rotation;
    p += m_Offset;
    return p;
}

IntVector CBaseWidget::AdaptPos(const IntVector& point) const
{
    // Undoes AdaptPosToParent: with offset (10, 20) and no rotation, the parent point (15, 25)
    // maps to (5, 5).
    FloatVector p = FloatVector(point) - m_Offset;
    if (!IsIdentity(m_Rotation)) p = p * misc::MatrixInvert(m_Rotation);
    return IntVector(RoundHalfAway(p.x), RoundHalfAway(p.y));
}

IntVector CBaseWidget::AdaptPosToParent(const IntVector& point) const
{
    FloatVector p = FloatVector(point);
    if (!IsIdentity(m_Rotation)) p = p * m_Rotation;
    p += m_Offset;
    return IntVector(RoundHalfAway(p.x), RoundHalfAway(p.y));
}

void CBaseWidget::SetFlags(int flags)
{
    // These are the bits that differ; the dead count moves only when FlagDead is set, not when it
    // is cleared. The handlers run before m_Flags changes, so they still see the old flags.
    const int changed = m_Flags ^ flags;
    if (changed & flags & FlagDead) ++g_DeadMarks;
    if (changed & FlagHidden) OnHiddenChanged((flags & FlagHidden) != 0);
    if (changed & FlagDisabled) OnDisabledChanged((flags & FlagDisabled) != 0);
    m_Flags = flags;
}

// ---- children --------------------------------------------------------------------------------------

void CBaseWidget::AddWidget(const CWidgetPtr& child)
{
    if (!child) return;
    // A child already present is ignored, so AddWidget may be repeated.
    if (std::find(m_Children.begin(), m_Children.end(), child) != m_Children.end()) return;
    bool cycle = false;
    // Counts the depth of the child's subtree and finds whether this widget lies inside it, which
    // would make a cycle.
    const int below = LevelsFrom(child.get(), this, MaxDepth, cycle);
    if (cycle)
    {
        CLog::Instance().Print("gui", LogError, "AddWidget: \"%s\" would contain itself; refused",
                               child->GetId().c_str());
        return;
    }
    const int above =
        core::LevelsAbove(static_cast<const CBaseWidget*>(this), MaxDepth,
                          [](const CBaseWidget& w) -> const HolderList& { return w.m_Holders; });
    // The new depth is the levels above this widget, plus this level, plus the child's subtree: 3
    // above and 2 below give 6, which is refused if MaxDepth is less.
    if (above + 1 + below > MaxDepth)
    {
        CLog::Instance().Print("gui", LogError,
                               "AddWidget: \"%s\" would nest widgets deeper than %d; refused",
                               child->GetId().c_str(), MaxDepth);
        return;
    }
    // LayerTop becomes the layer of the first child that is not always on top, or 1 when there is
    // none.
    if (child->GetLayer() == CWidget::LayerTop)
    {
        uint32_t layer = 1;
        for (const CWidgetPtr& c : m_Children)
            if (c->GetLayer() != CWidget::LayerAlwaysOnTop)
            {
                layer = c->GetLayer();
                break;
            }
        child->SetLayer(layer);
    }
    const uint32_t layer = child->GetLayer();
    // Inserted before the first child whose layer is at most its own: with layers 5, 3, 1, a new 3
    // goes between the 5 and the old 3, in front of it.
    auto at = std::find_if(m_Children.begin(), m_Children.end(),
                           [layer](const CWidgetPtr& c) { return c->GetLayer() <= layer; });
    m_Children.insert(at, child);
    child->m_Holders.push_back(this);
    child->SetParent(this);
    // A child that is already dead puts the seen count one behind, so the next purge scans this
    // list.
    if (child->GetFlags() & FlagDead) m_DeadMarksSeen = g_DeadMarks - 1;
    ChildrenChanged();
}

void CBaseWidget::ChildrenChanged()
{
    // Bumps the version of this widget and every ancestor, so every enclosing subtree records a
    // change.
    for (CBaseWidget* w = this; w; w = w->GetParentLink()) ++w->m_SubtreeVersion;
}

bool CBaseWidget::RemoveWidget(CWidget* child)
{
    if (!child || child->GetParentWidget() != this) return false;
    // Only marks the child dead; the parent's next Update purges it.
    child->AddFlags(FlagDead);
    return true;
}

void CBaseWidget::DropHolder(const CBaseWidget* holder)
{
    auto it = std::find(m_Holders.begin(), m_Holders.end(), holder);
    if (it != m_Holders.end()) m_Holders.erase(it);
}

void CBaseWidget::RemoveAllWidgets()
{
    // The list is swapped out before any child is unlinked.
    CSelfHold hold(this);
    WidgetList children;
    children.swap(m_Children);
    for (const CWidgetPtr& child : children)
    {
        child->DropHolder(this);
        if (child->GetParentWidget() == this) child->ResetParent();
    }
    DropLayoutBox();
    ChildrenChanged();
}

CWidgetPtr CBaseWidget::GetWidget(const StringA88& id, bool recursive) const
{
    const std::size_t length = id.length();
    // A direct child wins over any deeper match; below that, each child's subtree is searched in
    // full before the next.
    for (const CWidgetPtr& child : m_Children)
        if (child->m_Id.length() == length && std::memcmp(child->m_Id.c_str(), id.c_str(), length) == 0)
            return child;
    if (recursive)
        for (const CWidgetPtr& child : m_Children)
            if (CWidgetPtr found = child->GetWidget(id, true)) return found;
    return CWidgetPtr();
}

void CBaseWidget::LayChildWidgetInFront(CWidget* a, CWidget* b)
{
    if (!a || !b || a == b) return;
    auto isA = [a](const CWidgetPtr& c) { return c.get() == a; };
    auto isB = [b](const CWidgetPtr& c) { return c.get() == b; };
    if (std::find_if(m_Children.begin(), m_Children.end(), isA) == m_Children.end() ||
        std::find_if(m_Children.begin(), m_Children.end(), isB) == m_Children.end())
        return;
    // Holds a while it is out of the list; its position is looked up again after SetLayer, and the
    // move is dropped if a is gone.
    const CWidgetPtr hold(a);
    a->SetLayer(b->GetLayer());
    auto at = std::find_if(m_Children.begin(), m_Children.end(), isA);
    if (at == m_Children.end()) return;
    m_Children.erase(at);
    // a goes just before b, which draws it later and so in front.
    m_Children.insert(std::find_if(m_Children.begin(), m_Children.end(), isB), hold);
    ChildrenChanged();
}

void CBaseWidget::Resort()
{
    // Stable, so children of equal layer keep their order.
    std::stable_sort(m_Children.begin(), m_Children.end(),
                     [](const CWidgetPtr& x, const CWidgetPtr& y) { return x->GetLayer() > y->GetLayer(); });
    m_ResortPending = false;
    ChildrenChanged();
}

// ---- effects ---------------------------------------------------------------------------------------

void CBaseWidget::AddEffect(const CEffectPtr& effect)
{
    if (!effect) return;
    m_Effects.push_back(effect);
    effect->InitWidget(*this);
}

void CBaseWidget::RemoveAllEffects()
{
    // Swapped out first, so the effects are destroyed with the local list after m_Effects is
    // already empty.
    EffectList effects;
    effects.swap(m_Effects);
}

// ---- frame -----------------------------------------------------------------------------------------

void CBaseWidget::PurgeDeadWidgets()
{
    // Skipped unless some widget has been marked dead since this list was last scanned.
    if (m_Children.empty() || m_DeadMarksSeen == g_DeadMarks) return;
    m_DeadMarksSeen = g_DeadMarks;
    if (!std::any_of(m_Children.begin(), m_Children.end(),
                     [](const CWidgetPtr& c) { return c->GetFlags() & FlagDead; }))
        return;
    WidgetList dead, alive;
    // Both lists keep the children's order.
    for (const CWidgetPtr& c : m_Children) (c->GetFlags() & FlagDead ? dead : alive).push_back(c);
    m_Children.swap(alive);
    for (const CWidgetPtr& c : dead)
    {
        c->DropHolder(this);
        if (c->GetParentWidget() == this) c->ResetParent();
        // The dead child's current and former boxes leave this widget's layout box.
        if (!m_LayoutBox) continue;
        if (c->m_LayoutBox) m_LayoutBox->RemoveBox(c->m_LayoutBox.get());
        for (const auto& former : c->m_FormerBoxes)
            if (const LayoutBoxPtr box = former.lock()) m_LayoutBox->RemoveBox(box.get());
    }
    ChildrenChanged();
}

void CBaseWidget::Update()
{
    CSelfHold hold(this);

    PurgeDeadWidgets();

    if (!m_Effects.empty())
    {
        // Dead effects move to a local list, the others keeping their order, and are destroyed at
        // the end of this block.
        if (std::any_of(m_Effects.begin(), m_Effects.end(), [](const CEffectPtr& e) { return e->IsDead(); }))
        {
            EffectList dead;
            auto keep = std::stable_partition(m_Effects.begin(), m_Effects.end(),
                                              [](const CEffectPtr& e) { return !e->IsDead(); });
            dead.assign(keep, m_Effects.end());
            m_Effects.erase(keep, m_Effects.end());
        }
        const EffectSnapshot effects(m_Effects.begin(), m_Effects.end());
        for (const CEffectPtr& effect : effects) effect->UpdateWidget(*this);
    }

    // Order: purge, effects, children, the widget's own update unless it is disabled, then any
    // pending re-sort.
    if (!m_Children.empty()) UpdateChildren();
    if (!(m_Flags & FlagDisabled)) DoUpdate();
    if (m_ResortPending) Resort();
}

void CBaseWidget::UpdateChildren()
{
    // Asked where the walk goes deeper (here, a window's child window, an image box's content): most
    // widgets have no children, and their updates cost little more than the asking.
    if (WalkStopsAt(Walk::Update, this)) return;
    WidgetSnapshot children(m_Children.begin(), m_Children.end());
    // Each hold goes as soon as its child is done, while the child is still in the cache.
    for (CWidgetPtr& child : children)
    {
        child->Update();
        child.reset();
    }
}

void CBaseWidget::Draw(CRenderer* renderer)
{
    if (!renderer || WalkStopsAt(Walk::Draw, this)) return;
    CSelfHold hold(this);
    graphics::CRenderStateGuard state(*renderer);

    FloatVector at = m_Offset;
    // Unless FlagDrawFloatRect is set, the offset is truncated to whole pixels.
    if (!(m_Flags & FlagDrawFloatRect))
        at = FloatVector(float(misc::detail::TruncToInt(at.x)), float(misc::detail::TruncToInt(at.y)));
    const FloatMatrix move = misc::MatrixTranslation(at.x, at.y);
    // Rotation first, then translation, matching GetPoly.
    renderer->ApplyMatrix(IsIdentity(m_Rotation) ? move : m_Rotation * move);
    // Colours multiply down the tree, so a parent's tint reaches every child.
    renderer->SetColor(renderer->GetColor() * m_Color);
    if (m_Flags & FlagClipDraw)
        renderer->SetClipPoly(misc::Poly4FromRect(misc::FloatRect(0, 0, m_Size.x, m_Size.y)));

    if (m_Effects.empty())
    {
        DoDraw(renderer);
        return;
    }
    const EffectSnapshot effects(m_Effects.begin(), m_Effects.end());
    // PostDraw runs in the same order as PreDraw, not reversed.
    for (const CEffectPtr& effect : effects) effect->PreDraw(*this, renderer);
    DoDraw(renderer);
    for (const CEffectPtr& effect : effects) effect->PostDraw(*this, renderer);
}

// ---- layout and tool tips --------------------------------------------------------------------------

void CBaseWidget::UpdateLayout()
{
    // Full layout, then placement; UpdateLayoutOffsets below only places.
    if (!m_LayoutBox) return;
    const LayoutBoxPtr box = m_LayoutBox;
    box->DoLayout();
    box->PlaceChildren(0, 0, true);
}

void CBaseWidget::UpdateLayoutOffsets()
{
    if (!m_LayoutBox) return;
    const LayoutBoxPtr box = m_LayoutBox;
    box->PlaceChildren(0, 0, true);
}

void CBaseWidget::AddToolTip(const std::u16string& text)
{
    boost::intrusive_ptr<CToolTipHelperWidget> helper(new CToolTipHelperWidget());
    helper->SetText(text);
    helper->SetOffset(0, 0);
    helper->SetSize(m_Size.x, m_Size.y);
    AddWidget(helper);
}

bool ToMouseButton(int button, CBaseWidget::MouseButtons& out)
{
    // Only values from LeftButton to MiddleButton convert; out is left untouched otherwise.
    if (button < CBaseWidget::LeftButton || button > CBaseWidget::MiddleButton) return false;
    out = static_cast<CBaseWidget::MouseButtons>(button);
    return true;
}

} // namespace ko::gui

/*
 * Shows a tree of nodes as rows of expander, icon and text, with scrolling, multiple selection and
 * drag-and-drop reordering. Each CNode owns its first child and next sibling through counted
 * pointers, keeps raw parent, previous and last-child links, and carries the tree it belongs to.
 * AddNode, RelinkNode, RemoveNode and Clear keep these links and mark the rows as changed.
 * UpdateScrolls then remeasures the visible rows into a row count, a content width and a reach
 * that the scrollbars and DoDraw's culling use. Mouse handlers find rows through FindNodeByPos and
 * ask the optional handler through Raise, checking the tree again after each call.
 */
#include "gui/widgets/TreeWidget.h"

#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontManager.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetText.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ScrollWidget.h"
#include "lua/host/LuaTreeEventHandler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace ko::gui
{

using graphics::Color;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;
typedef CTreeWidget::CNode CNode;
typedef CTreeWidget::CNodePtr CNodePtr;

namespace
{
// The next node after n's subtree inside top's subtree, climbing as far as needed; null past the end.
template <class Node> Node* NextOutside(Node* n, const Node* top, int& depth)
{
    // Climbs until some ancestor has a next sibling, decrementing depth once per level. For a last
    // child of a last top-level node it climbs twice, reaches top and returns null.
    while (n && n != top)
    {
        if (Node* next = n->GetNextSibling()) return next;
        n = n->GetParent();
        --depth;
    }
    return nullptr;
}

// Calls f(node, depth, row) for each visible node in pre-order (top-level nodes at depth 0) until f
// answers false. The root's children are always visible; a node's children when it is expanded.
template <class Node, class F> void WalkVisible(Node& root, F&& f)
{
    // Rows are numbered in walk order, so row is the visible row index the drawing and hit tests
    // use.
    Node* n = root.GetFirstChild();
    int depth = 0, row = 0;
    while (n)
    {
        if (!f(*n, depth, row)) return;
        ++row;
        // A collapsed node's children are skipped; only expanded nodes with children are entered.
        if (n->GetFirstChild() && n->ReadFlag(CNode::FlagExpanded))
        {
            n = n->GetFirstChild();
            ++depth;
            continue;
        }
        n = NextOutside(n, &root, depth);
    }
}

// Calls f(node) for every node below top in pre-order, collapsed parts included, until f answers false.
template <class Node, class F> void WalkSubtree(Node& top, F&& f)
{
    // Unlike WalkVisible, this descends into collapsed nodes too; top itself is not passed to f.
    Node* n = top.GetFirstChild();
    int depth = 0;
    while (n)
    {
        if (!f(*n)) return;
        if (n->GetFirstChild())
        {
            n = n->GetFirstChild();
            ++depth;
            continue;
        }
        n = NextOutside(n, &top, depth);
    }
}

// Whether n is top or lies below it.
bool IsWithin(const CNode* n, const CNode* top)
{
    // A null node is within nothing, and top counts as within itself.
    for (; n; n = n->GetParent())
        if (n == top) return true;
    return false;
}

bool Into(const CNode& target, int position)
{
    // A drop goes into a group either when asked to or when dropped after an expanded group that
    // has children; otherwise it lands beside the target.
    return target.ReadFlag(CNode::FlagGroup) &&
           (position == CTreeWidget::DropInto ||
            (position == CTreeWidget::DropAfter && target.ReadFlag(CNode::FlagExpanded) &&
             target.GetFirstChild()));
}

const char* const kKind = "tree_widget";

// The text background is transparent, and the expander is drawn with a white tint.
const Color kTransparent(0, 0, 0, 0);
const Color kOpaqueWhite(255, 255, 255, 255);
} // namespace

// ---- nodes -----------------------------------------------------------------------------------------

CNode::CNode(const graphics::CImage& icon, const std::u16string& text, int userType, int userData)
    : m_Icon(icon), m_Text(WidgetText(text, "CNode")), m_UserData(userData), m_UserType(userType)
{
}

CNode::~CNode()
{
    // A long list of siblings or a deep chain would overflow the stack if each node released the next
    // from its own destructor: the nodes that go with this one are taken apart here, one at a time.
    std::vector<CNodePtr> pending;
    // Only this node's first child and next sibling are held through its own links; they move to
    // the list, and the rest of the tree is reached from them.
    ReleaseLinks(pending);
    while (!pending.empty())
    {
        CNodePtr n = std::move(pending.back());
        pending.pop_back();
        // Held elsewhere too (a script keeps it): it stays whole, detached.
        if (n->GetRefCount() == 1) n->ReleaseLinks(pending);
    }
}

void CNode::ReleaseLinks(std::vector<CNodePtr>& pending)
{
    // Children lose their parent link and the next sibling its back link, so no raw pointer keeps
    // pointing at this node.
    for (CNode* c = m_FirstChild.get(); c; c = c->m_Next.get()) c->m_Parent = nullptr;
    if (m_Next) m_Next->m_Prev = nullptr;
    m_LastChild = nullptr;
    if (m_FirstChild) pending.push_back(std::move(m_FirstChild));
    if (m_Next) pending.push_back(std::move(m_Next));
}

void CNode::SetText(const std::u16string& text)
{
    m_Text = WidgetText(text, "CNode.SetText");
    // The cached width belongs to the old text, so it is measured again on the next use.
    m_WidthFont = nullptr;
    RowsChanged();
}

graphics::CImage& CNode::GetIcon()
{
    // Callers get a mutable icon whose size may change, so the rows are marked for remeasuring.
    RowsChanged();
    return m_Icon;
}

void CNode::RaiseFlag(int bits)
{
    // Nothing is raised if any of the given bits is already set; only FlagExpanded changes which
    // rows show.
    if (m_Flags & bits) return;
    m_Flags |= bits;
    if (bits & FlagExpanded) RowsChanged();
}

void CNode::ClearFlag(int bits)
{
    if (!(m_Flags & bits)) return;
    // Clears every given bit once any of them is set; rows change only if FlagExpanded was among
    // the bits actually set.
    if (m_Flags & bits & FlagExpanded) RowsChanged();
    m_Flags &= ~bits;
}

void CNode::RowsChanged()
{
    // A node outside any tree, such as a removed one, marks nothing.
    if (m_Tree) m_Tree->m_RowsChanged = true;
}

float CNode::TextWidth(const graphics::CFont* font) const
{
    if (!font) return 0;
    // The width is cached per font pointer; drawing with the same font twice measures only once.
    if (m_WidthFont != font)
    {
        m_TextWidth = float(font->GetStringWidth(m_Text));
        m_WidthFont = font;
    }
    return m_TextWidth;
}

// ---- construction ----------------------------------------------------------------------------------

CTreeWidget::CTreeWidget() : CWidget(StringA88(), LayerTop, BroadcastOnMouseUp), m_Root(MakeRoot()) {}

CTreeWidget::~CTreeWidget()
{
    // Nodes that scripts still hold must not pass for this tree's in a later tree at the same address.
    Disown(*m_Root);
}

float CTreeWidget::FontHeight() const
{
    // Without a font, rows have no height; most row handling stops early in that case.
    return m_Font ? float(m_Font->GetPixHeight()) : 0.0f;
}

CScrollWidget* CTreeWidget::GetScroll(bool vertical) const
{
    return (vertical ? m_VerticalScroll : m_HorizontalScroll).get();
}

FloatVector CTreeWidget::ScrollThickness() const
{
    // The vertical bar's width and the horizontal bar's height; a missing bar counts as 0.
    return FloatVector(m_VerticalScroll ? m_VerticalScroll->GetSize().x : 0.0f,
                       m_HorizontalScroll ? m_HorizontalScroll->GetSize().y : 0.0f);
}

FloatVector CTreeWidget::ScrollValues() const
{
    return FloatVector(m_HorizontalScroll ? m_HorizontalScroll->GetValue() : 0.0f,
                       m_VerticalScroll ? m_VerticalScroll->GetValue() : 0.0f);
}

void CTreeWidget::SetScrollValue(bool vertical, float value)
{
    if (CScrollWidget* scroll = GetScroll(vertical)) scroll->SetValue(value);
}

float CTreeWidget::GetScrollValue(bool vertical) const
{
    const CScrollWidget* scroll = GetScroll(vertical);
    return scroll ? scroll->GetValue() : 0.0f;
}

// ---- handler ---------------------------------------------------------------------------------------

void CTreeWidget::SetEventHandler(EventHandler handler)
{
    // The handler lives in a shared pointer, so Raise can keep a copy alive while the handler
    // runs, even if it replaces itself.
    if (handler)
        m_Handler = std::make_shared<const EventHandler>(std::move(handler));
    else
        m_Handler.reset();
}

void CTreeWidget::SetEventHandler(lua::CLua& lua, const char* functionName)
{
    SetEventHandler(EventHandler(lua::LuaTreeEventHandler<CTreeWidget, CNode>(functionName, lua)));
}

bool CTreeWidget::Raise(Events event, CNode& node, CNode* other, bool withoutHandler)
{
    // Without a handler the caller's default answers. Checks and selections pass true, meaning
    // allowed; notifications pass false, meaning not handled.
    if (!m_Handler) return withoutHandler;
    const std::shared_ptr<const EventHandler> handler = m_Handler;
    const CSelfHold hold(this);
    // The widget, the handler and both nodes are held for the call, because the handler may remove
    // any of them.
    const CNodePtr holdNode(&node), holdOther(other);
    return (*handler)(*this, event, node, other);
}

void CTreeWidget::ReportSelectionChanged()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("selection_changed", this);
}

// ---- tree operations -------------------------------------------------------------------------------

void CTreeWidget::Disown(CNode& top)
{
    top.m_Tree = nullptr;
    // Every node below is cleared as well, collapsed parts included, so that none still names this
    // tree.
    WalkSubtree(top,
                [](CNode& n)
                {
                    n.m_Tree = nullptr;
                    return true;
                });
}

CNodePtr CTreeWidget::MakeRoot()
{
    const CNodePtr root(new CNode(graphics::CImage(), std::u16string(), 0, 0));
    // The root is a group so that top-level nodes can be added to it; WalkVisible starts at its
    // children, so it never shows as a row.
    root->RaiseFlag(CNode::FlagGroup);
    root->m_Tree = this;
    return root;
}

CNode* CTreeWidget::AddNode(const graphics::CImage& icon, const std::u16string& text, CNode* parent,
                            int userType, int userData)
{
    if (!parent)
        parent = m_Root.get();
    else if (!Owns(parent))
    {
        WarnWidget(kKind, GetId().c_str(), "AddNode", "the parent is not a node of this tree; nothing added");
        return nullptr;
    }
    // A node that is not a group cannot have children; nothing is added and no warning is given.
    if (!parent->ReadFlag(CNode::FlagGroup)) return nullptr;

    const CNodePtr node(new CNode(icon, text, userType, userData));
    node->m_Tree = this;
    node->m_Parent = parent;
    // The new node is appended as the last child. The previous last child, or the parent if it has
    // none, takes ownership of it.
    if (CNode* last = parent->m_LastChild)
    {
        node->m_Prev = last;
        last->m_Next = node;
    }
    else
        parent->m_FirstChild = node;
    parent->m_LastChild = node.get();

    // The new row is counted incrementally, unless a full remeasure is already pending.
    CountNewRow(*node);
    UpdateScrolls();
    Raise(EventNodeAdded, *node, nullptr, false);
    // The handler may have removed it again: then the caller gets nothing rather than a node on its way out.
    return Owns(node.get()) ? node.get() : nullptr;
}

void CTreeWidget::CountNewRow(const CNode& node)
{
    // A full remeasure is already due and will count this row too.
    if (m_RowsChanged) return;
    int depth = 0;
    // Counts the depth while checking that every ancestor is expanded; a hidden row adds nothing.
    // A child of a top-level node gets depth 1, as in WalkVisible.
    for (const CNode* p = node.m_Parent; p != m_Root.get(); p = p->m_Parent, ++depth)
        if (!p->ReadFlag(CNode::FlagExpanded)) return;
    Measure(node, depth);
}

void CTreeWidget::Measure(const CNode& node, int depth)
{
    ++m_RowCount;
    // One level offset per level, plus the expander column, icon and text: with offset 16, depth
    // 1, icon 16 and text 40, the width is 32 + 16 + 40 = 88.
    m_ContentWidth = std::max(m_ContentWidth, float(depth + 1) * m_LevelOffset + node.m_Icon.GetRect().width +
                                                  node.TextWidth(m_Font));
    // The largest reach over all rows lets DoDraw skip rows without measuring each one.
    const Reach reach = RowReach(node);
    m_Reach = Reach{std::max(m_Reach.up, reach.up), std::max(m_Reach.down, reach.down)};
}

CTreeWidget::Reach CTreeWidget::RowReach(const CNode& node) const
{
    // up is how far a row draws above its top, and down how far it draws below the font's height.
    const float fontH = FontHeight();
    // The text's line is taller than the font's height by its paddings; the drop line lies on the
    // row's bottom edge.
    Reach reach{0,
                std::max(1.0f, m_Font ? float(m_Font->GetTopPadding() + m_Font->GetBottomPadding()) : 0.0f)};
    // top is measured from the row's top. With fontH 12, a 16 pixel expander starts at -2 and
    // reaches 2 both above and below.
    auto picture = [&](float top, float height)
    {
        reach.up = std::max(reach.up, -top);
        reach.down = std::max(reach.down, top + height - fontH);
    };
    const graphics::CImage& icon = node.m_Icon;
    if (const graphics::CTexture* texture = icon.GetTexture())
    {
        // A transformed icon may be drawn anywhere.
        if (!(icon.GetTransformationMatrix() == misc::FloatMatrix()))
            return Reach{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
        // Drawn at the texture's size (times its scale) from where its rectangle's height centres it.
        const float top = (fontH - icon.GetRect().height) / 2;
        // A negative scale flips the height, so the span is normalised with min and fabs.
        const float height = float(texture->GetHeight()) * icon.GetScale();
        picture(std::min(top, top + height), std::fabs(height));
    }
    // Only group rows draw an expander.
    if (m_Expander && node.ReadFlag(CNode::FlagGroup))
    {
        const float height = float(m_Expander->GetHeight());
        picture((fontH - height) / 2, height);
    }
    return reach;
}

const char* CTreeWidget::MoveRefusal(const CNode& node, const CNode* newParent, const CNode* after) const
{
    // Each check gives the reason for the first refusal; null means the move may go ahead.
    if (!Owns(&node)) return "the node is not in this tree";
    const CNode* parent = newParent ? newParent : m_Root.get();
    if (!Owns(parent)) return "the new parent is not in this tree";
    // Moving a node under itself or under one of its descendants would form a cycle; IsWithin also
    // catches the node itself as the parent.
    if (IsWithin(parent, &node)) return "the new parent lies inside the node's own subtree";
    if (after == &node) return "a node cannot follow itself";
    if (after && !Owns(after)) return "the node to follow is not in this tree";
    return nullptr;
}

bool CTreeWidget::MoveNode(CNode& node, CNode* newParent, CNode* after)
{
    // The root is never moved and is refused without a warning.
    if (&node == m_Root.get()) return false;
    if (const char* why = MoveRefusal(node, newParent, after))
    {
        WarnWidget(kKind, GetId().c_str(), "MoveNode", "%s; not moved", why);
        return false;
    }
    // All three are held while the handler runs, since it may drop them.
    const CNodePtr holdNode(&node), holdParent(newParent), holdAfter(after);
    if (m_Handler)
    {
        // The handler sees null for the top level rather than the hidden root, as in
        // UpdateDropTarget.
        CNode* asked = newParent == m_Root.get() ? nullptr : newParent;
        if (!Raise(EventCheckNodeParent, node, asked, true)) return false;
        // The handler may have changed the tree meanwhile.
        if (const char* why = MoveRefusal(node, newParent, after))
        {
            WarnWidget(kKind, GetId().c_str(), "MoveNode", "%s; not moved", why);
            return false;
        }
    }
    const CNodePtr oldParent(node.m_Parent);
    // RelinkNode can still refuse without a warning: a parent that is no group, an after-node that
    // is not its child, or a move that changes nothing.
    if (!RelinkNode(node, newParent, after)) return false;
    UpdateScrolls();
    Raise(EventNodeMoved, node, oldParent.get(), false);
    return true;
}

bool CTreeWidget::RelinkNode(CNode& node, CNode* newParent, CNode* after)
{
    if (&node == m_Root.get()) return false;
    if (!newParent) newParent = m_Root.get();
    // The node to follow must already be a child of the new parent.
    if (after && after->m_Parent != newParent) return false;
    if (!newParent->ReadFlag(CNode::FlagGroup)) return false;
    // Already in that place: nothing is changed and no event is raised.
    if (newParent == node.m_Parent && after == node.m_Prev) return false;

    m_RowsChanged = true;
    // Unlinking overwrites the owning pointer, either the previous node's next or the parent's
    // first child. This hold keeps the node alive until it is owned again.
    const CNodePtr hold(&node);
    // Unlink.
    CNode* parent = node.m_Parent;
    // The node's own next pointer is copied into its predecessor before it is reset below, so the
    // rest of the sibling chain stays owned.
    if (node.m_Prev)
        node.m_Prev->m_Next = node.m_Next;
    else if (parent)
        parent->m_FirstChild = node.m_Next;
    if (node.m_Next)
        node.m_Next->m_Prev = node.m_Prev;
    else if (parent)
        parent->m_LastChild = node.m_Prev;
    node.m_Next.reset();
    node.m_Prev = nullptr;
    node.m_Parent = nullptr;

    // Insert after "after", or first.
    node.m_Parent = newParent;
    // With an after-node the node is placed right after it; without one it becomes the first
    // child.
    if (after)
    {
        node.m_Next = after->m_Next;
        node.m_Prev = after;
        after->m_Next = hold;
    }
    else
    {
        node.m_Next = newParent->m_FirstChild;
        newParent->m_FirstChild = hold;
    }
    // The new neighbour gets its back link, or the parent learns its new last child.
    if (node.m_Next)
        node.m_Next->m_Prev = &node;
    else
        newParent->m_LastChild = &node;
    return true;
}

void CTreeWidget::EndDrag()
{
    m_Dragging = false;
    m_DraggedNode = nullptr;
    m_DropTarget = nullptr;
}

void CTreeWidget::ForgetNodesIn(const CNode& top)
{
    // A drag that involves a removed node would point at nodes outside the tree, so it is ended;
    // the same goes for the range anchor.
    if (IsWithin(m_DraggedNode, &top) || IsWithin(m_DropTarget, &top)) EndDrag();
    if (IsWithin(m_Anchor, &top)) m_Anchor = nullptr;
}

void CTreeWidget::RemoveNode(CNode& node)
{
    if (&node == m_Root.get()) return;
    if (!Owns(&node))
    {
        WarnWidget(kKind, GetId().c_str(), "RemoveNode", "the node is not in this tree; nothing removed");
        return;
    }
    // The node is held for the event. Once the hold is gone, a node held nowhere else is destroyed
    // together with its subtree.
    const CNodePtr hold(&node);
    CNode* parent = node.m_Parent;
    // An owned non-root node always has a parent, which is unlinked from here.
    if (node.m_Prev)
        node.m_Prev->m_Next = node.m_Next;
    else
        parent->m_FirstChild = node.m_Next;
    if (node.m_Next)
        node.m_Next->m_Prev = node.m_Prev;
    else
        parent->m_LastChild = node.m_Prev;
    node.m_Next.reset();
    node.m_Prev = nullptr;
    node.m_Parent = nullptr;
    // The subtree is disowned before the event, so the handler already sees it outside the tree.
    Disown(node);
    m_RowsChanged = true;

    ForgetNodesIn(node);
    UpdateScrolls();
    Raise(EventNodeRemoved, node, nullptr, false);
}

void CTreeWidget::Clear()
{
    // The old root is held until its nodes are disowned; it is released when this call returns.
    const CNodePtr old = m_Root;
    m_Root = MakeRoot();
    Disown(*old);
    m_RowsChanged = true;
    // Nothing of the old tree may be reached any more.
    EndDrag();
    m_Anchor = nullptr;
}

void CTreeWidget::UpdateNodes()
{
    SelectedNodesT selected;
    GetSelectedNodes(selected);
    // Each ancestor chain is climbed only until it meets a node already seen, since everything
    // above that one has been handled.
    std::unordered_set<CNode*> walked;
    for (CNode* node : selected)
        for (CNode* p = node->m_Parent; p && walked.insert(p).second; p = p->m_Parent)
            p->RaiseFlag(CNode::FlagExpanded);
    UpdateScrolls();
}

CNode* CTreeWidget::FindNodeByUserData(int value) const
{
    CNode* found = nullptr;
    WalkSubtree(*m_Root,
                [&](CNode& n)
                {
                    // The first match in pre-order wins, collapsed parts included; no match leaves
                    // null.
                    if (n.m_UserData != value) return true;
                    found = &n;
                    return false;
                });
    return found;
}

void CTreeWidget::GetSelectedNodes(SelectedNodesT& out) const
{
    out.clear();
    WalkSubtree(*m_Root,
                [&](CNode& n)
                {
                    // Nodes under collapsed groups are listed too, in pre-order.
                    if (n.ReadFlag(CNode::FlagSelected)) out.push_back(&n);
                    return true;
                });
}

void CTreeWidget::ClearSelection()
{
    // Nothing is reported to the parent here.
    DeselectDescendants(*m_Root);
}

bool CTreeWidget::DeselectDescendants(CNode& node)
{
    // node itself is not deselected, only what lies below it; the answer tells whether anything
    // was.
    bool any = false;
    WalkSubtree(node,
                [&](CNode& n)
                {
                    any |= n.ReadFlag(CNode::FlagSelected);
                    n.ClearFlag(CNode::FlagSelected);
                    return true;
                });
    return any;
}

void CTreeWidget::Toggle(CNode& node)
{
    if (node.ReadFlag(CNode::FlagExpanded))
    {
        node.ClearFlag(CNode::FlagExpanded);
        // Collapsing hides the descendants, so their selection goes too, and the parent hears of
        // it only if something changed.
        if (DeselectDescendants(node)) ReportSelectionChanged();
    }
    else
        node.RaiseFlag(CNode::FlagExpanded);
}

// ---- geometry --------------------------------------------------------------------------------------

void CTreeWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    // The scrollbars' page sizes follow the new size.
    UpdateScrolls();
}

FloatVector CTreeWidget::GetPreferredSize() const
{
    const FloatVector h = m_HorizontalScroll ? m_HorizontalScroll->GetPreferredSize() : FloatVector(0, 0);
    const FloatVector v = m_VerticalScroll ? m_VerticalScroll->GetPreferredSize() : FloatVector(0, 0);
    // The width is two level offsets plus both bars' preferred widths; the height is the bars'
    // stacked heights, but at least one row.
    return FloatVector(2 * m_LevelOffset + h.x + v.x, std::max(h.y + v.y, FontHeight()));
}

void CTreeWidget::UpdateScrolls()
{
    // Without a font or either bar, nothing is measured; only the drop target is checked again.
    if (m_Font && m_VerticalScroll && m_HorizontalScroll)
    {
        if (m_RowsChanged)
        {
            m_RowCount = 0;
            m_ContentWidth = 0;
            m_Reach = Reach{0, 0};
            WalkVisible(*m_Root,
                        [&](CNode& n, int depth, int)
                        {
                            Measure(n, depth);
                            return true;
                        });
            m_RowsChanged = false;
        }
        const float fontH = FontHeight(), width = m_ContentWidth;
        const FloatInsets& in = GetInsets();
        const FloatVector thick = ScrollThickness();
        // The maximum is one pixel more than the rows' total height, the extra pixel that each
        // row's hit rectangle also has.
        m_VerticalScroll->SetMaxValue(float(m_RowCount) * fontH + 1);
        // The page is the inner height, less the horizontal bar.
        m_VerticalScroll->SetPageSize(m_Size.y - thick.y - in.top - in.bottom);
        // The content is one level offset wider than its widest row; the button step is half a
        // page.
        m_HorizontalScroll->SetMaxValue(width + m_LevelOffset);
        const float page = m_Size.x - thick.x - in.left - in.right;
        m_HorizontalScroll->SetPageSize(page);
        m_HorizontalScroll->SetButtonValue(page / 2);
    }
    // Scrolling or new rows may have moved another row under the dragged pointer.
    UpdateDropTarget();
}

void CTreeWidget::FindNodeByPos(const FloatVector& pos, CNode*& node, FloatRect& row) const
{
    node = nullptr;
    row = FloatRect(0, 0, 0, 0);
    if (!m_Font) return;
    const float fontH = FontHeight();
    const FloatVector values = ScrollValues();
    // The top-left of row 0 in widget coordinates once the view is scrolled.
    const FloatVector origin(GetInsets().left - values.x, GetInsets().top - values.y);
    WalkVisible(*m_Root,
                [&](CNode& n, int depth, int i)
                {
                    const float top = origin.y + float(i) * fontH;
                    // Rows only go down from here.
                    if (pos.y <= top) return false;
                    // Rows are fontH + 1 tall, so each overlaps the next by a pixel, and the
                    // earlier row is tested first.
                    if (pos.y >= top + fontH + 1) return true;
                    // The hit area starts at the row's indent, covering the expander column, icon
                    // and text. With offset 16, depth 1, inset 2 and no scroll, it begins at x =
                    // 18, and clicks right of the text miss.
                    const FloatRect r(origin.x + float(depth) * m_LevelOffset, top,
                                      m_LevelOffset + n.m_Icon.GetRect().width + n.TextWidth(m_Font),
                                      fontH + 1);
                    if (!r.IsContains(pos.x, pos.y)) return true;
                    node = &n;
                    row = r;
                    return false;
                });
}

FloatRect CTreeWidget::ExpanderBox(const FloatRect& row) const
{
    const float w = m_Expander ? float(m_Expander->GetWidth()) : 0.0f;
    const float h = m_Expander ? float(m_Expander->GetHeight()) : 0.0f;
    // The expander is centred in the first level-offset column of the row and vertically on the
    // font's height.
    return FloatRect(row.x + (m_LevelOffset - w) / 2, row.y + (FontHeight() - h) / 2, w, h);
}

FloatRect CTreeWidget::IconBox(const CNode& node, const FloatRect& row) const
{
    const FloatRect& icon = node.m_Icon.GetRect();
    // The icon starts after the expander column and is centred vertically.
    return FloatRect(row.x + m_LevelOffset, row.y + (FontHeight() - icon.height) / 2, icon.width,
                     icon.height);
}

void CTreeWidget::ScrollToNode(const CNode& node)
{
    if (!m_Font) return;
    const float fontH = FontHeight();
    float x = 0, y = 0;
    bool found = false;
    int rows = 0;
    WalkVisible(*m_Root,
                [&](CNode& n, int depth, int i)
                {
                    // rows counts the visible rows walked. A node that is not visible gets the
                    // place just below the last visible row.
                    rows = i + 1;
                    if (&n != &node) return true;
                    x = float(depth) * m_LevelOffset;
                    y = float(i) * fontH;
                    found = true;
                    return false;
                });
    if (!found) y = float(rows) * fontH;
    SetScrollValue(false, x);
    // The node's row is put three rows below the top of the view, never above 0: row 10 at fontH
    // 12 gives y = 120 and a scroll of 84.
    SetScrollValue(true, std::max(0.0f, y - 3 * fontH));
}

// ---- dragging --------------------------------------------------------------------------------------

CNode* CTreeWidget::DropParent(CNode& target, int position) const
{
    return Into(target, position) ? &target : target.m_Parent;
}

bool CTreeWidget::DropAllowed(CNode& target, int position) const
{
    CNode* dragged = m_DraggedNode;
    // No drag, or a drop onto the dragged node itself.
    if (!dragged || &target == dragged) return false;
    // A node cannot become its own descendant.
    if (IsWithin(DropParent(target, position), dragged)) return false;
    // Dropping before its own next sibling, or after its own previous one, would change nothing.
    if (position == DropBefore && &target == dragged->m_Next.get()) return false;
    if (position == DropAfter && &target == dragged->m_Prev) return false;
    return true;
}

void CTreeWidget::UpdateDropTarget()
{
    if (!m_Dragging) return;
    // The would-be parent of the last target, so that the handler is asked again only when the
    // parent changes.
    CNode* const oldParent = m_DropTarget ? DropParent(*m_DropTarget, m_DropPosition) : nullptr;
    CNode* target = nullptr;
    FloatRect row;
    FindNodeByPos(m_DragPosition, target, row);
    m_DropTarget = target;
    if (!target) return;

    // Group rows split into thirds (before, into, after) and leaves into halves. With fontH 11 and
    // h 12, a group row gives before at dy 3, into at dy 6 and after at dy 9.
    const float dy = m_DragPosition.y - row.y, h = FontHeight() + 1;
    if (target->ReadFlag(CNode::FlagGroup))
        m_DropPosition = dy < h / 3 ? DropBefore : dy < 2 * h / 3 ? DropInto : DropAfter;
    else
        m_DropPosition = dy < h / 2 ? DropBefore : DropAfter;
    const int position = m_DropPosition;
    if (!DropAllowed(*target, position))
    {
        m_DropTarget = nullptr;
        return;
    }
    CNode* newParent = DropParent(*target, position);
    // The same parent as before keeps the earlier answer; without a handler, a move is allowed.
    if (newParent == oldParent || !m_Handler) return;

    const CNodePtr holdTarget(target);
    const bool allowed =
        Raise(EventCheckNodeParent, *m_DraggedNode, newParent == m_Root.get() ? nullptr : newParent, true);
    // The handler may have ended the drag, changed the tree or moved the target on by itself.
    if (!m_Dragging || m_DropTarget != target || m_DropPosition != position) return;
    // A refusal, or a tree the handler changed, leaves no target.
    if (!allowed || !Owns(target) || !Owns(m_DraggedNode) || !DropAllowed(*target, position))
        m_DropTarget = nullptr;
}

// ---- mouse -----------------------------------------------------------------------------------------

bool CTreeWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    // Children, the bars and the background, get the press first.
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    // Without a font there are no rows to hit.
    if (broadcast || !m_Font) return false;

    CNode* found = nullptr;
    FloatRect row;
    FindNodeByPos(FloatVector(pos), found, row);
    if (!found)
    {
        // A click on empty space clears the selection and is not taken.
        if (DeselectDescendants(*m_Root)) ReportSelectionChanged();
        return false;
    }
    // Held, because the handler calls below may remove the node.
    const CNodePtr node(found);
    if (ExpanderBox(row).IsContains(float(pos.x), float(pos.y)))
    {
        // An expander click only toggles; the selection stays.
        Toggle(*node);
        UpdateScrolls();
        return true;
    }
    if (m_Handler && IconBox(*node, row).IsContains(float(pos.x), float(pos.y)))
    {
        if (Raise(EventIconClicked, *node, nullptr, false)) return true;
        // A handler that removed the node ends the click there.
        if (!Owns(node.get())) return true;
    }

    // A Shift range needs an anchor that is a different sibling of the clicked node.
    if ((modifiers & ShiftPressed) && m_Anchor && m_Anchor != node && m_Anchor->m_Parent == node->m_Parent)
    {
        const CNodePtr parent(node->m_Parent), anchor(m_Anchor);
        // Only that group's selection is cleared first; selections elsewhere stay.
        DeselectDescendants(*parent);
        CNode* end = nullptr;
        for (CNodePtr c = parent->m_FirstChild; c;)
        {
            if (!end)
            {
                // Siblings before whichever end comes first are skipped; the other end then closes
                // the range, both ends included.
                if (c != anchor && c != node)
                {
                    c = c->m_Next;
                    continue;
                }
                end = c == anchor ? node.get() : anchor.get();
            }
            // The next sibling is taken before the handler runs, since it may unlink c.
            const CNodePtr next = c->m_Next;
            const bool accepted = Raise(EventOnNodeSelection, *c, nullptr, true);
            // The handler may have taken this node, the next one, the range's end or the whole group
            // away: the walk goes on only along what is still in the group.
            const bool stillHere = c->m_Parent == parent && Owns(parent.get());
            if (accepted && stillHere) c->RaiseFlag(CNode::FlagSelected);
            if (c == end || end->m_Parent != parent || !Owns(parent.get())) break;
            c = stillHere ? c->m_Next : next && next->m_Parent == parent ? next : nullptr;
        }
    }
    else
    {
        // Every click without Shift moves the range anchor.
        m_Anchor = node.get();
        if (modifiers & ControlPressed)
        {
            // Deselecting needs no handler answer; selecting does.
            if (node->ReadFlag(CNode::FlagSelected))
                node->ClearFlag(CNode::FlagSelected);
            else if (Raise(EventOnNodeSelection, *node, nullptr, true) && Owns(node.get()))
                node->RaiseFlag(CNode::FlagSelected);
        }
        else
        {
            // A plain click selects only the node, if the handler accepts it, and starts a drag
            // from it; a refusal leaves nothing selected.
            DeselectDescendants(*m_Root);
            if (Raise(EventOnNodeSelection, *node, nullptr, true) && Owns(node.get()))
            {
                node->RaiseFlag(CNode::FlagSelected);
                m_Dragging = true;
                m_DragPosition = FloatVector(pos);
                m_DraggedNode = node.get();
                m_DropTarget = nullptr;
                UpdateDropTarget();
            }
        }
    }
    // Reported even when nothing changed.
    ReportSelectionChanged();
    return true;
}

bool CTreeWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    if (m_Dragging)
    {
        m_DragPosition = FloatVector(pos);
        const FloatVector view = m_Size - ScrollThickness();
        const float fontH = FontHeight();
        const FloatVector values = ScrollValues();
        // Within a font height of any edge of the view, each move scrolls one unit towards that
        // edge.
        if (float(pos.x) <= fontH)
            SetScrollValue(false, values.x - 1);
        else if (float(pos.x) >= view.x - fontH)
            SetScrollValue(false, values.x + 1);
        if (float(pos.y) <= fontH)
            SetScrollValue(true, values.y - 1);
        else if (float(pos.y) >= view.y - fontH)
            SetScrollValue(true, values.y + 1);
        UpdateDropTarget();
    }
    return CWidget::OnMouseMove(pos, modifiers, broadcast);
}

bool CTreeWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    if (CWidget::OnMouseUp(pos, button, modifiers, broadcast)) return true;
    // The target is checked once more at the last move's position before the drop.
    UpdateDropTarget();
    m_Dragging = false;
    const CNodePtr target(m_DropTarget), dragged(m_DraggedNode);
    // A drop target means nothing once the drag is over.
    m_DropTarget = nullptr;
    // A broadcast release outside the tree moves nothing, though the drag has already ended.
    if (!target || !dragged || broadcast) return false;

    const CNodePtr oldParent(dragged->m_Parent);
    bool moved = false;
    if (Into(*target, m_DropPosition))
    {
        // Dropped into a group, the node becomes its last child; if it already is, nothing
        // happens.
        CNode* last = target->m_LastChild;
        if (last != dragged)
        {
            // An empty group is opened, so that the dropped node shows.
            if (!target->m_FirstChild) target->RaiseFlag(CNode::FlagExpanded);
            moved = RelinkNode(*dragged, target.get(), last);
        }
    }
    else
        moved = RelinkNode(*dragged, target->m_Parent,
                           m_DropPosition == DropAfter ? target.get() : target->m_Prev);
    // The parent check was already made while hovering, in UpdateDropTarget. After the move, the
    // moved node and everything below it lose their selection.
    if (moved)
    {
        dragged->ClearFlag(CNode::FlagSelected);
        DeselectDescendants(*dragged);
        UpdateScrolls();
        Raise(EventNodeMoved, *dragged, oldParent.get(), false);
        ReportSelectionChanged();
    }
    // The release is taken even when no move happened.
    return true;
}

bool CTreeWidget::OnDoubleClick(const IntVector& pos, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    if (CWidget::OnDoubleClick(pos, modifiers, broadcast)) return true;
    CNode* found = nullptr;
    FloatRect row;
    FindNodeByPos(FloatVector(pos), found, row);
    if (!found) return false;
    const CNodePtr node(found);
    const FloatVector p(pos);
    if (m_Handler && IconBox(*node, row).IsContains(p.x, p.y) &&
        Raise(EventIconClicked, *node, nullptr, false))
        return true;
    // The text area runs from after the expander column and icon to the end of the row's
    // rectangle.
    const float textLeft = m_LevelOffset + node->m_Icon.GetRect().width;
    const FloatRect text(row.x + textLeft, row.y, row.width - textLeft, row.height);
    if (m_Handler && Owns(node.get()) && text.IsContains(p.x, p.y) &&
        Raise(EventTextDoubleClick, *node, nullptr, false))
        return true;
    // Asked handlers may have removed it.
    if (!Owns(node.get())) return true;
    // Unhandled double clicks toggle the node's expansion.
    Toggle(*node);
    UpdateScrolls();
    return true;
}

bool CTreeWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    if (CWidget::OnMouseWheel(pos, steps, modifiers, broadcast)) return true;
    if (!m_VerticalScroll) return false;
    // The wheel scrolls vertically wherever the pointer is over the tree.
    const bool handled = m_VerticalScroll->OnMouseWheel(pos, steps, modifiers, broadcast);
    UpdateDropTarget();
    return handled;
}

// ---- loading and drawing ---------------------------------------------------------------------------

void CTreeWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "tree_template");
    const core::CSettingsGroup& t = *held;
    FloatInsets insets;
    if (ReadNamedInsets(t, "insets", insets)) SetInsets(insets);
    // The colours are read whether or not the keys are present.
    m_Colors[ColorTextNormal] = t.GetColor(StringA88("color_text_normal"));
    m_Colors[ColorTextSelected] = t.GetColor(StringA88("color_text_selected"));
    m_Colors[ColorDragTarget] = t.GetColor(StringA88("color_drag_target"));
    m_Colors[ColorSelection] = t.GetColor(StringA88("color_selection"));

    // What an earlier load made goes first.
    DropParts();
    // The new font and expander change every row's measure.
    m_RowsChanged = true;

    const std::string& fontName = t.GetValue(StringA88("font"));
    m_Font = fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!m_Font)
    {
        CLog::Instance().Print(
            "gui", LogError,
            "%s \"%s\" Load: tree_template \"%s\" has no usable font (\"%s\"); the tree shows no rows", kKind,
            LoadingId(*this, element).c_str(), element.GetValue(StringA88("tree_template")).c_str(),
            fontName.c_str());
        // Without a font, the load stops here: no bars, no background and no CWidget::Load.
        return;
    }
    const float fontH = FontHeight();
    t.ReadFloat(StringA88("offset"), m_LevelOffset);
    t.ReadFloat(StringA88("drag_line_length"), m_DragLineLength);
    const std::string& expanderName = t.GetValue(StringA88("check_texture"));
    if (!expanderName.empty())
    {
        // The expander needs two frames: DoDraw uses frame 1 for a collapsed group with children
        // and frame 0 otherwise.
        const graphics::CTexture* expander = graphics::GetSurfaceOwner().GetItem(expanderName.c_str());
        if (!expander)
            WarnOnce(t, "check_texture", expanderName, "names no texture");
        else if (expander->EnumFrames() != 2)
            WarnOnce(t, "check_texture", expanderName, "is not of two frames; the tree has no expanders");
        else
            m_Expander = expander;
    }

    const graphics::CImage none;
    // Held: a script a bar's load runs may load the tree again, which drops the bars of this load.
    const boost::intrusive_ptr<CScrollWidget> verticalBar(
        new CScrollWidget(none, none, none, none, true, StringA88(), LayerTop, 0));
    const boost::intrusive_ptr<CScrollWidget> horizontalBar(
        new CScrollWidget(none, none, none, none, false, StringA88(), LayerTop, 0));
    // The bars are set before they load, so that a reload during their loads can drop them through
    // DropParts.
    m_VerticalScroll = verticalBar;
    m_HorizontalScroll = horizontalBar;
    verticalBar->Load(*FindNamedChild(t, "vertical_scroll"), templates);
    horizontalBar->Load(*FindNamedChild(t, "horizontal_scroll"), templates);

    const FloatVector size = GetPreferredSize();
    const FloatInsets& in = GetInsets();
    const FloatRect inner(in.left, in.top, size.x - in.left - in.right, size.y - in.top - in.bottom);
    const FloatVector vertical = verticalBar->GetSize(), horizontal = horizontalBar->GetSize();
    // The vertical bar runs down the right edge inside the insets and stops above the horizontal
    // bar, which runs along the bottom and stops before the vertical bar. The anchors keep both at
    // their edges when the widget is resized.
    verticalBar->SetOffset(inner.x + inner.width - vertical.x, inner.y);
    verticalBar->SetSize(vertical.x, inner.height - horizontal.y);
    verticalBar->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
    // One row per wheel step and per button press.
    verticalBar->SetWheelStep(fontH);
    verticalBar->SetButtonValue(fontH);
    horizontalBar->SetOffset(inner.x, inner.y + inner.height - horizontal.y);
    horizontalBar->SetSize(inner.width - vertical.x, horizontal.y);
    horizontalBar->SetAnchors(AnchorLeft | AnchorRight | AnchorBottom);

    graphics::CImage background(StringA88(t.GetValue(StringA88("background")).c_str()));
    // The background stretches over the whole widget as a box image.
    background.SetFlags(background.GetFlags() | graphics::CImage::FlagBoxImage |
                        graphics::CImage::FlagIntDest);
    m_Background = new CImageWidget(background, StringA88(), LayerTop, 0);
    m_Background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    m_Background->SetSize(size.x, size.y);

    // SetSize runs UpdateScrolls, which now has a font and both bars.
    SetSize(size.x, size.y);
    AddWidget(m_Background);
    AddWidget(verticalBar);
    AddWidget(horizontalBar);
    // The base load runs last, after this tree's own parts exist.
    CWidget::Load(element, templates);
}

void CTreeWidget::DropParts()
{
    for (CWidget* part :
         {static_cast<CWidget*>(m_Background.get()), static_cast<CWidget*>(m_VerticalScroll.get()),
          static_cast<CWidget*>(m_HorizontalScroll.get())})
        RemoveWidget(part);
    // The removed parts are purged before the pointers to them are released.
    PurgeDeadWidgets();
    m_Background.reset();
    m_VerticalScroll.reset();
    m_HorizontalScroll.reset();
    m_Expander = nullptr;
}

void CTreeWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    if (!m_Font) return;
    const FloatInsets& in = GetInsets();
    const FloatVector thick = ScrollThickness(), values = ScrollValues();
    // Rows are clipped to the area inside the insets and left of and above the bars.
    const FloatRect clip(in.left, in.top, m_Size.x - thick.x - in.left - in.right,
                         m_Size.y - thick.y - in.top - in.bottom);
    graphics::CRenderStateGuard state(*renderer);
    renderer->SetClipPoly(misc::Poly4FromRect(clip));
    // After this translation, rows are drawn in content coordinates.
    renderer->ApplyMatrix(misc::MatrixTranslation(in.left - values.x, in.top - values.y));

    const float fontH = FontHeight();
    const float expanderW = m_Expander ? float(m_Expander->GetWidth()) : 0.0f;
    const float expanderH = m_Expander ? float(m_Expander->GetHeight()) : 0.0f;
    // The part of the rows' space the clip lets through, with a pixel to spare on its edges.
    const float shownTop = values.y - 1, shownBottom = values.y + clip.height + 1;
    // While the rows' measure is up to date, rows far enough from the view are passed over without
    // looking at them, and the walk ends below the view.
    const bool measured = !m_RowsChanged;
    WalkVisible(
        *m_Root,
        [&](CNode& n, int depth, int i)
        {
            // x is where the icon starts, after the indent and expander column; y is the row's
            // top.
            const float x = float(depth + 1) * m_LevelOffset, y = float(i) * fontH;
            if (measured)
            {
                if (y + fontH + m_Reach.down < shownTop) return true;
                // Rows only go further down, and m_Reach is the largest over all rows, so once a
                // row's top clears the view no later row can reach into it.
                if (y - m_Reach.up > shownBottom) return false;
            }
            const Reach reach = RowReach(n);
            // A row's own reach decides in every case, and it is the only test while the measure
            // is stale.
            if (y + fontH + reach.down < shownTop || y - reach.up > shownBottom) return true;

            const FloatRect& iconRect = n.m_Icon.GetRect();
            const bool group = n.ReadFlag(CNode::FlagGroup);
            const float iconW = iconRect.width;
            bool selected = n.ReadFlag(CNode::FlagSelected), into = false;
            if (m_Dragging && &n == m_DropTarget)
            {
                // A drop into a group highlights the row in the drag colour; otherwise a line is
                // drawn at the row's top or bottom edge, starting at the text.
                if (Into(n, m_DropPosition))
                    selected = into = true;
                else
                {
                    const float ly = m_DropPosition == DropBefore ? y : y + fontH;
                    renderer->RenderLine(FloatVector(x + iconW, ly),
                                         FloatVector(x + iconW + m_DragLineLength, ly),
                                         m_Colors[ColorDragTarget]);
                }
            }
            if (group && m_Expander)
                renderer->RenderTexture(m_Expander, x - m_LevelOffset + (m_LevelOffset - expanderW) / 2,
                                        y + (fontH - expanderH) / 2,
                                        n.GetFirstChild() && !n.ReadFlag(CNode::FlagExpanded) ? 1 : 0,
                                        kOpaqueWhite);
            n.m_Icon.Draw(*renderer, x, y + (fontH - iconRect.height) / 2);
            const float textW = n.TextWidth(m_Font);
            // The highlight covers the text only, not the icon or the indent.
            if (selected)
                renderer->RenderFilledPoly4(misc::Poly4FromRect(FloatRect(x + iconW, y, textW, fontH)),
                                            m_Colors[into ? ColorDragTarget : ColorSelection]);
            // A node's own colour is used unless the row is selected; a colour whose ARGB value is
            // zero counts as unset.
            const Color& text = n.m_Color.ToARGB() != 0 && !selected ? n.m_Color
                                : selected                           ? m_Colors[ColorTextSelected]
                                                                     : m_Colors[ColorTextNormal];
            renderer->RenderString(m_Font, n.m_Text, x + iconW, y, -1, -1, 1, text, kTransparent);
            return true;
        });
}

} // namespace ko::gui

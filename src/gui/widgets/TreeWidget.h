// The tree view: a hierarchy of nodes shown one text row per visible node (expander, icon, text), with
// single, Control and Shift selection, expanding and collapsing, and moving nodes by dragging them. One
// event handler watches every change and may veto some; mouse selection changes are reported to the
// parent as "selection_changed".
#pragma once

#include "core/math/Color.h"
#include "core/math/Rect.h"
#include "graphics/images/Image.h"
#include "gui/Widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko::graphics
{
class CFont;
class CTexture;
} // namespace ko::graphics
namespace ko::lua
{
class CLua;
}

namespace ko::gui
{

class CImageWidget;
class CScrollWidget;

class CTreeWidget : public CWidget
{
public:
    enum Events
    {
        EventNodeAdded = 0,
        EventNodeMoved = 1,
        EventNodeRemoved = 2,
        EventCheckNodeParent = 3,
        EventIconClicked = 4,
        EventTextDoubleClick = 5,
        EventOnNodeSelection = 6,
    };
    enum ColorIndex
    {
        ColorTextNormal = 0,
        ColorTextSelected = 1,
        ColorSelection = 2,
        ColorDragTarget = 3,
    };
    enum DropPosition
    {
        DropBefore = 0,
        DropInto = 1,
        DropAfter = 2,
    };

    class CNode;
    typedef boost::intrusive_ptr<CNode> CNodePtr;
    typedef std::vector<CNode*> SelectedNodesT;
    // (tree, event, node, second node or null) → the answer the event asks for.
    typedef std::function<bool(CTreeWidget&, Events, CNode&, CNode*)> EventHandler;

    // One node. A node owns its first child and its next sibling; the back links are plain pointers,
    // cleared when the node they point at goes.
    class CNode : public misc::CRefCountedObj
    {
    public:
        enum Flags
        {
            FlagSelected = 1,
            FlagExpanded = 2,
            FlagGroup = 4,
        };

        CNode(const graphics::CImage& icon, const std::u16string& text, int userType, int userData);
        // Releases the subtree and the following siblings without recursion.
        ~CNode() override;
        CNode(const CNode&) = delete;
        CNode& operator=(const CNode&) = delete;

        // The caller may change the icon's size: the tree measures its rows again.
        graphics::CImage& GetIcon();
        const graphics::CImage& GetIcon() const { return m_Icon; }
        void SetText(const std::u16string& text);
        const std::u16string& GetText() const { return m_Text; }
        void SetUserType(int type) { m_UserType = type; }
        int GetUserType() const { return m_UserType; }
        void SetUserData(int data) { m_UserData = data; }
        int GetUserData() const { return m_UserData; }
        void SetColor(const graphics::Color& color) { m_Color = color; }
        const graphics::Color& GetColor() const { return m_Color; }

        CNode* GetParent() { return m_Parent; }
        const CNode* GetParent() const { return m_Parent; }
        CNode* GetFirstChild() { return m_FirstChild.get(); }
        const CNode* GetFirstChild() const { return m_FirstChild.get(); }
        CNode* GetNextSibling() { return m_Next.get(); }
        const CNode* GetNextSibling() const { return m_Next.get(); }
        CNode* GetPrevSibling() { return m_Prev; }
        const CNode* GetPrevSibling() const { return m_Prev; }

        // Sets all the bits when none of them is set.
        void RaiseFlag(int bits);
        bool ReadFlag(int bits) const { return (m_Flags & bits) != 0; }
        // Clears all the bits when any of them is set.
        void ClearFlag(int bits);
        int GetFlags() const { return m_Flags; }

    private:
        friend class CTreeWidget;

        // Tells the tree the node hangs in that its rows must be measured again.
        void RowsChanged();
        // Moves the owned links into pending and clears the back links that pointed here.
        void ReleaseLinks(std::vector<CNodePtr>& pending);
        // The text's width in font, measured once per text and font.
        float TextWidth(const graphics::CFont* font) const;

        graphics::Color m_Color{0, 0, 0, 0};
        graphics::CImage m_Icon;
        std::u16string m_Text;
        int m_UserData;
        int m_UserType;
        CNode* m_Parent = nullptr;
        CNodePtr m_FirstChild;
        CNode* m_Prev = nullptr;
        CNodePtr m_Next;
        int m_Flags = 0;
        // The last child, so appending does not walk a long list of siblings.
        CNode* m_LastChild = nullptr;
        // The tree the node hangs in, null once it is taken out: membership without walking up.
        CTreeWidget* m_Tree = nullptr;
        mutable const graphics::CFont* m_WidthFont = nullptr;
        mutable float m_TextWidth = 0;
    };

    CTreeWidget();
    ~CTreeWidget() override;

    void SetSize(float width, float height) override;
    misc::FloatVector GetPreferredSize() const override;
    bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer* renderer) override;

    // Null parent: the root. Null when the parent is not a group (or, with a Warning, not of this tree).
    CNode* AddNode(const graphics::CImage& icon, const std::u16string& text, CNode* parent, int userType,
                   int userData);
    CNode* AddNode(const graphics::CImage& icon, const std::u16string& text, int userType, int userData)
    {
        return AddNode(icon, text, nullptr, userType, userData);
    }
    // Null parent: the root; null after: first among the new parent's children.
    bool MoveNode(CNode& node, CNode* newParent, CNode* after);
    void RemoveNode(CNode& node);
    // Expands every ancestor of every selected node.
    void UpdateNodes();
    void Clear();
    void ScrollToNode(const CNode& node);
    // Position in widget coordinates; null and a zero rectangle when no row is there.
    void FindNodeByPos(const misc::FloatVector& pos, CNode*& node, misc::FloatRect& row) const;
    CNode* FindNodeByUserData(int value) const;
    CNode* GetFirstNode() { return m_Root->GetFirstChild(); }
    const CNode* GetFirstNode() const { return m_Root->GetFirstChild(); }
    void GetSelectedNodes(SelectedNodesT& out) const;
    void ClearSelection();
    void SetScrollValue(bool vertical, float value);
    float GetScrollValue(bool vertical) const;

    void SetEventHandler(EventHandler handler);
    // Calls the global Lua function of that name (dotted names walk tables) in that state.
    void SetEventHandler(lua::CLua& lua, const char* functionName);

    // For inspection.
    const CNode* GetRoot() const { return m_Root.get(); }
    const graphics::CFont* GetFont() const { return m_Font; }
    const graphics::CTexture* GetExpanderTexture() const { return m_Expander; }
    float GetLevelOffset() const { return m_LevelOffset; }
    const graphics::Color& GetTreeColor(int index) const { return m_Colors[index & 3]; }
    bool IsDragging() const { return m_Dragging; }
    const CNode* GetDraggedNode() const { return m_DraggedNode; }
    const CNode* GetDropTarget() const { return m_DropTarget; }
    int GetDropPosition() const { return m_DropPosition; }
    const CNode* GetAnchor() const { return m_Anchor; }
    CScrollWidget* GetScroll(bool vertical) const;

private:
    void UpdateScrolls();
    void UpdateDropTarget();
    bool DeselectDescendants(CNode& node);
    void ReportSelectionChanged();
    bool RelinkNode(CNode& node, CNode* newParent, CNode* after);

    // The handler's answer, or withoutHandler when none is set. A copy of the handler runs, and the
    // tree and both nodes are held, so the handler may change the tree, replace itself or drop them.
    bool Raise(Events event, CNode& node, CNode* other, bool withoutHandler);
    // Adds a new node's row to the measured rows, when they are up to date and the row is shown.
    void CountNewRow(const CNode& node);
    // How far a row's pictures and text may reach above its top and below its font height.
    struct Reach
    {
        float up, down;
    };
    Reach RowReach(const CNode& node) const;
    // Counts a shown row at that depth into the measure.
    void Measure(const CNode& node, int depth);
    // Whether node hangs below this tree's root (the root itself included).
    bool Owns(const CNode* node) const { return node && node->m_Tree == this; }
    // Marks top and everything below it as out of any tree.
    static void Disown(CNode& top);
    CNodePtr MakeRoot();
    // Why MoveNode cannot take these nodes, or null.
    const char* MoveRefusal(const CNode& node, const CNode* newParent, const CNode* after) const;
    // The group a drop on target at position would put the node into.
    CNode* DropParent(CNode& target, int position) const;
    // Whether the dragged node may go to target at position (the structural refusals of a drag).
    bool DropAllowed(CNode& target, int position) const;
    // Takes out the parts an earlier Load made.
    void DropParts();
    // Ends a drag and forgets the anchor where they lie in the subtree of top.
    void ForgetNodesIn(const CNode& top);
    void EndDrag();
    // Collapses an expanded node (deselecting what it hides) or expands a collapsed one.
    void Toggle(CNode& node);
    // Where a row's expander and icon boxes lie.
    misc::FloatRect ExpanderBox(const misc::FloatRect& row) const;
    misc::FloatRect IconBox(const CNode& node, const misc::FloatRect& row) const;
    // The width of the vertical bar and the height of the horizontal one (0 without them).
    misc::FloatVector ScrollThickness() const;
    misc::FloatVector ScrollValues() const;
    float FontHeight() const;

    CNodePtr m_Root;
    const graphics::CFont* m_Font = nullptr;
    const graphics::CTexture* m_Expander = nullptr;
    float m_LevelOffset = 0;
    graphics::Color m_Colors[4];
    float m_DragLineLength = 0;
    bool m_Dragging = false;
    misc::FloatVector m_DragPosition{0, 0};
    CNode* m_DraggedNode = nullptr;
    CNode* m_DropTarget = nullptr;
    int m_DropPosition = DropBefore;
    CNode* m_Anchor = nullptr;
    std::shared_ptr<const EventHandler> m_Handler;
    boost::intrusive_ptr<CScrollWidget> m_HorizontalScroll;
    boost::intrusive_ptr<CScrollWidget> m_VerticalScroll;
    boost::intrusive_ptr<CImageWidget> m_Background;
    // The rows as last measured: how many are shown and the widest. Anything that may change them
    // (links, texts, icons, expanding, the font or the level offset) marks them for measuring again,
    // so adding node after node does not measure every row each time.
    int m_RowCount = 0;
    float m_ContentWidth = 0;
    Reach m_Reach{0, 0}; // the farthest of all rows, so drawing may skip rows far from the view
    bool m_RowsChanged = true;
};

typedef boost::intrusive_ptr<CTreeWidget> CTreeWidgetPtr;

} // namespace ko::gui

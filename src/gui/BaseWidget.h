// The root class of every widget and window: position, size, rotation, colour, flags and insets, the
// ordered list of child widgets, effects, the layout box, loading from XML, the per-frame Update and
// Draw, and the default routing of input to the children.
#pragma once

#include "core/math/Color.h"
#include "core/math/FloatMatrix.h"
#include "core/math/Poly4.h"
#include "core/math/Vector.h"
#include "core/memory/RefCountedObj.h"
#include "core/text/String.h"
#include "gui/Insets.h"

#include <boost/container/small_vector.hpp>
#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ko::core
{
class CSettingsGroup;
}
namespace ko::graphics
{
class CRenderer;
}

namespace ko::gui
{

class CWidget;
class CEffect;
typedef boost::intrusive_ptr<CWidget> CWidgetPtr;
typedef boost::intrusive_ptr<CEffect> CEffectPtr;

class CBaseWidget : public misc::CRefCountedObj
{
public:
    enum Flags
    {
        FlagHidden = 1,
        FlagDisabled = 2,
        FlagClipDraw = 4,
        FlagDead = 8,
        FlagDrawFloatRect = 16,
    };
    enum MouseButtons
    {
        LeftButton = 0,
        RightButton = 1,
        MiddleButton = 2,
    };
    enum Modifiers
    {
        ShiftPressed = 1,
        ControlPressed = 2,
        AltPressed = 4,
    };

    class CLayoutBox;
    typedef std::shared_ptr<CLayoutBox> LayoutBoxPtr;
    typedef std::vector<CWidgetPtr> WidgetList;
    typedef std::vector<CEffectPtr> EffectList;

    explicit CBaseWidget(const StringA88& id);
    ~CBaseWidget() override;
    CBaseWidget(const CBaseWidget&) = delete;
    CBaseWidget& operator=(const CBaseWidget&) = delete;

    // Offsets and sizes are held within a screen position's reach (core/math/HeldNumbers.h); NaN gives 0.
    virtual void SetOffset(float x, float y);
    virtual misc::FloatVector GetAbsPos(bool throughWindows) const = 0;
    virtual void SetSize(float width, float height);
    virtual misc::FloatVector GetPreferredSize() const;
    virtual void SetRotation(const misc::FloatMatrix& rotation);
    virtual void SetColor(const graphics::Color& color);
    virtual void SetChildFocused(CWidget* child);
    virtual void OnChildAction(const char* action, CWidget* sender);
    virtual void OnChildLayerChanged(CWidget* child);
    virtual void OnHiddenChanged(bool hidden);
    virtual void OnDisabledChanged(bool disabled);
    // Input: true when handled. broadcast is false for the hit-test pass (and keys delivered directly),
    // true for the broadcast pass. The defaults route to the children.
    virtual bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast);
    virtual bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast);
    virtual bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast);
    virtual bool OnMouseMove(const misc::IntVector& pos, int modifiers, bool broadcast);
    virtual bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast);
    virtual bool OnMouseUp(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast);
    virtual bool OnDoubleClick(const misc::IntVector& pos, int modifiers, bool broadcast);
    virtual bool OnMouseWheel(const misc::IntVector& pos, int steps, int modifiers, bool broadcast);
    virtual void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates);
    virtual void DoDraw(graphics::CRenderer* renderer);
    virtual void DoUpdate();

    // Geometry.
    const misc::FloatVector& GetOffset() const { return m_Offset; }
    const misc::FloatVector& GetSize() const { return m_Size; }
    const misc::FloatMatrix& GetRotation() const { return m_Rotation; }
    const graphics::Color& GetColor() const { return m_Color; }
    const FloatInsets& GetInsets() const { return m_Insets; }
    // Each inset held within a screen position's reach; NaN gives 0.
    void SetInsets(const FloatInsets& insets);
    // The outline in the parent's space: the rectangle rotated about the origin, then moved.
    misc::Poly4 GetPoly() const;
    // A point of the parent's space in this widget's space, rounded half away from zero.
    misc::IntVector AdaptPos(const misc::IntVector& point) const;
    // A point of this widget's space in the parent's space, rounded the same way.
    misc::IntVector AdaptPosToParent(const misc::IntVector& point) const;

    // Flags. OnHiddenChanged and OnDisabledChanged run before the new word is stored.
    int GetFlags() const { return m_Flags; }
    void SetFlags(int flags);
    void AddFlags(int bits) { SetFlags(m_Flags | bits); }
    void RemFlags(int bits) { SetFlags(m_Flags & ~bits); }

    StringA88 GetId() const { return StringA88(m_Id.c_str(), m_Id.length()); }

    // Changes whenever the children list of this widget or of any widget below it changes (which
    // children, or their order), so what is derived from the subtree can be kept until then.
    uint32_t GetSubtreeVersion() const { return m_SubtreeVersion; }

    // Widgets nest at most this deep: drawing, input and the searches recurse over the tree.
    static constexpr int MaxDepth = 256;

    // Children, sorted by layer (highest first; newer before older within a layer). A null or present
    // child, one that would make the tree a cycle (this widget or one of its ancestors) and one that
    // would nest widgets deeper than MaxDepth are refused. A child may sit in several parents' lists
    // (the parent link names the last); the depth counts every one of them.
    void AddWidget(const CWidgetPtr& child);
    // Marks a child dead; it leaves the list at this widget's next Update.
    bool RemoveWidget(CWidget* child);
    bool RemoveWidget(const CWidgetPtr& child) { return RemoveWidget(child.get()); }
    // Empties the list at once and drops the layout box.
    void RemoveAllWidgets();
    CWidgetPtr GetWidget(const StringA88& id, bool recursive = false) const;
    const WidgetList& GetWidgets() const { return m_Children; }
    void LayChildWidgetInFront(CWidget* a, CWidget* b);

    // Effects. AddEffect calls the effect's InitWidget.
    void AddEffect(const CEffectPtr& effect);
    void RemoveAllEffects();
    const EffectList& GetEffects() const { return m_Effects; }

    // Frame.
    void Update();
    void Draw(graphics::CRenderer* renderer);

    // Layout.
    const LayoutBoxPtr& GetLayoutBox() const { return m_LayoutBox; }
    void UpdateLayout();
    void UpdateLayoutOffsets();

    void AddToolTip(const std::u16string& text);

    // Tests only: "debug_render" is read again at the next DoDraw.
    static void ResetDebugRenderForTests();

protected:
    // One mouse event on its way through the tree.
    struct MouseEvent
    {
        enum Kind
        {
            Move,
            Down,
            Up,
            DoubleClick,
            Wheel
        };
        Kind kind;
        int bit; // the event's broadcast bit
        MouseButtons button;
        int steps;
        int modifiers;
    };
    struct KeyEvent
    {
        enum Kind
        {
            Char,
            KeyDown,
            KeyUp
        };
        Kind kind;
        int bit;
        int code; // character or key
        int modifiers;
        int keyData;
    };

    // The default routing over the children, bypassing this widget's own overrides.
    bool RouteMouse(const MouseEvent& event, const misc::IntVector& pos, bool broadcast);
    // One child's part of that routing, for widgets that choose the children to offer an event to. In
    // the hit-test pass the child takes the event (the caller has made the hit test); in the broadcast
    // pass it takes it, or its subscribing descendants do, when its subtree subscribes.
    static bool RouteMouseToChild(CWidget& child, const MouseEvent& event, const misc::IntVector& pos,
                                  bool broadcast);
    // The broadcast pass over the children of a widget that did not subscribe itself (its own
    // operation is bypassed): RouteMouse. A widget that knows which children subscribe may walk those.
    virtual bool RouteBroadcastThrough(const MouseEvent& event, const misc::IntVector& pos);
    // The outline DoDraw draws while "debug_render" is on, for widgets that draw their children
    // themselves.
    void DrawDebugOutline(graphics::CRenderer* renderer);
    // The widget whose children list holds this one; windows have none.
    virtual CBaseWidget* GetParentLink() const { return nullptr; }
    bool RouteKey(const KeyEvent& event);
    // Drops the children marked dead now, as the next Update would (for widgets that rebuild their
    // parts while loading).
    void PurgeDeadWidgets();

    // Fields in this order: what every frame's Update reads lies in the object's first cache line (a
    // tree of many widgets is walked from memory), then the matrix a label sets each frame.
private:
    // The count of widgets marked dead anywhere when the children were last looked through for dead
    // ones: while it stands, none of them can be.
    uint32_t m_DeadMarksSeen = 0;

protected:
    int m_Flags = 0;

private:
    bool m_ResortPending = false;
    WidgetList m_Children;
    EffectList m_Effects;

protected:
    misc::FloatMatrix m_Rotation;
    misc::FloatVector m_Offset;
    misc::FloatVector m_Size;
    graphics::Color m_Color;

private:
    friend class CLayoutBox;
    typedef boost::container::small_vector<CBaseWidget*, 1> HolderList;

    static bool DeliverMouse(CWidget& child, const MouseEvent& event, const misc::IntVector& pos,
                             bool broadcast);
    static bool DeliverKey(CWidget& child, const KeyEvent& event);
    bool IsInSubtreeOf(const CBaseWidget* root) const;
    // Update's walk down: out of line, so asking the native stack's door shapes no loop of Update's.
    [[gnu::noinline]] void UpdateChildren();
    void Resort();
    // Moves the subtree version on, here and in every widget above.
    void ChildrenChanged();
    // This widget left the children list of holder (one entry of it).
    void DropHolder(const CBaseWidget* holder);
    // Gives up the widget's box; a parent's box tree may still hold it, so it is remembered until the
    // parent removes it or this widget dies.
    void DropLayoutBox();

    CInternedString m_Id;
    FloatInsets m_Insets;
    LayoutBoxPtr m_LayoutBox;
    std::vector<std::weak_ptr<CLayoutBox>> m_FormerBoxes;
    uint32_t m_SubtreeVersion = 0;
    // The widgets whose children lists hold this one, whether or not the parent link still names them:
    // the walk up for the depth.
    HolderList m_Holders;
};

// Point-in-quad of the hit test: inside only when strictly on the inner side of every edge by the
// shared margin; points on an edge and every point of a quad without area are outside.
bool IsInsideQuad(const misc::Poly4& quad, const misc::IntVector& p);

// Buttons from scripts are numbers; one outside the three is no button at all (false).
bool ToMouseButton(int button, CBaseWidget::MouseButtons& out);

} // namespace ko::gui

// A widget inside a tree: its parent link, stacking layer, broadcast subscriptions, anchors and focus.
// Every widget but a window derives from it.
#pragma once

#include "gui/BaseWidget.h"

#include <cstdint>

namespace ko::gui
{

class CWidget : public CBaseWidget
{
public:
    enum Broadcast
    {
        BroadcastOnChar = 1,
        BroadcastOnKeyDown = 2,
        BroadcastOnKeyUp = 4,
        BroadcastOnMouseMove = 8,
        BroadcastOnMouseDrag = 16,
        BroadcastOnMouseDown = 32,
        BroadcastOnMouseUp = 64,
        BroadcastOnDoubleClick = 128,
        BroadcastOnMouseWheel = 256,
    };
    enum Anchors
    {
        AnchorLeft = 1,
        AnchorRight = 2,
        AnchorTop = 4,
        AnchorBottom = 8,
    };
    // Layers compare unsigned, so the always-on-top layer is above every other.
    static constexpr uint32_t LayerTop = 0;
    static constexpr uint32_t LayerAlwaysOnTop = 0xFFFFFFFFu;

    CWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CWidget() override;

    misc::FloatVector GetAbsPos(bool throughWindows) const override;
    void SetChildFocused(CWidget* child) override;
    void OnChildAction(const char* action, CWidget* sender) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    virtual void SetParent(CBaseWidget* parent) { m_Parent = parent; }
    virtual void ResetParent() { m_Parent = nullptr; }
    virtual void SetFocused(bool focused) { m_Focused = focused; }
    // Re-places the widget by its anchors after the parent's size changed from (oldWidth, oldHeight).
    virtual void OnParentResized(float oldWidth, float oldHeight);

    CBaseWidget* GetParentWidget() const { return m_Parent; }
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    // The parent lays this widget directly in front of other; nothing without a parent.
    void LayInFront(const CWidget& other);
    int GetBroadcastMask() const { return m_BroadcastMask; }
    // The own mask or-ed with every descendant's; kept until the subtree changes.
    int GetChildrenBroadcastMask() const;
    int GetAnchors() const { return m_Anchors; }
    void SetAnchors(int anchors) { m_Anchors = anchors; }
    bool IsFocused() const { return m_Focused; }

protected:
    CBaseWidget* GetParentLink() const override { return m_Parent; }

private:
    CBaseWidget* m_Parent = nullptr;
    uint32_t m_Layer;
    int m_BroadcastMask;
    int m_Anchors = AnchorLeft | AnchorTop;
    bool m_Focused = false;
    mutable int m_SubtreeMask = 0;
    mutable uint32_t m_SubtreeMaskVersion = 0;
    mutable bool m_SubtreeMaskKnown = false;
};

} // namespace ko::gui

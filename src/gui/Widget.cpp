#include "gui/Widget.h"

#include "core/settings/SettingsGroup.h"
#include "gui/SelfHold.h"

namespace ko::gui
{

using misc::FloatVector;

CWidget::CWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CBaseWidget(id), m_Layer(layer), m_BroadcastMask(broadcastMask)
{
}

CWidget::~CWidget() = default;

FloatVector CWidget::GetAbsPos(bool throughWindows) const
{
    if (!m_Parent) return m_Offset;
    return m_Parent->GetAbsPos(throughWindows) + m_Offset;
}

void CWidget::SetChildFocused(CWidget* child)
{
    if (m_Parent) m_Parent->SetChildFocused(child);
}

void CWidget::OnChildAction(const char* action, CWidget* sender)
{
    if (m_Parent) m_Parent->OnChildAction(action, sender);
}

void CWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    CBaseWidget::Load(element, templates);
    // Straight into the field: the parent sorts its children as they are added after loading.
    element.ReadUInt(StringA88("layer"), m_Layer);
}

void CWidget::SetLayer(uint32_t layer)
{
    m_Layer = layer;
    if (m_Parent) m_Parent->OnChildLayerChanged(this);
}

void CWidget::LayInFront(const CWidget& other)
{
    if (m_Parent) m_Parent->LayChildWidgetInFront(this, const_cast<CWidget*>(&other));
}

int CWidget::GetChildrenBroadcastMask() const
{
    // Masks are fixed at construction, so the subtree's changes the version counts are all that matter.
    if (m_SubtreeMaskKnown && m_SubtreeMaskVersion == GetSubtreeVersion()) return m_SubtreeMask;
    int mask = m_BroadcastMask;
    for (const CWidgetPtr& child : GetWidgets()) mask |= child->GetChildrenBroadcastMask();
    m_SubtreeMask = mask;
    m_SubtreeMaskVersion = GetSubtreeVersion();
    m_SubtreeMaskKnown = true;
    return mask;
}

namespace
{
// One axis of the anchor rule. A parent that had no extent on this axis gives nothing to scale from,
// so a widget anchored to neither side keeps its place instead of going to infinity.
void Reanchor(bool nearSide, bool farSide, float oldParent, float parent, float& pos, float& size)
{
    if (nearSide && farSide)
    {
        const float margin = oldParent - (pos + size);
        size = parent - margin - pos;
    }
    else if (farSide)
    {
        const float margin = oldParent - (pos + size);
        pos = parent - margin - size;
    }
    else if (!nearSide && oldParent != 0)
    {
        const float k = parent / oldParent;
        pos *= k;
        size *= k;
    }
}
} // namespace

void CWidget::OnParentResized(float oldWidth, float oldHeight)
{
    if (!m_Parent) return;
    const FloatVector parent = m_Parent->GetSize();
    FloatVector pos = m_Offset, size = m_Size;
    Reanchor(m_Anchors & AnchorLeft, m_Anchors & AnchorRight, oldWidth, parent.x, pos.x, size.x);
    Reanchor(m_Anchors & AnchorTop, m_Anchors & AnchorBottom, oldHeight, parent.y, pos.y, size.y);
    if (pos != m_Offset) SetOffset(pos.x, pos.y);
    if (size != m_Size) SetSize(size.x, size.y);
}

} // namespace ko::gui

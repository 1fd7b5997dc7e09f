/*
 * Builds and runs a tabbed container. Load reads a template and one "tab" child per panel,
 * creating a button tab and a content widget for each, laying the tabs out in an overlapping strip
 * and adding one background behind the contents. Earlier tabs sit on higher layers, the contents
 * on layer 2 and the background on layer 1, so every tab is drawn in front of both. A tab's
 * "pressed" action, received through OnChildAction, calls SelectPanel, which swaps visibility,
 * enabled state and layers between the old and the new panel and then reports to the parent.
 * ArrangePanels and RemovePanels are reached only from Load, which clears the earlier panels
 * before building new ones.
 */
#include "gui/widgets/TabWidget.h"

#include "core/math/HeldNumbers.h"
#include "core/memory/Snapshot.h"
#include "core/settings/SettingsGroup.h"
#include "core/settings/SettingsRange.h"
#include "core/text/String.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"

#include <algorithm>
#include <string>
#include <strings.h>

namespace ko::gui
{

using misc::FloatVector;

namespace
{
// Names the widget kind in warnings and clamped reads.
const char* const kKind = "tab_widget";
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// Contents sit on layer 2 and the background on layer 1, both under every tab, since tab layers
// start at 3 (see TabLayer).
const uint32_t kContentLayer = 2;
const uint32_t kBackgroundLayer = 1;
} // namespace

CTabWidget::CTabWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CTabWidget::~CTabWidget() = default;

// ---- panels ----------------------------------------------------------------------------------------

bool CTabWidget::IsBelowNone(const char* operation, int index) const
{
    // -1 is the valid "none" index, so only smaller values warn; indices past the end are left to
    // the callers, which treat them as no panel.
    if (index >= -1) return false;
    WarnWidget(kKind, GetId().c_str(), operation, "index %d is below -1; ignored", index);
    return true;
}

void CTabWidget::SelectPanel(int index)
{
    if (IsBelowNone("SelectPanel", index)) return;
    // Re-selecting the current panel would report "panel_selected" again, and an index past the
    // end selects nothing and leaves the current panel shown.
    if (index == m_Selected || (index >= 0 && size_t(index) >= m_Panels.size())) return;
    // The report reaches scripts, which may drop the widget.
    CSelfHold hold(this);
    // For index -1 this part is skipped, so selecting none only hides the current panel.
    if (index >= 0)
    {
        const Panel& chosen = m_Panels[size_t(index)];
        chosen.content->RemFlags(FlagHidden | FlagDisabled);
        chosen.tab->DisableButton(true);
        // The selected tab is disabled and lifted above its overlapping neighbours.
        chosen.tab->SetLayer(LayerAlwaysOnTop);
    }
    // The old tab gets back the layer Load gave it: with 4 panels, tab 1 returns to 4 + 2 - 1 = 5.
    if (m_Selected >= 0 && size_t(m_Selected) < m_Panels.size())
    {
        const Panel& left = m_Panels[size_t(m_Selected)];
        left.content->AddFlags(FlagHidden | FlagDisabled);
        left.tab->DisableButton(false);
        left.tab->SetLayer(TabLayer(size_t(m_Selected)));
    }
    // Set before reporting, so a handler reading GetSelectedPanel sees the new index.
    m_Selected = index;
    OnPanelSelected();
}

CWidget* CTabWidget::GetPanelContent(int index) const
{
    if (IsBelowNone("GetPanelContent", index)) return nullptr;
    return index >= 0 && size_t(index) < m_Panels.size() ? m_Panels[size_t(index)].content.get() : nullptr;
}

CWidget* CTabWidget::GetPanelContent(const StringA88& id) const
{
    const int index = FindPanel(id);
    return index >= 0 ? m_Panels[size_t(index)].content.get() : nullptr;
}

CButtonWidget* CTabWidget::GetPanelTab(int index) const
{
    if (IsBelowNone("GetPanelTab", index)) return nullptr;
    return index >= 0 && size_t(index) < m_Panels.size() ? m_Panels[size_t(index)].tab.get() : nullptr;
}

int CTabWidget::FindPanel(const StringA88& id) const
{
    for (size_t i = 0; i < m_Panels.size(); ++i)
        if (m_Panels[i].content->GetId() == id) return int(i);
    return -1;
}

void CTabWidget::OnPanelSelected()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("panel_selected", this);
}

void CTabWidget::OnChildAction(const char* action, CWidget* sender)
{
    CSelfHold hold(this);
    CWidget::OnChildAction(action, sender);
    // Only "pressed", in any letter case, selects; other actions and a null action end after the
    // base call.
    if (!action || strcasecmp(action, "pressed") != 0) return;
    // Looked up after the parent had its say: it may have loaded other panels.
    for (size_t i = 0; i < m_Panels.size(); ++i)
        if (m_Panels[i].tab.get() == sender)
        {
            SelectPanel(int(i));
            return;
        }
}

// ---- size ------------------------------------------------------------------------------------------

FloatVector CTabWidget::GetPreferredSize() const
{
    // ArrangePanels gives every content one common size, so the last panel stands for all, and the
    // last tab adds the strip's depth. Example: tab 80x20, content 300x200 and top alignment give
    // 300x220.
    if (m_Panels.empty()) return FloatVector(0, 0);
    const FloatVector& tab = m_Panels.back().tab->GetSize();
    const FloatVector& content = m_Panels.back().content->GetSize();
    return m_AlignmentLeft ? FloatVector(content.x + tab.x, content.y)
                           : FloatVector(content.x, content.y + tab.y);
}

void CTabWidget::ArrangePanels()
{
    if (m_Panels.empty()) return;
    const FloatVector& back = m_Background->GetSize();
    const CButtonWidget& lastTab = *m_Panels.back().tab;
    const FloatVector& tabOffset = lastTab.GetOffset();
    const FloatVector& tabSize = lastTab.GetSize();
    float w, h;
    // The content area starts from the background less the bottom offset and reaches at least past
    // the last tab plus the right offset. Example with top tabs: last tab at x 200, 80 wide, right
    // offset 10, background 400 wide give w = max(400, 290) = 400.
    if (m_AlignmentLeft)
    {
        w = back.x - m_TabOffsetBottom;
        h = std::max(back.y, tabOffset.y + tabSize.y + m_TabOffsetRight);
    }
    else
    {
        w = std::max(back.x, tabOffset.x + tabSize.x + m_TabOffsetRight);
        h = back.y - m_TabOffsetBottom;
    }
    // Laying a panel out may run a script that loads the tabs again.
    const auto panels = misc::SnapshotOf(m_Panels);
    // First pass: each content lays itself out and the largest width and height win.
    for (const Panel& panel : panels)
    {
        panel.content->UpdateLayout();
        w = std::max(w, panel.content->GetSize().x);
        h = std::max(h, panel.content->GetSize().y);
    }
    // Second pass: every content gets that common size, so all panels share one area.
    for (const Panel& panel : panels)
    {
        panel.content->SetSize(w, h);
        panel.content->UpdateLayoutOffsets();
    }
}

// ---- loading ---------------------------------------------------------------------------------------

void CTabWidget::RemovePanels()
{
    for (const Panel& panel : m_Panels)
    {
        RemoveWidget(panel.tab);
        RemoveWidget(panel.content);
    }
    RemoveWidget(m_Background);
    PurgeDeadWidgets();
    m_Panels.clear();
    m_Background.reset();
    // -1 lets Load's SelectPanel(0) go through, since selecting the current index does nothing.
    m_Selected = -1;
}

void CTabWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "tab_template");
    const core::CSettingsGroup& t = *held;
    FloatInsets tabInsets;
    ReadNamedInsets(t, "tab_insets", tabInsets);
    // The strip's geometry comes from the template, not the element; each offset is clamped to
    // plus or minus kMaxReach.
    for (auto [key, offset] :
         {std::pair{"tab_offset_left", &m_TabOffsetLeft}, std::pair{"tab_offset_right", &m_TabOffsetRight},
          std::pair{"tab_offset_bottom", &m_TabOffsetBottom}})
        core::ReadFloatInRange(t, StringA88(key), *offset, -core::kMaxReach, core::kMaxReach);
    float tabSpace = 0;
    core::ReadFloatInRange(t, StringA88("tab_space"), tabSpace, -core::kMaxReach, core::kMaxReach);
    t.ReadBool(StringA88("alignment_left"), m_AlignmentLeft);

    // Loading again replaces the panels rather than adding to them.
    RemovePanels();

    const StringA88 tabName("tab");
    const core::HeldGroupPtrT tabs = FindNamedChild(element, "tabs");
    // Tabs get descending layers starting at the count of "tab" children plus 2, so the first tab
    // stands in front of the second and the last lands on 3, above content layer 2; TabLayer
    // recomputes the same value from the panel count.
    uint32_t layer = tabs->EnumChildren(tabName) + 2;
    // A panel's Load may run a script that changes or frees the element's children.
    for (const core::SettingsGroupPtrT& child : misc::SnapshotOf(tabs->GetChildren()))
    {
        if (child->GetId() != tabName) continue;
        Panel panel;
        // The template doubles as the element every tab button loads from.
        panel.tab = new CButtonWidget();
        panel.tab->Load(t, templates);
        panel.tab->SetAnchors(AnchorLeft | AnchorTop);
        panel.tab->SetText(AnsiToWide(child->GetValue(StringA88("caption"))));
        const FloatVector preferred = panel.tab->GetPreferredSize();
        panel.tab->SetSize(preferred.x, preferred.y);
        // The first tab starts tab_offset_left along the strip; each later one starts where the
        // previous ends, pulled back by tab_space so they overlap. Example: first at x 10 and 80
        // wide, tab_space 6, second at 84.
        if (m_Panels.empty())
            panel.tab->SetOffset(m_AlignmentLeft ? 0 : m_TabOffsetLeft,
                                 m_AlignmentLeft ? m_TabOffsetLeft : 0);
        else
        {
            const CButtonWidget& previous = *m_Panels.back().tab;
            const FloatVector& at = previous.GetOffset();
            const FloatVector& size = previous.GetSize();
            if (m_AlignmentLeft)
                panel.tab->SetOffset(0, at.y + size.y - tabSpace);
            else
                panel.tab->SetOffset(at.x + size.x - tabSpace, 0);
        }

        panel.content = new CWidget(StringA88(), LayerTop, 0);
        panel.content->Load(*child, templates);
        panel.content->SetInsets(tabInsets);
        const FloatVector& tabSize = panel.tab->GetSize();
        // The content starts past its tab on the strip's axis; for left alignment this is
        // corrected below once the widest tab is known.
        panel.content->SetOffset(m_AlignmentLeft ? tabSize.x : 0, m_AlignmentLeft ? 0 : tabSize.y);
        panel.content->SetLayer(kContentLayer);

        panel.tab->SetLayer(layer--);
        m_Panels.push_back(panel);
    }

    // Left-aligned tabs all take the widest tab's width, and every content moves right of that
    // column.
    if (m_AlignmentLeft && !m_Panels.empty())
    {
        float widest = 0;
        for (const Panel& panel : m_Panels) widest = std::max(widest, panel.tab->GetSize().x);
        for (const Panel& panel : misc::SnapshotOf(m_Panels))
        {
            panel.tab->SetSize(widest, panel.tab->GetSize().y);
            panel.content->SetOffset(widest, 0);
        }
    }

    // Without panels there is nothing to show, and the element's common keys stay unread.
    if (m_Panels.empty()) return;

    StringA88 backName;
    t.ReadFixedString(StringA88("back_image"), backName);
    m_Background = new CImageWidget(backName, StringA88(), LayerTop, 0);
    // An empty name gives no warning; only a named image without a texture warns.
    if (!backName.empty() && !m_Background->GetImage().GetTexture())
        WarnOnce(t, "image", backName.c_str(), "names no texture");
    for (const Panel& panel : m_Panels)
    {
        panel.content->SetAnchors(kAllAnchors);
        AddWidget(panel.tab);
    }

    // The layout runs before the widget's own size is set, since GetPreferredSize reads the
    // contents' final sizes.
    ArrangePanels();
    const FloatVector preferred = GetPreferredSize();
    SetSize(preferred.x, preferred.y);
    // A script reached from the layout may have loaded the tabs again, without panels.
    if (m_Panels.empty()) return;

    m_Background->SetLayer(kBackgroundLayer);
    graphics::CImage& back = m_Background->GetImage();
    back.SetFlags(back.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    m_Background->SetAnchors(kAllAnchors);
    // The background starts m_TabOffsetBottom before the contents, tucking under the tab strip,
    // and fills the rest. Example with top tabs: contents at y 20, offset 2, height 220 give a
    // background at y 18, 202 high.
    const FloatVector& content = m_Panels.back().content->GetOffset();
    if (m_AlignmentLeft)
    {
        m_Background->SetOffset(content.x - m_TabOffsetBottom, 0);
        m_Background->SetSize(m_Size.x - content.x + m_TabOffsetBottom, m_Size.y);
    }
    else
    {
        m_Background->SetOffset(0, content.y - m_TabOffsetBottom);
        m_Background->SetSize(m_Size.x, m_Size.y - content.y + m_TabOffsetBottom);
    }
    AddWidget(m_Background);

    for (const Panel& panel : m_Panels)
    {
        // Every content starts hidden and disabled; SelectPanel reveals one.
        panel.content->AddFlags(FlagHidden | FlagDisabled);
        AddWidget(panel.content);
    }

    // The default 0 selects the first panel; a value past the panels leaves none selected, since
    // SelectPanel ignores it.
    const int selected = ReadIntClamped(element, "selected", 0, kKind, LoadingId(*this, element));
    if (selected < -1)
        WarnWidget(kKind, LoadingId(*this, element), "Load", "selected %d is below -1; ignored", selected);
    else
        SelectPanel(selected);

    // The element's common keys are read last, after the panels exist.
    CWidget::Load(element, templates);
}

} // namespace ko::gui

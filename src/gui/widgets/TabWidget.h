// Panels behind tabs: each panel is a tab button and a content widget, and one panel's content is shown
// and enabled at a time. The tabs run along the top edge (or down the left edge) and overlap; the
// selected tab stands in front of all others and is disabled. A tab press selects its panel and reports
// "panel_selected" to the parent.
#pragma once

#include "gui/Widget.h"

#include <vector>

namespace ko::gui
{

class CButtonWidget;
class CImageWidget;

class CTabWidget : public CWidget
{
public:
    // The factory's tab widget: no panels.
    CTabWidget() : CTabWidget(StringA88(), LayerTop, 0) {}
    CTabWidget(const StringA88& id, uint32_t layer, int broadcastMask);
    ~CTabWidget() override;

    misc::FloatVector GetPreferredSize() const override;
    // Passes the action on, then selects the panel of a pressed tab.
    void OnChildAction(const char* action, CWidget* sender) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // Tells the parent "panel_selected".
    virtual void OnPanelSelected();

    unsigned EnumPanels() const { return unsigned(m_Panels.size()); }
    // -1 selects none; an index past the panels, or the selected one, changes nothing; indices below -1
    // are refused with a warning.
    void SelectPanel(int index);
    int GetSelectedPanel() const { return m_Selected; }
    // Null for -1 and past the panels; indices below -1 are refused with a warning.
    CWidget* GetPanelContent(int index) const;
    // The first content with this id, null when none.
    CWidget* GetPanelContent(const StringA88& id) const;
    CButtonWidget* GetPanelTab(int index) const;
    // The index of the first panel whose content has this id, -1 when none.
    int FindPanel(const StringA88& id) const;

    // For inspection.
    CImageWidget* GetBackground() const { return m_Background.get(); }
    bool IsAlignmentLeft() const { return m_AlignmentLeft; }

private:
    struct Panel
    {
        boost::intrusive_ptr<CButtonWidget> tab;
        CWidgetPtr content;
    };

    // The layer of an unselected tab: earlier tabs stand in front of later ones.
    uint32_t TabLayer(size_t index) const { return uint32_t(m_Panels.size() + 2 - index); }
    // True, after a warning naming the operation, for an index below -1.
    bool IsBelowNone(const char* operation, int index) const;
    // Every content fits the largest of them and the tab strip.
    void ArrangePanels();
    // The parts of an earlier load leave the widget.
    void RemovePanels();

    boost::intrusive_ptr<CImageWidget> m_Background;
    std::vector<Panel> m_Panels;
    int m_Selected = -1;
    float m_TabOffsetLeft = 0;
    float m_TabOffsetRight = 0;
    float m_TabOffsetBottom = 0;
    bool m_AlignmentLeft = false;
};

typedef boost::intrusive_ptr<CTabWidget> CTabWidgetPtr;

} // namespace ko::gui

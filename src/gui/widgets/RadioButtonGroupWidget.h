// Mutually exclusive choices: check boxes built from the group's own element, laid out in columns. A
// press on an unchecked button checks it alone and tells the parent "change_checked"; the buttons' own
// actions stay inside the group.
#pragma once

#include "gui/Widget.h"
#include "gui/widgets/CheckboxWidget.h"

#include <string>
#include <vector>

namespace ko::graphics
{
class CFont;
}

namespace ko::gui
{

class CRadioButtonGroupWidget : public CWidget
{
public:
    CRadioButtonGroupWidget()
        : CRadioButtonGroupWidget(std::u16string(), std::u16string(), nullptr, StringA88(), LayerTop, 0)
    {
    }
    // The two texts and the font are not used; the buttons come from Load.
    CRadioButtonGroupWidget(const std::u16string&, const std::u16string&, const graphics::CFont*,
                            const StringA88& id, uint32_t layer, int broadcastMask);
    ~CRadioButtonGroupWidget() override;

    misc::FloatVector GetPreferredSize() const override;
    // The buttons' actions go nowhere.
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnMouseDown(const misc::IntVector& pos, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // The first checked button's index, -1 when none is.
    int GetChecked() const;
    // Checks button index alone and reports it; -1 or an index past the last button unchecks all and
    // reports nothing; an index below -1 is refused.
    void Check(int index);
    void UncheckAll();
    // Tells the parent "change_checked".
    void OnChangeChecked();

    const std::vector<CCheckboxWidgetPtr>& GetButtons() const { return m_Buttons; }
    unsigned GetColumnsCount() const { return m_ColumnsCount; }

private:
    void ArrangeButtons();

    std::vector<CCheckboxWidgetPtr> m_Buttons;
    unsigned m_ColumnsCount = 1;
};

} // namespace ko::gui

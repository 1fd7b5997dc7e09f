// The bench of the list and combo box tests: the form controls' bench with a log of actions by sender
// in front of its own, a probe beneath the widgets under test (it hears the presses they let through),
// and the pictures the templates below name; the sounds are the bench's "tick", "on" and "off".
//
// Geometry of the list template "plain": insets 4 / 4 / 5 / 5 (left, right, top, bottom), label insets
// top and bottom 5 on the font's pixel height 10, so a line is 20 high; a 100 x 40 background; a bar 16
// wide whose 12 x 12 arrows leave its outer columns at the ends empty. A list at (x, y) shows its line i
// on the rows y + 5 + 20 i to y + 24 + 20 i, and presses on those rows pick it.
#pragma once

#include "CheckboxTestSupport.h"

#include "gui/widgets/ComboBoxWidget.h"
#include "gui/widgets/ListWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <string>
#include <utility>
#include <vector>

namespace ko::test
{

const uint32_t kListBack = 0xFF203040u;
const uint32_t kSelectionBar = 0xFFC82828u;

inline const char* ListTemplates()
{
    return "<GUITemplates>"
           "<scroll_template id='bar' thumb_image='thumb' back_image='track' top_image='arrow'"
           " bottom_image='arrow'/>"
           "<list_template id='plain' font='blocks' background='listback' sound_on_select='tick'"
           " scroll_template='bar' color_text_normal='#255 200 200 200' color_text_selected='#255 255 255 0'"
           " color_text_over='#255 0 255 255' color_selection='#255 200 40 40'>"
           "<named_object name='insets'><insets left='4' right='4' top='5' bottom='5'/></named_object>"
           "<named_object name='label_insets'><insets left='2' right='2' top='5' bottom='5'/>"
           "</named_object></list_template>"
           "<list_template id='bare' font='blocks' background='listback' justification='left top'>"
           "<named_object name='insets'><insets left='4' right='4' top='5' bottom='5'/></named_object>"
           "<named_object name='label_insets'><insets top='5' bottom='5'/></named_object>"
           "</list_template>"
           "<button_template id='drop' image='dropstrip'/>"
           "<label_template id='shown' font='blocks'/>"
           "<combobox_template id='combo' button_template='drop' label_template='shown' list_template='plain'"
           " sound_on_open='on' sound_on_select='off' back_image='comboback'>"
           "<named_object name='label_insets'><insets left='3' top='2'/></named_object>"
           "</combobox_template>"
           "</GUITemplates>";
}

// The "strings" child of a list or combo box element, one line per text.
inline std::string Strings(const std::vector<std::string>& lines)
{
    std::string xml = "<named_object name='strings'><strings>";
    for (const std::string& line : lines) xml += "<string text='" + line + "'/>";
    return xml + "</strings></named_object>";
}

// Collects the actions that reach it, with their senders.
class ListActionLog : public ProbeWidget
{
public:
    ListActionLog() : ProbeWidget("log") {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        actions.emplace_back(action, sender);
        if (sender && std::string(action) == "line_selected")
        {
            if (auto* list = dynamic_cast<gui::CListWidget*>(sender))
                selected.push_back(list->GetSelectedLine());
        }
    }
    // Only the actions named action, by sender.
    std::vector<gui::CWidget*> Senders(const std::string& action) const
    {
        std::vector<gui::CWidget*> senders;
        for (const auto& [name, sender] : actions)
            if (name == action) senders.push_back(sender);
        return senders;
    }
    std::vector<std::pair<std::string, gui::CWidget*>> actions;
    // The list's selected line at each "line_selected" a list reported.
    std::vector<int> selected;
};

class ListBench : public FormControlTest
{
protected:
    void SetUp() override
    {
        FormControlTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("listback", 100, 40, kListBack);
        Texture("comboback", 90, 20, 0xFF304050u);
        Texture("track", 16, 20, 0xFF606060u);
        Texture("thumb", 64, 8, 0xFFC0C000u);
        Texture("arrow", 48, 12, 0xFF00A000u);
        Texture("dropstrip", 80, 20, 0xFF8080FFu);
        record = new ListActionLog();
        record->SetSize(1024, 768);
        log->AddWidget(record);
        under = new ProbeWidget("under");
        under->SetSize(1024, 768);
        record->AddWidget(under);
        Frame();
    }
    void TearDown() override
    {
        under.reset();
        record.reset();
        FormControlTest::TearDown();
    }

    // A widget of the element's type from the templates above, in front of the probe.
    template <class W> boost::intrusive_ptr<W> Make(const std::string& element)
    {
        const core::CSettingsGroup& e = Xml(element);
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(e.GetId());
        boost::intrusive_ptr<W> w(dynamic_cast<W*>(made.get()));
        EXPECT_TRUE(w) << element;
        if (!w) return w;
        w->Load(e, Xml(ListTemplates()));
        record->AddWidget(w);
        record->actions.clear();
        record->selected.clear();
        return w;
    }
    // A list of the template "plain" at (x, 100).
    gui::CListWidgetPtr List(const std::vector<std::string>& lines, const std::string& attributes = "",
                             int x = 100)
    {
        return Make<gui::CListWidget>("<list_widget id='list' list_template='plain' x='" + std::to_string(x) +
                                      "' y='100' " + attributes + ">" + Strings(lines) + "</list_widget>");
    }

    boost::intrusive_ptr<ListActionLog> record;
    boost::intrusive_ptr<ProbeWidget> under;
};

} // namespace ko::test

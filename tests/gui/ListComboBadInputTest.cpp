// Lists and combo boxes from broken definitions and out-of-range calls: no template, a template whose
// pictures, font and sounds do not exist, numbers out of range. Each loads what it can, survives being
// drawn and pressed, and says once what it mended, naming itself, the operation and the value.
#include "ListFixture.h"

#include "gui/widgets/LabelWidget.h"

#include <climits>

namespace ko::test
{
namespace
{
using gui::CComboBoxWidget;
using gui::CListWidget;

const char* const kBrokenTemplates =
    "<GUITemplates>"
    "<scroll_template id='lostbar' thumb_image='no1' back_image='no2' top_image='no3' bottom_image='no4'/>"
    "<list_template id='lost' font='nofont' background='nopic' sound_on_select='nosound'"
    " scroll_template='lostbar'/>"
    "<button_template id='lostbutton' image='nostrip' sound_on_press='nosound'/>"
    "<label_template id='lostlabel' font='nofont2'/>"
    "<combobox_template id='lost' button_template='lostbutton' label_template='lostlabel'"
    " list_template='lost' back_image='noback' sound_on_open='nosound' sound_on_select='nosound'/>"
    "</GUITemplates>";

class BadListInput : public ListBench
{
protected:
    // The list or combo box "w" at (300, 300) of the element's kind, with the element's attributes and
    // three lines, loaded with the templates given and drawn; pressed where its first line would be.
    gui::CWidgetPtr Build(const std::string& kind, const std::string& attributes,
                          const std::string& templates, bool press)
    {
        const std::string element = "<" + kind + " id='w' x='300' y='300' " + attributes + ">" +
                                    Strings({"alpha", "beta", "gamma"}) + "</" + kind + ">";
        const core::CSettingsGroup& e = Xml(element);
        gui::CWidgetPtr w = gui::WidgetFactory::Instance().Create(e.GetId());
        w->Load(e, Xml(templates));
        record->AddWidget(w);
        Frame();
        if (!press) return w;
        Click(310, 320);
        Frame();
        return w;
    }
    static CListWidget& ListOf(gui::CWidget& w)
    {
        auto* combo = dynamic_cast<CComboBoxWidget*>(&w);
        return combo ? *combo->GetList() : dynamic_cast<CListWidget&>(w);
    }
};

TEST_F(BadListInput, DefinitionsLoadWhatTheyCanAndSayWhatTheyMended)
{
    struct Case
    {
        const char* attributes;
        bool broken; // the templates naming what does not exist
        int listHeight;
        int selected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", false, 5, -1, {}},
        {"list_height='-4'", false, 5, -1, {}},
        {"list_height='1e30'",
         false,
         INT_MAX,
         -1,
         {"KIND \"w\" Load: list_height 1e30 is beyond the int range; 2147483647 is used"}},
        {"selected='99'", false, 5, -1, {}},
        {"selected='-3'", false, 5, -1, {"KIND \"w\" Load: selected -3 is below -1; ignored"}},
        {"selected='1e30'",
         false,
         5,
         -1,
         {"KIND \"w\" Load: selected 1e30 is beyond the int range; 2147483647 is used"}},
        {"list_template='lost' combobox_template='lost'",
         true,
         5,
         -1,
         {"font \"nofont\" names no font", "image \"nopic\" names no texture",
          "scroll bar images \"no1, no2, no3, no4\" name no texture"}},
    };
    for (const char* kind : {"list_widget", "combobox_widget"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(kind) + " " + c.attributes);
            gui::ResetGuiWarningsForTests();
            m_Log.clear();
            gui::CWidgetPtr w =
                Build(kind, c.attributes, c.broken ? kBrokenTemplates : ListTemplates(), true);
            CListWidget& list = ListOf(*w);
            EXPECT_EQ(list.GetListHeight(), c.listHeight);
            // Without a template (the list's or the combo box's) there is no font, so no line either.
            EXPECT_EQ(list.EnumLines(), 0u);
            EXPECT_EQ(list.GetSelectedLine(), c.selected);
            // The warnings name the kind of widget that mended the value.
            std::vector<std::string> expected;
            for (std::string warning : c.warnings)
            {
                if (warning.rfind("KIND", 0) == 0) warning.replace(0, 4, kind);
                expected.push_back(warning);
            }
            if (c.broken && std::string(kind) == "combobox_widget")
                expected.insert(expected.end(),
                                {"image \"nostrip\" names no texture", "font \"nofont2\" names no font",
                                 "image \"noback\" names no texture"});
            for (const std::string& warning : expected) EXPECT_EQ(CountLog(warning), 1) << warning;
            EXPECT_EQ(CountLog("[gui][2]"), int(expected.size()));
            EXPECT_EQ(CountLog("[gui][3]"), 0);
            w->AddFlags(gui::CBaseWidget::FlagDead);
            Frame();
        }
}

// With the templates that work, the same numbers on lists that hold their lines.
TEST_F(BadListInput, NumbersOutOfRangeOnAListWithLines)
{
    struct Case
    {
        const char* attributes;
        int selected;
        int listHeight;
        int warnings;
    } cases[] = {
        {"selected='99'", -1, 5, 0},   // past the lines: ignored, as any index past them
        {"selected='-3'", -1, 5, 1},   // mended: refused and logged
        {"selected='1e30'", -1, 5, 1}, // clamped, then past the lines
        {"selected='-1'", -1, 5, 0},   // no selection
        {"list_height='-4'", 0, 5, 0}, // below 1 means 5
        {"list_height='1e30'", 0, INT_MAX, 1},
    };
    for (const char* kind : {"list_widget", "combobox_widget"})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(kind) + " " + c.attributes);
            m_Log.clear();
            const std::string templates =
                std::string(kind) == "list_widget" ? "list_template='plain' " : "combobox_template='combo' ";
            gui::CWidgetPtr w = Build(kind, templates + c.attributes, ListTemplates(), false);
            CListWidget& list = ListOf(*w);
            EXPECT_EQ(list.EnumLines(), 3u);
            EXPECT_EQ(list.GetListHeight(), c.listHeight);
            EXPECT_EQ(list.GetSelectedLine(), c.selected);
            EXPECT_EQ(CountLog("[gui][2]"), c.warnings);
            // Pressed on its first line, it still works.
            Click(310, 320);
            Frame();
            if (std::string(kind) == "list_widget")
            {
                EXPECT_EQ(list.GetSelectedLine(), 0);
            }
            w->AddFlags(gui::CBaseWidget::FlagDead);
            Frame();
        }
}

// Calls from scripts with indices out of range change nothing; those below -1 are logged.
TEST_F(BadListInput, OutOfRangeCalls)
{
    gui::CListWidgetPtr list = List({"alpha", "beta", "gamma"}, "selected='1'");
    auto combo =
        Make<CComboBoxWidget>("<combobox_widget id='combo' combobox_template='combo' x='300' y='100'>" +
                              Strings({"alpha", "beta", "gamma"}) + "</combobox_widget>");
    m_Log.clear();
    record->actions.clear();
    list->SelectLine(-2, true);
    list->SelectLine(3, true);
    list->SelectLine(INT_MIN, false);
    list->RemoveLine(3);
    list->RemoveLine(UINT_MAX);
    list->SetLine(3, u"x");
    EXPECT_EQ(list->GetLine(3), u"");
    EXPECT_EQ(list->GetLineLabel(3), nullptr);
    list->SetListColors(99, graphics::Color(1, 2, 3, 4));
    list->SetScrollPosition(INT_MAX); // the bar is hidden: nothing
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_EQ(list->EnumLines(), 3u);
    EXPECT_EQ(CountLog("list_widget \"list\" SelectLine: index -2 is below -1; ignored"), 1);
    EXPECT_EQ(CountLog("list_widget \"list\" SelectLine: index -2147483648 is below -1; ignored"), 1);

    combo->ShowList(true);
    combo->SelectLine(-7, false); // refused, and the list closes showing the selected line
    combo->SelectLine(-7, true);
    combo->RemoveLine(5);
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetSelectedLine(), 0);
    EXPECT_EQ(combo->GetLabel()->GetText(), u"alpha");
    EXPECT_EQ(CountLog("combobox_widget \"combo\" SelectLine: index -7 is below -1; ignored"), 2);
    EXPECT_EQ(CountLog("[gui][2]"), 4);
    EXPECT_TRUE(record->Senders("line_selected").empty());
    Frame();
}

} // namespace
} // namespace ko::test

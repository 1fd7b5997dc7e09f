// The radio group: buttons from its own element laid out in columns, one checked at a time by presses
// and by Check, only "change_checked" reaching the parent, indexes out of range, and loading again.
#include "gui/CheckboxTestSupport.h"

#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/RadioButtonGroupWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CRadioButtonGroupWidget;
using misc::FloatVector;
using misc::IntVector;
typedef boost::intrusive_ptr<CRadioButtonGroupWidget> GroupPtr;

const char* const kTemplates =
    "<GUITemplates>"
    "<checkbox_template id='radio' box_image='box' check_image='mark' font='blocks'"
    " sound_on_check='tick' sound_on_check_true='on'/>"
    "</GUITemplates>";

// A group of count buttons, each captioned with eight letters (a button 100 x 20).
std::string Group(int count, const std::string& attributes = "")
{
    std::string xml = "<radio_group_widget id='g' checkbox_template='radio' " + attributes + "><buttons>";
    for (int i = 0; i < count; ++i) xml += "<b caption='abcdefg" + std::string(1, char('a' + i)) + "'/>";
    return xml + "</buttons></radio_group_widget>";
}

class RadioGroups : public FormControlTest
{
protected:
    GroupPtr Make(const std::string& element)
    {
        return FormControlTest::Make<CRadioButtonGroupWidget>(element, kTemplates, 100, 100);
    }
    std::vector<bool> Checked(const CRadioButtonGroupWidget& g) const
    {
        std::vector<bool> checked;
        for (const auto& b : g.GetButtons()) checked.push_back(b->IsChecked());
        return checked;
    }
};

// Five buttons in two columns: three rows, the second column 10 beyond the first.
TEST_F(RadioGroups, ButtonsInColumns)
{
    GroupPtr g = Make(Group(5, "columns_count='2' checked='true' color='#255 255 255 0'"));
    const FloatVector places[] = {{0, 0}, {0, 20}, {0, 40}, {110, 0}, {110, 20}};
    ASSERT_EQ(g->GetButtons().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const gui::CCheckboxWidget& b = *g->GetButtons()[i];
        EXPECT_EQ(b.GetOffset(), places[i]);
        EXPECT_EQ(b.GetSize(), FloatVector(100, 20));
        EXPECT_EQ(b.GetParentWidget(), g.get());
        EXPECT_EQ(b.GetCheckTime(), 5);
        // From the group's element: its template and its common keys.
        EXPECT_NE(b.GetBoxWidget()->GetImage().GetTexture(), nullptr);
        EXPECT_EQ(b.GetColor(), graphics::Color(255, 255, 0, 255));
    }
    EXPECT_EQ(g->GetSize(), FloatVector(210, 60));
    EXPECT_EQ(g->GetPreferredSize(), FloatVector(210, 60));
    // "checked" of the element checks nothing in a group.
    EXPECT_EQ(g->GetChecked(), -1);
    EXPECT_TRUE(log->actions.empty());
}

// Columns from "columns_count": missing or 0 is one column; a negative count is one column, said once
// naming the group; a count beyond an int is refused by the settings reader (which says so) and the
// default stays. Many columns give every button a column of its own.
TEST_F(RadioGroups, ColumnsCount)
{
    struct Case
    {
        const char* attributes;
        unsigned columns;
        FloatVector size;
        const char* warning;
    } cases[] = {
        {"", 1, {100, 100}, nullptr},
        {"columns_count='0'", 1, {100, 100}, nullptr},
        {"columns_count='1'", 1, {100, 100}, nullptr},
        {"columns_count='3'", 3, {320, 40}, nullptr},
        {"columns_count='2147483647'", 2147483647u, {540, 20}, nullptr},
        {"columns_count='-2'",
         1,
         {100, 100},
         "[gui][2]: radio_group_widget \"g\" Load: columns_count -2 is negative; 1 is used"},
        {"columns_count='99999999999'",
         1,
         {100, 100},
         "[core][2]: settings value columns_count=\"99999999999\" of radio_group_widget is not a number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        m_Log.clear();
        GroupPtr g = Make(Group(5, c.attributes));
        EXPECT_EQ(g->GetColumnsCount(), c.columns);
        EXPECT_EQ(g->GetSize(), c.size);
        EXPECT_EQ(CountLog("[gui][2]: radio_group_widget") + CountLog("[core]"), c.warning ? 1 : 0);
        if (c.warning)
        {
            EXPECT_EQ(CountLog(c.warning), 1);
        }
        g->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
}

// A press checks the button under it alone and reports only the group's action; a press on the
// checked button, or beside the buttons, is not taken.
TEST_F(RadioGroups, PressesCheckOneButton)
{
    GroupPtr g = Make(Group(5, "columns_count='2'"));
    Click(105, 145); // the third button
    Frame();
    EXPECT_EQ(g->GetChecked(), 2);
    EXPECT_EQ(log->actions, Events{"change_checked g"});
    Click(215, 105); // the fourth
    Frames(3);
    EXPECT_EQ(Checked(*g), (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(log->actions, (Events{"change_checked g", "change_checked g"}));

    EXPECT_FALSE(g->OnMouseDown(IntVector(115, 5), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(g->OnMouseDown(IntVector(150, 50), CBaseWidget::LeftButton, 0, false));
    Click(215, 105);
    Frame();
    EXPECT_EQ(log->actions.size(), 2u);
    EXPECT_EQ(g->GetChecked(), 3);
    // The buttons' own press handling is never used: no sounds, no toggling off.
    EXPECT_TRUE(SoundsPlayed().empty());
}

// Check by index: one report for a button; -1 and the count uncheck all silently; an index past the
// count does the same and says so; one below -1 is refused and said.
TEST_F(RadioGroups, CheckByIndex)
{
    GroupPtr g = Make(Group(3));
    g->Check(2);
    EXPECT_EQ(Checked(*g), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(g->GetChecked(), 2);
    EXPECT_EQ(log->actions, Events{"change_checked g"});

    struct Case
    {
        int index;
        int checkedBefore, checkedAfter;
        const char* warning;
    } cases[] = {
        {-1, 1, -1, nullptr},
        {3, 1, -1, nullptr},
        {4, 1, -1, "radio_group_widget \"g\" Check: index 4 is past the 3 buttons; all are unchecked"},
        {99, 0, -1, "radio_group_widget \"g\" Check: index 99 is past the 3 buttons"},
        {-2, 1, 1, "radio_group_widget \"g\" Check: index -2 is below -1; ignored"},
        {-2147483647 - 1, 2, 2, "radio_group_widget \"g\" Check: index -2147483648 is below -1; ignored"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        g->Check(c.checkedBefore);
        log->actions.clear();
        m_Log.clear();
        g->Check(c.index);
        EXPECT_EQ(g->GetChecked(), c.checkedAfter);
        EXPECT_TRUE(log->actions.empty());
        EXPECT_EQ(Warnings(), c.warning ? 1 : 0);
        if (c.warning)
        {
            EXPECT_EQ(CountLog(c.warning), 1);
        }
    }
}

// Loading again makes a new list; the buttons of the first load stay children as they were.
TEST_F(RadioGroups, LoadingAgainKeepsTheEarlierButtons)
{
    GroupPtr g = Make(Group(2));
    const gui::CCheckboxWidgetPtr first = g->GetButtons()[0];
    g->Load(Xml(Group(3)), Xml(kTemplates));
    EXPECT_EQ(g->GetButtons().size(), 3u);
    EXPECT_EQ(g->GetWidgets().size(), 5u);
    EXPECT_EQ(first->GetParentWidget(), g.get());
    g->Check(0);
    EXPECT_FALSE(first->IsChecked());
    Frame();
    EXPECT_EQ(g->GetWidgets().size(), 5u);
}

// Without a template or buttons the group is empty; a template naming nothing loads buttons without
// pictures.
TEST_F(RadioGroups, BrokenDefinitions)
{
    GroupPtr empty = Make("<radio_group_widget id='e'/>");
    EXPECT_TRUE(empty->GetButtons().empty());
    EXPECT_EQ(empty->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(empty->GetPreferredSize(), FloatVector(0, 0));
    empty->Check(0);
    empty->UncheckAll();
    EXPECT_FALSE(empty->OnMouseDown(IntVector(0, 0), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(empty->GetChecked(), -1);

    GroupPtr bare =
        Make("<radio_group_widget id='b' checkbox_template='absent'><buttons><x/><y caption='ab'/>"
             "</buttons></radio_group_widget>");
    ASSERT_EQ(bare->GetButtons().size(), 2u);
    EXPECT_EQ(bare->GetButtons()[0]->GetBoxWidget()->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(CountLog("checkbox_template \"absent\" names no template"), 1);
    bare->Check(1);
    EXPECT_EQ(bare->GetChecked(), 1);
    Frame();
}

TEST_F(RadioGroups, TheFactoryMakesAnEmptyGroup)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("radio_group_widget"));
    auto* g = dynamic_cast<CRadioButtonGroupWidget*>(made.get());
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->GetId().empty());
    EXPECT_EQ(g->GetLayer(), 0u);
    EXPECT_EQ(g->GetBroadcastMask(), 0);
    EXPECT_TRUE(g->GetButtons().empty());
    EXPECT_EQ(g->GetColumnsCount(), 1u);
    EXPECT_EQ(g->GetChecked(), -1);
    EXPECT_EQ(g->GetSize(), FloatVector(0, 0));
}

} // namespace
} // namespace ko::test

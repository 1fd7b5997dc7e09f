// The combo box through real mouse messages: opening by the label and the button, choosing a line,
// closing by a press outside, a press on the open list's bar taken once, silent and reported selection,
// loading (and loading again), and a combo box that was never loaded.
#include "ListFixture.h"

#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

namespace ko::test
{
namespace
{
using gui::CComboBoxWidget;
using gui::CComboBoxWidgetPtr;
using gui::CWidget;
using misc::FloatVector;
typedef std::vector<CWidget*> Senders;

// The combo box "combo" at (200, 100): a label 90 x 20 on a background as wide, the button 20 x 20 at
// its right; open, the list lies below them from y 120, 106 wide, its line i on the rows 125 + 20 i to
// 144 + 20 i.
class Combos : public ListBench
{
protected:
    CComboBoxWidgetPtr Combo(const std::vector<std::string>& lines, const std::string& attributes = "")
    {
        return Make<CComboBoxWidget>(
            "<combobox_widget id='combo' combobox_template='combo' x='200' y='100' " + attributes + ">" +
            Strings(lines) + "</combobox_widget>");
    }
    static std::u16string Text(const CComboBoxWidget& combo) { return combo.GetLabel()->GetText(); }
};

TEST_F(Combos, TheFactoryMakesAClosedComboBoxWithEmptyParts)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("combobox_widget"));
    auto* combo = dynamic_cast<CComboBoxWidget*>(made.get());
    ASSERT_TRUE(combo);
    EXPECT_TRUE(combo->GetId().empty());
    EXPECT_EQ(combo->GetLayer(), 0u);
    EXPECT_EQ(combo->GetBroadcastMask(), 32);
    EXPECT_TRUE(combo->GetSoundOnOpen().empty());
    EXPECT_TRUE(combo->GetSoundOnSelect().empty());
    // The list and the empty parts exist but are no children before a load.
    ASSERT_TRUE(combo->GetList());
    EXPECT_EQ(combo->GetList()->GetBroadcastMask(), 72);
    EXPECT_EQ(combo->GetList()->GetFont(), nullptr);
    EXPECT_TRUE(combo->GetLabel() && combo->GetButton() && combo->GetBackground());
    EXPECT_TRUE(combo->GetWidgets().empty());
    EXPECT_EQ(combo->GetSize(), FloatVector(0, 0));
}

TEST_F(Combos, LoadedFromTheTemplate)
{
    CComboBoxWidgetPtr combo = Combo({"alpha", "beta", "gamma"});
    EXPECT_EQ(combo->GetSize(), FloatVector(110, 20));
    EXPECT_EQ(combo->GetOffset(), FloatVector(200, 100));
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetLabel()->GetSize(), FloatVector(90, 20));
    EXPECT_EQ(combo->GetLabel()->GetInsets(), gui::FloatInsets(3, 0, 2, 0));
    EXPECT_EQ(combo->GetLabel()->GetColor(), graphics::Color(200, 200, 200, 255)); // the list's normal text
    EXPECT_EQ(combo->GetBackground()->GetSize(), FloatVector(90, 20));
    EXPECT_EQ(combo->GetBackground()->GetImage().GetFlags(), 3u);
    EXPECT_EQ(combo->GetButton()->GetOffset(), FloatVector(90, 0));
    EXPECT_EQ(combo->GetButton()->GetAnchors(), CWidget::AnchorRight | CWidget::AnchorTop);
    EXPECT_EQ(combo->GetList()->GetSize(), FloatVector(106, 110));
    EXPECT_EQ(combo->GetList()->GetBroadcastMask(), 72 | 256);
    // Children in front to back: list, button, label, background.
    const auto& parts = combo->GetWidgets();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].get(), combo->GetList());
    EXPECT_EQ(parts[1].get(), combo->GetButton());
    EXPECT_EQ(parts[2].get(), combo->GetLabel());
    EXPECT_EQ(parts[3].get(), combo->GetBackground());
    // No "selected": the first line shows.
    EXPECT_EQ(combo->GetSelectedLine(), 0);
    EXPECT_EQ(Text(*combo), u"alpha");
    EXPECT_EQ(Combo({"alpha", "beta"}, "selected='1' list_height='3'")->GetList()->GetSize(),
              FloatVector(106, 70));

    // Loading again replaces the four parts.
    gui::CListWidget* oldList = combo->GetList();
    gui::CButtonWidget* oldButton = combo->GetButton();
    combo->Load(Xml("<combobox_widget combobox_template='combo'/>"), Xml(ListTemplates()));
    EXPECT_EQ(combo->GetWidgets().size(), 4u);
    EXPECT_NE(combo->GetList(), oldList);
    EXPECT_NE(combo->GetButton(), oldButton);
    EXPECT_EQ(combo->EnumLines(), 0u);
    EXPECT_EQ(Text(*combo), u"");
    Frame();
}

// The label opens with its sound and "list_showed"; choosing a line closes, shows it and reports twice.
TEST_F(Combos, ChoosingALineThroughTheLabel)
{
    CComboBoxWidgetPtr combo = Combo({"alpha", "beta", "gamma"});
    Click(210, 110);
    Frame();
    EXPECT_TRUE(combo->IsListShown());
    EXPECT_EQ(combo->GetSize(), FloatVector(110, 130));
    EXPECT_EQ(combo->GetList()->GetOffset(), FloatVector(0, 20));
    EXPECT_EQ(record->Senders("list_showed"), Senders{combo.get()});
    EXPECT_EQ(SoundsPlayed(), Events{"on"});

    Click(230, 160); // the second line
    Frame();
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetSize(), FloatVector(110, 20));
    EXPECT_EQ(combo->GetSelectedLine(), 1);
    EXPECT_EQ(Text(*combo), u"beta");
    EXPECT_EQ(record->Senders("line_selected"), (Senders{combo->GetList(), combo.get()}));
    // The list's own sound, then the combo box's.
    EXPECT_EQ(SoundsPlayed(), (Events{"on", "tick", "off"}));

    // The label closes an open list without a sound.
    Click(210, 110);
    Click(210, 110);
    Frame();
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(SoundsPlayed(), (Events{"on", "tick", "off", "on"}));
    // The presses stayed with the combo box, the releases went on.
    EXPECT_EQ(under->events, (Events{"up 210,110", "up 230,160", "up 210,110", "up 210,110"}));
}

// The button opens and closes; a press anywhere outside the combo box closes it.
TEST_F(Combos, TheButtonAndPressesOutside)
{
    CComboBoxWidgetPtr combo = Combo({"alpha", "beta"});
    Click(300, 110);
    Frame();
    EXPECT_TRUE(combo->IsListShown());
    EXPECT_EQ(record->Senders("pressed"), Senders{combo->GetButton()});
    Click(300, 110);
    Frame();
    EXPECT_FALSE(combo->IsListShown());

    combo->ShowList(true);
    Click(600, 600);
    Frame();
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(combo->GetSize(), FloatVector(110, 20));
    // The press outside went on to what lies there.
    EXPECT_NE(std::find(under->events.begin(), under->events.end(), "down 600,600"), under->events.end());
    EXPECT_TRUE(record->Senders("line_selected").empty());
    EXPECT_EQ(combo->GetSelectedLine(), 0);
}

// Only the hit-test pass reaches the parts: a press on the open list's scroll track moves one page.
TEST_F(Combos, APressOnTheOpenListsTrackPagesOnce)
{
    CComboBoxWidgetPtr combo = Combo({"a", "b", "c", "d", "e", "f", "g", "h"}, "list_height='3'");
    combo->ShowList(true);
    gui::CScrollWidget* bar = combo->GetList()->GetScroll();
    ASSERT_FALSE(bar->GetFlags() & gui::CBaseWidget::FlagHidden);
    ASSERT_EQ(bar->GetPageSize(), 3.0f);
    ASSERT_EQ(bar->GetMaxValue(), 8.0f);
    record->actions.clear();
    Click(298, 170); // the track below the thumb
    Frame();
    EXPECT_EQ(bar->GetValue(), 3.0f);
    EXPECT_EQ(record->Senders("value_changed"), Senders{bar});
    EXPECT_TRUE(combo->IsListShown());
    EXPECT_EQ(combo->GetSelectedLine(), 0);
}

// Silent selection closes the list and copies the selected line; ClearLines empties the label and
// reports while the list keeps its index.
TEST_F(Combos, SelectingWithAndWithoutReports)
{
    CComboBoxWidgetPtr combo = Combo({"alpha", "beta", "gamma"}, "selected='1'");
    EXPECT_EQ(Text(*combo), u"beta");
    combo->ShowList(true);
    record->actions.clear();
    combo->SelectLine(2, false);
    EXPECT_FALSE(combo->IsListShown());
    EXPECT_EQ(Text(*combo), u"gamma");
    EXPECT_TRUE(record->Senders("line_selected").empty());
    combo->SelectLine(7, false); // no such line: the selection stays, and shows
    EXPECT_EQ(combo->GetSelectedLine(), 2);
    EXPECT_EQ(Text(*combo), u"gamma");

    combo->SelectLine(0, true);
    EXPECT_EQ(Text(*combo), u"alpha");
    EXPECT_EQ(record->Senders("line_selected"), (Senders{combo->GetList(), combo.get()}));

    record->actions.clear();
    combo->SetLine(0, u"omega"); // the label keeps what it shows
    EXPECT_EQ(Text(*combo), u"alpha");
    EXPECT_EQ(combo->FindLine(u"omega"), 0u);
    combo->ClearLines();
    EXPECT_EQ(Text(*combo), u"");
    EXPECT_EQ(combo->EnumLines(), 0u);
    EXPECT_EQ(combo->GetSelectedLine(), 0);
    EXPECT_EQ(record->Senders("line_selected"), Senders{combo.get()});
    Frame();
}

// Never loaded: sized, opened, filled, selected, pressed and cleared without a part of its own.
TEST_F(Combos, AComboBoxNeverLoadedSurvivesEveryOperation)
{
    CComboBoxWidgetPtr combo(new CComboBoxWidget(StringA88("raw"), 0, 0));
    combo->SetOffset(500, 500);
    record->AddWidget(combo);
    combo->SetSize(100, 30);
    EXPECT_EQ(combo->GetSize(), FloatVector(100, 0));
    combo->ShowList(true);
    combo->ShowList(false);
    combo->SetText(u"shown");
    combo->AddLine(u"alpha");
    EXPECT_EQ(combo->EnumLines(), 0u);
    EXPECT_EQ(combo->GetLine(0), u"");
    EXPECT_EQ(combo->FindLine(u"alpha"), ~0u);
    for (bool notify : {true, false})
        for (int index : {0, -1, 3, -4}) combo->SelectLine(index, notify);
    combo->SetLine(0, u"x");
    combo->RemoveLine(0);
    combo->ClearLines();
    EXPECT_EQ(combo->GetPreferredSize(), FloatVector(0, 0));
    Click(505, 500);
    Click(10, 10);
    Wheel(505, 500, 120);
    Frame();
    EXPECT_TRUE(combo->GetWidgets().empty());
    EXPECT_EQ(record->Senders("list_showed"), Senders{combo.get()});
    EXPECT_EQ(record->Senders("line_selected"), Senders(2, combo.get())); // SetText, ClearLines
    EXPECT_EQ(CountLog("combobox_widget \"raw\" SelectLine: index -4 is below -1; ignored"), 2);
}

} // namespace
} // namespace ko::test

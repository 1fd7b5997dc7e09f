// The list through real mouse messages: the height of a number of lines and when the bar shows,
// selection and removal, presses on lines, below them and in the bar's column, hover colours, the wheel,
// indices left stale by ClearLines and RemoveLine, loading (strings, justification, loading again) and
// the selection bar's pixels inside the insets.
#include "ListFixture.h"

#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

namespace ko::test
{
namespace
{
using graphics::Color;
using gui::CListWidget;
using gui::CListWidgetPtr;
using misc::FloatVector;

const Color kNormal(200, 200, 200, 255), kSelected(255, 255, 0, 255), kOver(0, 255, 255, 255);

class Lists : public ListBench
{
protected:
    // The middle of line i of a list at (100, 100), for presses and moves.
    static int LineY(int i) { return 115 + 20 * i; }
};

TEST_F(Lists, TheFactoryMakesAnEmptyListWithItsDefaults)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("list_widget"));
    auto* list = dynamic_cast<CListWidget*>(made.get());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->GetId().empty());
    EXPECT_EQ(list->GetLayer(), 0u);
    EXPECT_EQ(list->GetBroadcastMask(), 72);
    EXPECT_EQ(list->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(list->GetListHeight(), 5);
    EXPECT_EQ(list->GetSelectedLine(), -1);
    EXPECT_EQ(list->GetOverLine(), -1);
    EXPECT_EQ(list->GetScrollOffset(), 0.0f);
    EXPECT_EQ(list->GetScroll(), nullptr);
    EXPECT_EQ(list->GetFont(), nullptr);
    EXPECT_EQ(list->GetLineJustificationH(), gui::JustifyCenterH);
    EXPECT_EQ(list->GetLineJustificationV(), gui::JustifyCenterV);
    EXPECT_TRUE(list->GetSoundOnSelect().empty());
    // Colours never set are opaque white.
    EXPECT_EQ(list->GetListColor(CListWidget::ListColorSelection), Color(255, 255, 255, 255));
    // Only the background is a child: a box picture filling the list.
    ASSERT_EQ(list->GetWidgets().size(), 1u);
    EXPECT_EQ(list->GetWidgets()[0].get(), list->GetBackground());
    EXPECT_EQ(list->GetBackground()->GetImage().GetFlags(), 3u);
    EXPECT_EQ(list->GetBackground()->GetAnchors(), 15);
    // Without a font it holds nothing.
    list->AddLine(u"alpha");
    EXPECT_EQ(list->EnumLines(), 0u);
    EXPECT_EQ(list->CalcHeightToFitLines(3), 0.0f);
    EXPECT_EQ(list->GetScrollWidth(), 0.0f);
    EXPECT_EQ(list->GetScrollPosition(), 0);
}

// Three lines of 20 between insets of 5 need 70; a list exactly that high still shows its bar.
TEST_F(Lists, ABarShowsUnlessMoreLinesFitThanThereAre)
{
    struct Case
    {
        int lines;
        bool shown;
    } cases[] = {{3, true}, {2, false}, {4, true}, {1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        CListWidgetPtr list = List({}, "list_height='3'");
        EXPECT_EQ(list->CalcHeightToFitLines(3), 70.0f);
        EXPECT_EQ(list->GetSize(), FloatVector(100, 70));
        for (int i = 0; i < c.lines; ++i) list->AddLine(u"line");
        gui::CScrollWidget* bar = list->GetScroll();
        ASSERT_TRUE(bar);
        EXPECT_EQ(!(bar->GetFlags() & gui::CBaseWidget::FlagHidden), c.shown);
        EXPECT_EQ(!(bar->GetFlags() & gui::CBaseWidget::FlagDisabled), c.shown);
        // The height a number of lines needs does not depend on the bar.
        EXPECT_EQ(list->CalcHeightToFitLines(3), 70.0f);
        if (c.shown)
        {
            EXPECT_EQ(bar->GetMaxValue(), float(c.lines));
            EXPECT_EQ(bar->GetPageSize(), 3.0f);
            EXPECT_EQ(list->GetBackground()->GetSize(), FloatVector(84, 70));
            EXPECT_EQ(bar->GetOffset(), FloatVector(84, 0));
        }
        else
        {
            EXPECT_EQ(list->GetBackground()->GetSize(), FloatVector(100, 70));
        }
        list->AddFlags(gui::CBaseWidget::FlagDead);
    }
    Frame();
}

// Removing lines moves the selection with its line, or clears it with the line; each change reports.
TEST_F(Lists, TheSelectionFollowsRemovals)
{
    struct Case
    {
        int select;
        unsigned remove;
        int selected;
        std::vector<int> reported;
    } cases[] = {
        {2, 0, 1, {1}},                  // moved up, reported though the same text stays selected
        {1, 1, -1, {-1}},                // the selected line went
        {0, 2, 0, {}},                   // a line below it: nothing
        {-1, 0, -1, {}},  {2, 9, 2, {}}, // no such line
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.select) + " " + std::to_string(c.remove));
        CListWidgetPtr list = List({"alpha", "beta", "gamma"});
        list->SelectLine(c.select, false);
        list->RemoveLine(c.remove);
        EXPECT_EQ(list->GetSelectedLine(), c.selected);
        EXPECT_EQ(record->selected, c.reported);
        EXPECT_EQ(record->Senders("line_selected"),
                  std::vector<gui::CWidget*>(c.reported.size(), list.get()));
        list->AddFlags(gui::CBaseWidget::FlagDead);
    }

    // The last line selected and then every line removed from the top.
    CListWidgetPtr list = List({"alpha", "beta"}, "selected='1'");
    list->RemoveLine(0);
    list->RemoveLine(0);
    EXPECT_EQ(list->GetSelectedLine(), -1);
    EXPECT_EQ(record->selected, (std::vector<int>{0, -1}));
    EXPECT_EQ(list->GetLine(0), u"");
    Frame();
}

// A press on a line selects it with its sound; below the last line the list still takes the press;
// in the bar's column only what the bar takes is the list's.
TEST_F(Lists, PressesOnLinesBelowThemAndInTheBarsColumn)
{
    CListWidgetPtr list = List({"alpha", "beta", "gamma"});
    EXPECT_EQ(list->GetSelectedLine(), 0); // "selected" absent: the first line
    Click(150, LineY(2));
    Frame();
    EXPECT_EQ(list->GetSelectedLine(), 2);
    EXPECT_EQ(record->selected, (std::vector<int>{2}));
    EXPECT_EQ(SoundsPlayed(), Events{"tick"});
    under->events.clear();

    Click(150, LineY(4)); // below the last line
    Frame();
    EXPECT_EQ(list->GetSelectedLine(), 2);
    EXPECT_EQ(record->selected.size(), 1u);
    EXPECT_EQ(under->events, (Events{"up 150,195"})); // the press stayed with the list
    EXPECT_EQ(SoundsPlayed(), Events{"tick"});
    under->events.clear();

    // Six lines need the bar (x 84..100 of the list). Beside its top arrow nothing of the bar lies, and the
    // column is not the lines': the press goes on. On its track the bar takes it.
    CListWidgetPtr tall = List({"a", "b", "c", "d", "e", "f"}, "", 300);
    ASSERT_FALSE(tall->GetScroll()->GetFlags() & gui::CBaseWidget::FlagHidden);
    Click(385, 105);
    Frame();
    EXPECT_EQ(under->events, (Events{"down 385,105", "up 385,105"}));
    EXPECT_EQ(tall->GetSelectedLine(), 0);
    under->events.clear();
    Click(392, 190); // the track below the thumb
    Frame();
    EXPECT_EQ(tall->GetScroll()->GetValue(), 1.0f); // one page of 5, clamped at 6 - 5
    EXPECT_EQ(tall->GetScrollOffset(), 20.0f);
    for (const std::string& e : under->events) EXPECT_NE(e.rfind("down", 0), 0u) << e; // the bar took it
    EXPECT_EQ(tall->GetSelectedLine(), 0);
}

// A press or the pointer on the top, middle or bottom row of a line as the selection bar draws it (below
// the top inset) picks that line, not the one above.
TEST_F(Lists, PressesPickTheLineDrawnUnderThem)
{
    CListWidgetPtr list = List({"alpha", "beta", "gamma"});
    for (int line = 0; line < 3; ++line)
    {
        list->SelectLine(line, false);
        Frame();
        const misc::IntRect drawn = LitBox(kSelectionBar, 100, 100, 200, 210);
        ASSERT_EQ(drawn.height, 20) << line;
        for (const int y : {drawn.y, drawn.y + drawn.height / 2, drawn.y + drawn.height - 1})
        {
            SCOPED_TRACE(std::to_string(line) + " at " + std::to_string(y));
            const int other = line == 0 ? 2 : 0;
            list->SelectLine(other, false);
            Move(150, y);
            Frame();
            EXPECT_EQ(list->GetOverLine(), line);
            Click(150, y);
            Frame();
            EXPECT_EQ(list->GetSelectedLine(), line);
        }
    }
}

// The line under the pointer takes the hover colour, also over the selection; it goes when the pointer
// leaves the list.
TEST_F(Lists, TheHoveredLineTakesTheHoverColour)
{
    CListWidgetPtr list = List({"alpha", "beta", "gamma"}, "selected='1'");
    auto colour = [&list](unsigned i) { return list->GetLineLabel(i)->GetColor(); };
    EXPECT_EQ(colour(0), kNormal);
    EXPECT_EQ(colour(1), kSelected);
    Move(150, LineY(1));
    Frame();
    EXPECT_EQ(list->GetOverLine(), 1);
    EXPECT_EQ(colour(1), kOver);
    Move(150, LineY(2));
    Frame();
    EXPECT_EQ(colour(1), kSelected);
    EXPECT_EQ(colour(2), kOver);
    Move(600, 600);
    Frame();
    EXPECT_EQ(list->GetOverLine(), -1);
    EXPECT_EQ(colour(2), kNormal);
}

// A notch moves the lines by one (the bar's wheel step is 1 whatever its template says); a list without
// a bar leaves the wheel to others.
TEST_F(Lists, TheWheelScrollsByLines)
{
    CListWidgetPtr list = List({"a", "b", "c", "d", "e", "f", "g"});
    Wheel(150, LineY(1), -120);
    Frame();
    EXPECT_EQ(list->GetScroll()->GetValue(), 1.0f);
    EXPECT_EQ(list->GetScrollPosition(), 1);
    EXPECT_EQ(list->GetLineLabel(0)->GetOffset(), FloatVector(0, -15));
    Wheel(150, LineY(1), -360);
    Frame();
    EXPECT_EQ(list->GetScrollOffset(), 40.0f); // at the end: 7 lines, 5 shown
    Wheel(150, LineY(1), 120);
    Frame();
    EXPECT_EQ(list->GetScrollOffset(), 20.0f);
    // A press now picks the line under the pointer, not the one that was there before scrolling.
    Click(150, LineY(0));
    Frame();
    EXPECT_EQ(list->GetSelectedLine(), 1);

    CListWidgetPtr bare = Make<CListWidget>("<list_widget list_template='bare' x='400' y='100'/>");
    EXPECT_FALSE(bare->OnMouseWheel(misc::IntVector(10, 10), -1, 0, false));
}

// ClearLines keeps the selected index and RemoveLine used to leave the hovered index behind: neither may
// reach past the lines (the bar of a line that is gone, the colour of a line that is gone).
TEST_F(Lists, IndicesLeftBehindNameNoLine)
{
    CListWidgetPtr list = List({"alpha", "beta", "gamma"}, "selected='1'");
    Frame();
    EXPECT_EQ(Px(110, 137), kSelectionBar);
    list->ClearLines();
    Frame();
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_TRUE(record->Senders("line_selected").empty());
    EXPECT_EQ(Px(110, 137), kListBack);
    list->AddLine(u"one");
    Frame();
    EXPECT_EQ(Px(110, 137), kListBack); // still no line 1
    list->AddLine(u"two");
    Frame();
    EXPECT_EQ(Px(110, 137), kSelectionBar); // the kept index names a line again

    // The hovered line moves up with the lines above it taken away, and is cleared with its own line.
    CListWidgetPtr hovered = List({"alpha", "beta", "gamma"}, "selected='-1'", 300);
    Move(350, LineY(2));
    Frame();
    ASSERT_EQ(hovered->GetOverLine(), 2);
    hovered->RemoveLine(0);
    EXPECT_EQ(hovered->GetOverLine(), 1);
    EXPECT_EQ(hovered->GetLineLabel(1)->GetColor(), kOver);
    hovered->RemoveLine(1);
    EXPECT_EQ(hovered->GetOverLine(), -1);
    hovered->AddLine(u"delta");
    hovered->AddLine(u"echo");
    Move(350, LineY(1));
    Frame();
    hovered->RemoveLine(2);
    EXPECT_EQ(hovered->GetOverLine(), 1);
    hovered->ClearLines();
    EXPECT_EQ(hovered->GetOverLine(), -1);
    Frame();
}

TEST_F(Lists, LoadingStringsJustificationAndAgain)
{
    // "justification" reaches only the lines added after "strings".
    CListWidgetPtr list = Make<CListWidget>("<list_widget list_template='bare' x='100' y='100'>" +
                                            Strings({"alpha", "beta"}) + "</list_widget>");
    EXPECT_EQ(list->GetLineJustificationH(), gui::JustifyLeft);
    EXPECT_EQ(list->GetLineJustificationV(), gui::JustifyTop);
    list->AddLine(u"gamma");
    EXPECT_EQ(list->GetLineLabel(0)->GetTextFlags(), 0x240);
    EXPECT_EQ(list->GetLineLabel(2)->GetTextFlags(), 0x120);
    list->SetLineJustifications(gui::JustifyRight, gui::JustifyBottom);
    EXPECT_EQ(list->GetLineLabel(0)->GetTextFlags(), 0x480);
    // A list without a bar places a line added later like the others.
    EXPECT_EQ(list->GetLineLabel(2)->GetOffset(), FloatVector(0, 45));
    EXPECT_EQ(list->GetLineLabel(2)->GetSize(), FloatVector(100, 20));
    EXPECT_EQ(list->GetLineLabel(2)->GetInsets(), gui::FloatInsets(4, 4, 5, 5));

    // Loading again replaces the background and the bar rather than adding more.
    CListWidgetPtr again = List({"alpha"});
    gui::CImageWidget* oldBackground = again->GetBackground();
    const gui::CScrollWidgetPtr oldBar = again->GetScroll();
    again->Load(Xml("<list_widget list_template='plain' list_height='2'/>"), Xml(ListTemplates()));
    ASSERT_EQ(again->GetWidgets().size(), 2u);
    EXPECT_NE(again->GetBackground(), oldBackground);
    EXPECT_NE(again->GetScroll(), oldBar.get());
    EXPECT_EQ(oldBar->GetParentWidget(), nullptr);
    EXPECT_EQ(again->GetSize(), FloatVector(100, 50));
    EXPECT_EQ(again->EnumLines(), 1u);
    Frame();
}

// Lines that take no height (label insets eating the font's) all fit: no bar, and no NaN page.
TEST_F(Lists, LinesWithoutHeightFitWithoutABar)
{
    const std::string templates =
        "<GUITemplates><scroll_template id='bar' thumb_image='thumb' back_image='track' top_image='arrow'"
        " bottom_image='arrow'/><list_template id='flat' font='blocks' scroll_template='bar'>"
        "<named_object name='label_insets'><insets top='-5' bottom='-5'/></named_object></list_template>"
        "</GUITemplates>";
    CListWidgetPtr list(new CListWidget());
    list->Load(Xml("<list_widget list_template='flat' list_height='2'>" + Strings({"a", "b", "c"}) +
                   "</list_widget>"),
               Xml(templates));
    record->AddWidget(list);
    EXPECT_EQ(list->GetLineHeight(), 0.0f);
    EXPECT_TRUE(list->GetScroll()->GetFlags() & gui::CBaseWidget::FlagHidden);
    list->SetSize(100, 0);
    EXPECT_TRUE(list->GetScroll()->GetFlags() & gui::CBaseWidget::FlagHidden);
    EXPECT_EQ(list->GetScroll()->GetPageSize(), 1.0f);
    Frame();
}

// The bar fills the selected line moved right by the left inset, cut at the insets and, while the
// scroll bar shows, before the bar's column.
TEST_F(Lists, TheSelectionBarIsClippedAtTheInsets)
{
    // 95 high: lines start at 5, 25, .. 85; the clip ends at 90, so line 4 shows 5 rows.
    CListWidgetPtr list = List({"a", "b", "c", "d", "e", "f"}, "selected='4'");
    list->SetSize(100, 95);
    Frame();
    const int x0 = 100, y0 = 100;
    EXPECT_EQ(LitBox(kSelectionBar, x0, y0, x0 + 100, y0 + 95), misc::IntRect(x0 + 4, y0 + 85, 76, 5));
    // Left of the inset and past the clip the background shows.
    EXPECT_EQ(Px(x0 + 3, y0 + 87), kListBack);
    EXPECT_EQ(Px(x0 + 80, y0 + 87), kListBack);
    EXPECT_EQ(Px(x0 + 10, y0 + 90), kListBack);

    // Scrolled by a line, line 4 lies whole inside.
    list->SetScrollPosition(1);
    Frame();
    EXPECT_EQ(LitBox(kSelectionBar, x0, y0, x0 + 100, y0 + 95), misc::IntRect(x0 + 4, y0 + 65, 76, 20));
    list->AddFlags(gui::CBaseWidget::FlagHidden);

    // Four lines fit in 95 without the bar: the clip reaches the right inset.
    CListWidgetPtr fitting = List({"a", "b", "c", "d"}, "selected='3'");
    fitting->SetSize(100, 95);
    ASSERT_TRUE(fitting->GetScroll()->GetFlags() & gui::CBaseWidget::FlagHidden);
    Frame();
    EXPECT_EQ(LitBox(kSelectionBar, x0, y0, x0 + 100, y0 + 95), misc::IntRect(x0 + 4, y0 + 65, 92, 20));
}

} // namespace
} // namespace ko::test

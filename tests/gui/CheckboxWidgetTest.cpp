// The check box through real mouse messages: layout of its parts, hovering, presses with their sounds,
// the unspecified state, the mark's fade on the manual clock (and drawn half way), loading again, and
// broken definitions.
#include "gui/CheckboxTestSupport.h"

#include "gui/widgets/CheckboxWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <climits>

namespace ko::test
{
namespace
{
using graphics::testing::NearArgb;
using gui::CBaseWidget;
using gui::CCheckboxWidget;
using gui::CCheckboxWidgetPtr;
using misc::FloatVector;
typedef std::vector<std::string> Names;

const char* const kTemplates =
    "<GUITemplates>"
    "<checkbox_template id='left' box_image='box' check_image='mark' gray_box_image='grey_box'"
    " gray_check_image='grey_mark' font='blocks' text_loc='left' indent='4'/>"
    "<checkbox_template id='right' box_image='box' check_image='mark' gray_box_image='grey_box'"
    " gray_check_image='grey_mark' font='blocks' sound_on_check='tick' sound_on_check_true='on'"
    " sound_on_check_false='off'/>"
    "<checkbox_template id='fading' box_image='box' check_image='mark' check_time='200'/>"
    "<checkbox_template id='broken' box_image='no_box' check_image='no_mark' gray_box_image='no_grey'"
    " font='no_font' sound_on_check='no_sound' sound_on_check_true='no_on' text_loc='middle'/>"
    "<checkbox_template id='huge' box_image='box' check_image='mark' check_time='1e30'/>"
    "<checkbox_template id='negative' box_image='box' check_image='mark' check_time='-50'/>"
    "</GUITemplates>";

bool Hidden(const CBaseWidget* w)
{
    return w && (w->GetFlags() & CBaseWidget::FlagHidden);
}

class Checkboxes : public FormControlTest
{
protected:
    CCheckboxWidgetPtr Box(const std::string& element, float x = 100, float y = 100)
    {
        return Make<CCheckboxWidget>(element, kTemplates, x, y);
    }
    int MarkAlpha(const CCheckboxWidget& c) const { return c.GetCheckWidget()->GetColor().alpha; }
};

// The parts' places for both label sides: a 20 x 20 box, a 12 x 12 mark, a label six letters (60) wide.
TEST_F(Checkboxes, PartsArrangedBesideTheLabel)
{
    struct Case
    {
        const char* element;
        FloatVector label, box, mark, size;
    } cases[] = {
        {"<checkbox_widget checkbox_template='left' text='abcdef'/>", {0, 0}, {64, 0}, {68, 4}, {84, 20}},
        {"<checkbox_widget checkbox_template='right' text='abcdef'/>", {20, 0}, {0, 0}, {4, 4}, {80, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        CCheckboxWidgetPtr w = Box(c.element);
        EXPECT_EQ(w->GetLabel()->GetOffset(), c.label);
        EXPECT_EQ(w->GetLabel()->GetSize(), FloatVector(60, 20));
        EXPECT_EQ(w->GetBoxWidget()->GetOffset(), c.box);
        EXPECT_EQ(w->GetGreyBoxWidget()->GetOffset(), c.box);
        EXPECT_EQ(w->GetCheckWidget()->GetOffset(), c.mark);
        EXPECT_EQ(w->GetGreyCheckWidget()->GetOffset(), c.mark);
        EXPECT_EQ(w->GetSize(), c.size);
        // The indent is not part of the preferred size.
        EXPECT_EQ(w->GetPreferredSize(), FloatVector(80, 20));
        // Drawn label, box, mark, grey mark, grey box: the last drawn is the first child.
        const auto& children = w->GetWidgets();
        ASSERT_EQ(children.size(), 5u);
        EXPECT_EQ(children[0].get(), w->GetGreyBoxWidget());
        EXPECT_EQ(children[1].get(), w->GetGreyCheckWidget());
        EXPECT_EQ(children[2].get(), w->GetCheckWidget());
        EXPECT_EQ(children[3].get(), w->GetBoxWidget());
        EXPECT_EQ(children[4].get(), w->GetLabel());
    }
    // The side and the indent move the parts again; a third side is no side.
    CCheckboxWidgetPtr w = Box("<checkbox_widget checkbox_template='right' text='abcdef'/>");
    w->SetTextLocation(0);
    w->SetIndent(10);
    EXPECT_EQ(w->GetBoxWidget()->GetOffset(), FloatVector(70, 0));
    EXPECT_EQ(w->GetSize(), FloatVector(90, 20));
    w->SetTextLocation(2);
    EXPECT_EQ(w->GetTextLocation(), 0);
    w->SetText(u"ab");
    EXPECT_EQ(w->GetSize(), FloatVector(50, 20));
}

TEST_F(Checkboxes, HoverReportsOnceEachWay)
{
    Box("<checkbox_widget id='c' checkbox_template='right' text='abcdef'/>");
    Move(105, 105);
    Move(110, 108);
    Frame();
    EXPECT_EQ(log->actions, Events{"overed c"});
    Move(300, 300);
    Move(310, 300);
    Frame();
    EXPECT_EQ(log->actions, (Events{"overed c", "lost_over c"}));
}

// Any button with any modifier toggles; each press plays the common sound, then the one of the new state.
TEST_F(Checkboxes, PressesToggleWithTheirSounds)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget id='c' checkbox_template='right' text='abcdef'/>");
    Click(105, 105);
    Frame();
    EXPECT_TRUE(w->IsChecked());
    EXPECT_FALSE(Hidden(w->GetCheckWidget()));
    EXPECT_EQ(SoundsPlayed(), (Names{"tick", "on"}));
    SetKeyDown(platform::VK_SHIFT, true);
    Click(150, 105, 1); // on the label, right button, with Shift held
    Frame();
    SetKeyDown(platform::VK_SHIFT, false);
    EXPECT_FALSE(w->IsChecked());
    EXPECT_TRUE(Hidden(w->GetCheckWidget()));
    EXPECT_EQ(SoundsPlayed(), (Names{"tick", "on", "tick", "off"}));
    EXPECT_EQ(log->actions, (Events{"check_changed c", "check_changed c"}));
}

// A script retitles the label itself, as the demo's screens turn a string id into its words: by the
// next frame the widget covers the new words on either side of the box, and a press on them ticks it.
TEST_F(Checkboxes, ALabelRetitledByAScriptStillTicks)
{
    struct Case
    {
        const char* element;
        FloatVector box, size;
        int clickX; // on the new words or the moved box, beyond the widget as first loaded
    } cases[] = {
        {"<checkbox_widget id='c' checkbox_template='right' text='ab'/>", {0, 0}, {80, 20}, 175},
        {"<checkbox_widget id='c' checkbox_template='left' text='ab'/>", {64, 0}, {84, 20}, 170},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        log->actions.clear();
        CCheckboxWidgetPtr w = Box(c.element);
        ASSERT_LT(w->GetSize().x, float(c.clickX - 100));
        w->GetLabel()->SetText(u"abcdef");
        Frame();
        EXPECT_EQ(w->GetLabel()->GetSize(), FloatVector(60, 20));
        EXPECT_EQ(w->GetBoxWidget()->GetOffset(), c.box);
        EXPECT_EQ(w->GetSize(), c.size);
        Click(c.clickX, 110);
        Frame();
        EXPECT_TRUE(w->IsChecked());
        EXPECT_EQ(log->actions, Events{"check_changed c"});
        log->RemoveWidget(w.get());
        Frame();
    }
}
// Unspecified shows the grey parts only; a press leaves it for checked with one report.
TEST_F(Checkboxes, UnspecifiedGoesToChecked)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget id='c' checkbox_template='right'/>");
    w->SetUnspecifiedState();
    EXPECT_EQ(w->GetCheckState(), CCheckboxWidget::StateUnspecified);
    EXPECT_FALSE(w->IsChecked());
    EXPECT_TRUE(Hidden(w->GetBoxWidget()));
    EXPECT_TRUE(Hidden(w->GetCheckWidget()));
    EXPECT_FALSE(Hidden(w->GetGreyBoxWidget()));
    EXPECT_FALSE(Hidden(w->GetGreyCheckWidget()));
    EXPECT_TRUE(log->actions.empty());
    Click(105, 105);
    Frame();
    EXPECT_EQ(w->GetCheckState(), CCheckboxWidget::StateChecked);
    EXPECT_FALSE(Hidden(w->GetBoxWidget()));
    EXPECT_FALSE(Hidden(w->GetCheckWidget()));
    EXPECT_TRUE(Hidden(w->GetGreyBoxWidget()));
    EXPECT_TRUE(Hidden(w->GetGreyCheckWidget()));
    EXPECT_EQ(log->actions, Events{"check_changed c"});
}

TEST_F(Checkboxes, CheckReportsOnlyWhenAsked)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget id='c' checkbox_template='right' checked='true'/>");
    EXPECT_TRUE(w->IsChecked()); // loaded before it had a parent: nobody heard it
    EXPECT_TRUE(log->actions.empty());
    w->Check(false, false);
    EXPECT_FALSE(w->IsChecked());
    EXPECT_TRUE(log->actions.empty());
    w->Check(true, true);
    w->Check(true, true);
    EXPECT_EQ(log->actions, (Events{"check_changed c", "check_changed c"}));
}

// A subscriber to broadcast presses still toggles only on presses that hit it.
TEST_F(Checkboxes, BroadcastPressesNeverToggle)
{
    CCheckboxWidgetPtr w(new CCheckboxWidget(graphics::CImage(StringA88("box")),
                                             graphics::CImage(StringA88("mark")), nullptr, u"",
                                             StringA88("c"), 0, gui::CWidget::BroadcastOnMouseDown));
    w->SetOffset(100, 100);
    log->AddWidget(w);
    Click(500, 500);
    Frame();
    EXPECT_FALSE(w->IsChecked());
    Click(105, 105);
    Frame();
    EXPECT_TRUE(w->IsChecked());
    EXPECT_EQ(log->actions, Events{"check_changed c"});
}

// With a 200 ms fade the mark's alpha climbs with the clock and falls back when unchecked, and the
// mark is never hidden; while the widget is disabled the alpha stays.
TEST_F(Checkboxes, TheMarkFadesOverTheCheckTime)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget checkbox_template='fading'/>");
    EXPECT_EQ(w->GetCheckTime(), 200);
    Frame();
    EXPECT_EQ(MarkAlpha(*w), 0);
    Click(105, 105);
    Frame(100);
    Frame(0); // the widgets are updated before the clock moves
    EXPECT_NEAR(MarkAlpha(*w), 127, 2);
    EXPECT_FALSE(Hidden(w->GetCheckWidget()));
    Frame(150);
    Frame(0);
    EXPECT_EQ(MarkAlpha(*w), 255);
    Click(105, 105);
    Frame(50);
    Frame(0);
    EXPECT_NEAR(MarkAlpha(*w), 191, 2);
    EXPECT_FALSE(Hidden(w->GetCheckWidget()));
    w->AddFlags(CBaseWidget::FlagDisabled);
    Frame(100);
    Frame(0);
    EXPECT_NEAR(MarkAlpha(*w), 191, 2);
    w->RemFlags(CBaseWidget::FlagDisabled);
    Frames(20);
    EXPECT_EQ(MarkAlpha(*w), 0);
    EXPECT_FALSE(Hidden(w->GetCheckWidget()));

    // Leaving the unspecified state starts from the whole mark.
    w->SetUnspecifiedState();
    Frame();
    w->Check(false, false);
    Frame(0);
    EXPECT_EQ(MarkAlpha(*w), 255);
}

// Half way through the fade the white mark is drawn half over the blue box.
TEST_F(Checkboxes, TheMarkDrawnHalfWay)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget checkbox_template='fading'/>");
    Frame();
    w->Check(true, false);
    Frame(100);
    Frame(0);
    EXPECT_EQ(Px(102, 102), kBox);
    EXPECT_TRUE(NearArgb(Px(110, 110), 0xFF7F7FFFu, 3)) << std::hex << Px(110, 110);
    Frame(100);
    Frame(0);
    EXPECT_EQ(Px(110, 110), kMark);
}

// Made by the factory the mark has no fade: checked it shows at full alpha, unchecked it is hidden.
TEST_F(Checkboxes, AMadeCheckBoxShowsItsMark)
{
    CCheckboxWidgetPtr w(new CCheckboxWidget(graphics::CImage(StringA88("box")),
                                             graphics::CImage(StringA88("mark")), Font(), u"ab",
                                             StringA88("c"), 0, 0));
    EXPECT_EQ(w->GetSize(), FloatVector(40, 20));
    EXPECT_EQ(w->GetWidgets().size(), 3u);
    EXPECT_EQ(w->GetGreyBoxWidget(), nullptr);
    w->SetOffset(100, 100);
    log->AddWidget(w);
    Frame();
    EXPECT_TRUE(Hidden(w->GetCheckWidget()));
    EXPECT_EQ(Px(110, 110), kBox);
    w->Check(true, false);
    Frame();
    EXPECT_EQ(MarkAlpha(*w), 255);
    EXPECT_EQ(Px(110, 110), kMark);
    // Unspecified without grey parts hides the box and the mark and touches nothing else.
    w->SetUnspecifiedState();
    Frame();
    EXPECT_NE(Px(110, 110), kBox);
    EXPECT_NE(Px(110, 110), kMark);
}

// A second load replaces all five parts at once and keeps nothing of the first.
TEST_F(Checkboxes, LoadingAgainReplacesTheParts)
{
    CCheckboxWidgetPtr w = Box("<checkbox_widget checkbox_template='right' text='abc'/>");
    const boost::intrusive_ptr<gui::CImageWidget> oldBox = w->GetBoxWidget();
    w->Load(Xml("<checkbox_widget checkbox_template='left' text='abcdef'/>"), Xml(kTemplates));
    ASSERT_EQ(w->GetWidgets().size(), 5u);
    EXPECT_NE(w->GetBoxWidget(), oldBox.get());
    EXPECT_EQ(oldBox->GetParentWidget(), nullptr);
    EXPECT_EQ(w->GetSize(), FloatVector(84, 20));
    Frame();
    EXPECT_EQ(LitBox(kBox, 90, 90, 300, 130), misc::IntRect(164, 100, 20, 20));
}

// Broken definitions load what they can; each mended number is one warning naming the check box, the
// operation and the value, or, for a time of the templates, its place there (and its file, when read from
// one).
TEST_F(Checkboxes, BrokenDefinitions)
{
    struct Case
    {
        const char* element;
        int checkTime;
        std::vector<std::string> warnings;
    } cases[] = {
        {"<checkbox_widget id='plain' text='ab'/>", 0, {}},
        {"<checkbox_widget id='broken' checkbox_template='broken' text='ab'/>",
         0,
         {"image \"no_box\" names no texture", "image \"no_mark\" names no texture",
          "image \"no_grey\" names no texture", "font \"no_font\" names no font"}},
        {"<checkbox_widget id='huge' checkbox_template='huge'/>",
         1000000000,
         {"[core][2]: checkbox_template \"huge\" check_time=\"1e30\" is not within 0..1e+09; 1e+09 is used"}},
        {"<checkbox_widget id='negative' checkbox_template='negative'/>",
         0,
         {"[core][2]: checkbox_template \"negative\" check_time=\"-50\" is not within 0..1e+09; 0 is used"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        m_Log.clear();
        CCheckboxWidgetPtr w = Box(c.element, 0, 0);
        EXPECT_EQ(w->GetCheckTime(), c.checkTime);
        EXPECT_EQ(Warnings() + CountLog("[core][2]"), int(c.warnings.size()));
        for (const std::string& warning : c.warnings) EXPECT_EQ(CountLog(warning), 1) << warning;
        // Without pictures or a font the box has no size to be hit: pressed directly.
        EXPECT_TRUE(w->OnMouseDown(misc::IntVector(0, 0), CBaseWidget::LeftButton, 0, false));
        EXPECT_TRUE(w->IsChecked());
        EXPECT_TRUE(w->OnMouseDown(misc::IntVector(0, 0), CBaseWidget::LeftButton, 0, false));
        EXPECT_FALSE(w->IsChecked());
        EXPECT_EQ(w->GetTextLocation(), 1);
        w->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
    EXPECT_TRUE(SoundsPlayed().empty());

    // From a script: a time the field cannot hold is mended the same way, under its operation.
    CCheckboxWidgetPtr w = Box("<checkbox_widget id='s' checkbox_template='fading'/>");
    m_Log.clear();
    w->SetCheckTime(std::numeric_limits<float>::quiet_NaN());
    w->SetCheckTime(-1e20f);
    w->SetCheckTime(12.9f);
    EXPECT_EQ(w->GetCheckTime(), 12);
    EXPECT_EQ(CountLog("checkbox_widget \"s\" SetCheckTime: check time nan ms does not fit; 0 ms is used"),
              1);
    EXPECT_EQ(CountLog("checkbox_widget \"s\" SetCheckTime: check time -1e+20 ms is negative"), 1);
    EXPECT_EQ(Warnings(), 2);
}

TEST_F(Checkboxes, TheFactoryMakesAnEmptyUncheckedBox)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("checkbox_widget"));
    auto* w = dynamic_cast<CCheckboxWidget*>(made.get());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->GetId().empty());
    EXPECT_EQ(w->GetLayer(), 0u);
    EXPECT_EQ(w->GetBroadcastMask(), gui::CWidget::BroadcastOnMouseMove);
    EXPECT_EQ(w->GetCheckState(), CCheckboxWidget::StateUnchecked);
    EXPECT_EQ(w->GetTextLocation(), 1);
    EXPECT_EQ(w->GetIndent(), 0.0f);
    EXPECT_EQ(w->GetCheckTime(), 0);
    EXPECT_TRUE(w->GetSoundOnCheck().empty());
    EXPECT_EQ(w->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(0, 0));
    EXPECT_EQ(w->GetWidgets().size(), 3u);
    EXPECT_EQ(w->GetBoxWidget()->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(w->GetGreyBoxWidget(), nullptr);
    EXPECT_EQ(w->GetGreyCheckWidget(), nullptr);
    EXPECT_EQ(w->GetLabel()->GetFont(), nullptr);
}

} // namespace
} // namespace ko::test

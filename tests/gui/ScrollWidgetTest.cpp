// The scroll bar through real mouse messages: the value's range, a page by a click on the track, a step
// by the arrows, the thumb dragged (also beyond the bar), the wheel, its three sounds, loading from its
// template, a bar without pictures, and golden pixels of a vertical and a horizontal bar at a value.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ScrollWidget.h"

namespace ko::test
{
namespace
{
using gui::CButtonWidget;
using gui::CScrollWidget;
using gui::CScrollWidgetPtr;
using misc::FloatVector;
typedef std::vector<std::string> Names;

// Collects the values its scroll bars report; other actions (the thumb's "overed") pass by.
class ValueLog : public ProbeWidget
{
public:
    ValueLog() : ProbeWidget("log") {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        if (std::string(action) == "value_changed")
            values.push_back(static_cast<CScrollWidget*>(sender)->GetValue());
    }
    std::vector<float> values;
};

// A framed picture: a one-pixel border of one colour around a fill of another.
uint32_t Framed(int x, int y, int width, int height, uint32_t border, uint32_t fill)
{
    return x == 0 || y == 0 || x == width - 1 || y == height - 1 ? border : fill;
}

// Geometry of the vertical bar "v" at (100, 100): arrows 12 x 12 centred on a 16-wide bar, the track
// 16 x 100 from y 112, so with max value 100 a value v puts the thumb's top at y 112 + v.
const char* const kTemplates =
    "<GUITemplates>"
    "<scroll_template id='v' thumb_image='thumb' back_image='track' top_image='arrow' bottom_image='arrow'"
    " sound_on_drag_and_drop='grab' sound_on_button_press='step' sound_on_set_value='page'/>"
    "<scroll_template id='h' vertical='false' thumb_image='thumb' back_image='htrack' top_image='arrow'"
    " bottom_image='arrow'/>"
    "<scroll_template id='nothing'/>"
    "<scroll_template id='lost' thumb_image='no1' back_image='no2' top_image='no3' bottom_image='no4'/>"
    "</GUITemplates>";

class Scrolls : public LoggedWindowTest<ValueLog>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        DeclareSounds({"grab", "step", "page"});
        Texture("track", 16, 100,
                [](int x, int y) { return Framed(x, y, 16, 100, 0xFF204060u, 0xFF102030u); });
        Texture("htrack", 100, 16,
                [](int x, int y) { return Framed(x, y, 100, 16, 0xFF204060u, 0xFF102030u); });
        // Four frames of 16 x 16: normal, over, pressed, disabled. Normal and over alike: a button made by
        // its constructor shows its over frame until the pointer has passed over it.
        Texture("thumb", 64, 16,
                [](int x, int y)
                {
                    static const uint32_t fills[4] = {0xFFC0C000u, 0xFFC0C000u, 0xFFFFFF80u, 0xFF606060u};
                    return Framed(x % 16, y, 16, 16, 0xFFFFFFFFu, fills[x / 16]);
                });
        Texture("arrow", 48, 12, [](int x, int) { return x < 12 ? 0xFF00A000u : 0xFF00FF00u; });
        OpenWindow();
    }

    CScrollWidgetPtr Make(const std::string& element, float x = 100, float y = 100)
    {
        const core::CSettingsGroup& e = Xml(element);
        CScrollWidgetPtr bar(new CScrollWidget());
        bar->Load(e, Xml(kTemplates));
        bar->SetOffset(x, y);
        log->AddWidget(bar);
        log->values.clear();
        return bar;
    }
    CScrollWidgetPtr Vertical(const std::string& attributes = "max_value='100' page_size='10'")
    {
        return Make("<scroll_widget scroll_template='v' " + attributes + "/>");
    }
    float ThumbTop(const CScrollWidget& bar) const { return bar.GetThumb()->GetOffset().y; }
};

TEST_F(Scrolls, LoadedFromTheTemplate)
{
    CScrollWidgetPtr v =
        Vertical("max_value='100' page_size='10' value='30' mouse_wheel_k='3' button_value='5'");
    EXPECT_TRUE(v->IsVertical());
    EXPECT_EQ(v->GetSize(), FloatVector(16, 124));
    EXPECT_EQ(v->GetBroadcastMask(), 0x48);
    EXPECT_EQ(v->GetValue(), 30.0f);
    EXPECT_EQ(v->GetWheelStep(), 3.0f);
    EXPECT_EQ(v->GetButtonValue(), 5.0f);
    EXPECT_EQ(v->GetPreferredSize(), FloatVector(16, 124));
    // Parts: arrows centred at the ends, the track between them, the thumb a tenth of the track.
    EXPECT_EQ(v->GetDecrementButton()->GetOffset(), FloatVector(2, 0));
    EXPECT_EQ(v->GetTrack()->GetOffset(), FloatVector(0, 12));
    EXPECT_EQ(v->GetTrack()->GetSize(), FloatVector(16, 100));
    EXPECT_EQ(v->GetTrack()->GetImage().GetFlags(), 3u);
    EXPECT_EQ(v->GetIncrementButton()->GetOffset(), FloatVector(2, 112));
    EXPECT_EQ(v->GetThumb()->GetSize(), FloatVector(16, 10));
    EXPECT_EQ(ThumbTop(*v), 42.0f);
    // Increment topmost, then decrement, thumb, and the track lowest.
    const auto& parts = v->GetWidgets();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].get(), v->GetIncrementButton());
    EXPECT_EQ(parts[1].get(), v->GetDecrementButton());
    EXPECT_EQ(parts[2].get(), v->GetThumb());
    EXPECT_EQ(parts[3].get(), v->GetTrack());

    CScrollWidgetPtr h = Make("<scroll_widget scroll_template='h' max_value='4' page_size='2'/>", 300, 100);
    EXPECT_FALSE(h->IsVertical());
    EXPECT_EQ(h->GetSize(), FloatVector(124, 16));
    EXPECT_EQ(h->GetTrack()->GetOffset(), FloatVector(12, 0));
    EXPECT_EQ(h->GetIncrementButton()->GetOffset(), FloatVector(112, 2));
    EXPECT_EQ(h->GetThumb()->GetSize(), FloatVector(50, 16));
    // Absent keys: max value and page size 1, steps 1.
    CScrollWidgetPtr bare = Make("<scroll_widget scroll_template='v'/>");
    EXPECT_EQ(bare->GetMaxValue(), 1.0f);
    EXPECT_EQ(bare->GetPageSize(), 1.0f);
    EXPECT_EQ(bare->GetWheelStep(), 1.0f);
    EXPECT_EQ(bare->GetButtonValue(), 1.0f);

    // Loading again replaces the four parts at once, and the bar keeps its width.
    CButtonWidget* oldThumb = v->GetThumb();
    v->Load(Xml("<scroll_widget scroll_template='v' max_value='10' page_size='5'/>"), Xml(kTemplates));
    EXPECT_EQ(v->GetWidgets().size(), 4u);
    EXPECT_NE(v->GetThumb(), oldThumb);
    EXPECT_EQ(v->GetThumb()->GetSize(), FloatVector(16, 50));
    Frame();
}

// The value stays in [0, max - page]; every SetValue tells the parent, a new maximum scales silently.
TEST_F(Scrolls, ValueRangeAndNotifications)
{
    CScrollWidgetPtr bar = Vertical();
    bar->SetValue(95);
    EXPECT_EQ(bar->GetValue(), 90.0f);
    bar->SetValue(-3);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    bar->SetValue(0); // unchanged, still told
    EXPECT_EQ(log->values, (std::vector<float>{90, 0, 0}));
    EXPECT_EQ(ThumbTop(*bar), 12.0f);

    bar->SetValue(45);
    log->values.clear();
    bar->SetMaxValue(200);
    EXPECT_EQ(bar->GetValue(), 90.0f);
    EXPECT_EQ(bar->GetThumb()->GetSize().y, 5.0f); // ceil(10 / 200 x 100)
    EXPECT_EQ(ThumbTop(*bar), 12.0f + 45.0f);
    EXPECT_TRUE(log->values.empty());

    bar->SetMaxValue(0.5f);
    EXPECT_EQ(bar->GetMaxValue(), 1.0f);
    EXPECT_EQ(bar->GetPageSize(), 1.0f); // the page shrank with the maximum
    bar->SetMaxValue(100);
    bar->SetPageSize(500);
    EXPECT_EQ(bar->GetPageSize(), 100.0f);
    EXPECT_EQ(bar->GetThumb()->GetSize().y, bar->GetTrack()->GetSize().y);
    bar->SetPageSize(0.2f);
    EXPECT_EQ(bar->GetPageSize(), 1.0f);
}

// A click on the track moves one page towards it; a press beside the track is not the bar's.
TEST_F(Scrolls, TrackClicksMoveAPage)
{
    // Beneath the bar, to see what the bar lets through.
    boost::intrusive_ptr<ProbeWidget> under(new ProbeWidget("under"));
    under->SetOffset(100, 100);
    under->SetSize(16, 124);
    log->AddWidget(under);
    CScrollWidgetPtr bar = Vertical("max_value='100' page_size='10' value='15'");
    struct Case
    {
        int y;
        float value;
    } cases[] = {
        {200, 25},           // below the thumb (127..137)
        {115, 15},           // above it (137..147)
        {114, 5},  {113, 0}, // clamped at the start, still told
        {211, 10},
    };
    std::vector<float> told;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        Click(108, c.y);
        Frame();
        EXPECT_EQ(bar->GetValue(), c.value);
        told.push_back(c.value);
    }
    EXPECT_EQ(log->values, told);
    EXPECT_EQ(SoundsPlayed(), Names(std::size(cases), "page"));
    // Only the releases of the track clicks go on (the bar takes the press, not the release), but for
    // the one that lands on the thumb just moved under it.
    EXPECT_EQ(under->events, (Names{"up 8,100", "up 8,15", "up 8,14", "up 8,111"}));
    under->events.clear();

    // Beside the arrow (the bar's x 0..2 of the top row) the bar holds nothing: the press goes on to the
    // widget beneath.
    Click(101, 105);
    Frame();
    EXPECT_EQ(bar->GetValue(), 10.0f);
    EXPECT_EQ(under->events, (Names{"down 1,5", "up 1,5"}));
    EXPECT_EQ(SoundsPlayed().size(), std::size(cases));
}

// An arrow steps by the button value when released on it; released away it springs back and changes
// nothing.
TEST_F(Scrolls, ArrowsStepWhenReleasedOnThem)
{
    CScrollWidgetPtr bar = Vertical("max_value='100' page_size='10' value='50' button_value='5'");
    Click(108, 105); // decrement
    Frame();
    EXPECT_EQ(bar->GetValue(), 45.0f);
    Click(108, 218); // increment
    Click(108, 218);
    Frame();
    EXPECT_EQ(bar->GetValue(), 55.0f);
    EXPECT_EQ(log->values, (std::vector<float>{45, 50, 55}));
    EXPECT_EQ(SoundsPlayed(), (Names{"step", "step", "step"}));

    Press(108, 105);
    Move(300, 300, platform::MK_LBUTTON);
    Release(300, 300);
    Frame();
    EXPECT_EQ(bar->GetValue(), 55.0f);
    EXPECT_EQ(bar->GetDecrementButton()->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(log->values.size(), 3u);
    EXPECT_EQ(SoundsPlayed().size(), 3u);
}

// The thumb follows the pointer from where it was taken, also when the pointer leaves the bar, and
// stops at the ends; taking is heard, letting go only on the thumb.
TEST_F(Scrolls, ThumbDragContinuesOutsideTheBar)
{
    struct Case
    {
        int releaseX, releaseY;
        size_t sounds; // taking, and letting go where a child takes the release
    } cases[] = {
        {108, 140, 2}, // on the thumb
        {400, 140, 1}, // off the bar's side
        {108, 700, 1}, // past its end
    };
    size_t sounds = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.releaseX * 1000 + c.releaseY);
        CScrollWidgetPtr bar = Vertical();
        Press(108, 115); // taken 3 pixels below its top
        Frame();
        EXPECT_EQ(bar->GetThumb()->GetButtonState(), CButtonWidget::StatePressed);
        Move(108, 160, platform::MK_LBUTTON);
        Frame();
        EXPECT_EQ(bar->GetValue(), 45.0f); // (160 - 3 - 112) x 90 / 90
        Move(500, 175, platform::MK_LBUTTON);
        Frame();
        EXPECT_EQ(bar->GetValue(), 60.0f);
        EXPECT_EQ(ThumbTop(*bar), 72.0f);
        EXPECT_EQ(log->values.back(), 60.0f);
        Move(500, 20, platform::MK_LBUTTON);
        Frame();
        EXPECT_EQ(bar->GetValue(), 0.0f);
        Move(c.releaseX, c.releaseY, platform::MK_LBUTTON);
        Release(c.releaseX, c.releaseY);
        Frame();
        EXPECT_NE(bar->GetThumb()->GetButtonState(), CButtonWidget::StatePressed);
        sounds += c.sounds;
        EXPECT_EQ(SoundsPlayed(), Names(sounds, "grab"));
        // Let go, the thumb no longer follows.
        const float released = bar->GetValue();
        Move(108, 190);
        Frame();
        EXPECT_EQ(bar->GetValue(), released);
        bar->AddFlags(gui::CBaseWidget::FlagDead);
        Frame();
    }
}

// A thumb as long as its track has nowhere to go.
TEST_F(Scrolls, FullLengthThumbDoesNotDrag)
{
    CScrollWidgetPtr bar = Vertical("max_value='100' page_size='100'");
    EXPECT_EQ(bar->GetThumb()->GetSize().y, 100.0f);
    Press(108, 150);
    Move(108, 190, platform::MK_LBUTTON);
    Move(400, 300, platform::MK_LBUTTON);
    Release(400, 300);
    Frame();
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_TRUE(log->values.empty());
}

// A notch towards the user (delta -120) scrolls forward by the wheel step, over any part of the bar.
TEST_F(Scrolls, WheelStepsByTheWheelStep)
{
    CScrollWidgetPtr bar = Vertical("max_value='100' page_size='10' value='10' mouse_wheel_k='3'");
    struct Case
    {
        int x, y, delta;
        float value;
    } cases[] = {
        {108, 200, -120, 13}, // track
        {108, 125, -240, 19}, // thumb
        {108, 105, 120, 16},  // arrow
        {108, 200, 100, 16},  // less than a notch
        {108, 200, 1200, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delta);
        Wheel(c.x, c.y, c.delta);
        Frame();
        EXPECT_EQ(bar->GetValue(), c.value);
    }
    // Away from the bar the wheel is not its business.
    Wheel(500, 500, -120);
    Frame();
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_TRUE(SoundsPlayed().empty());
}

// A vertical bar keeps its width, a horizontal one its height, when the parent's resize asks for more.
TEST_F(Scrolls, BarKeepsItsThickness)
{
    boost::intrusive_ptr<ProbeWidget> box(new ProbeWidget("box"));
    box->SetSize(124, 124);
    log->AddWidget(box);
    const core::CSettingsGroup& templates = Xml(kTemplates);
    CScrollWidgetPtr v(new CScrollWidget());
    v->Load(Xml("<scroll_widget scroll_template='v' max_value='100' page_size='50'/>"), templates);
    CScrollWidgetPtr h(new CScrollWidget());
    h->Load(Xml("<scroll_widget scroll_template='h' max_value='100' page_size='50'/>"), templates);
    for (const CScrollWidgetPtr& bar : {v, h})
    {
        bar->SetAnchors(15);
        box->AddWidget(bar);
    }
    box->SetSize(224, 224);
    EXPECT_EQ(v->GetSize(), FloatVector(16, 224));
    EXPECT_EQ(v->GetTrack()->GetSize(), FloatVector(16, 200));
    EXPECT_EQ(v->GetIncrementButton()->GetOffset().y, 212.0f);
    EXPECT_EQ(v->GetThumb()->GetSize().y, 100.0f);
    EXPECT_EQ(h->GetSize(), FloatVector(224, 16));
    EXPECT_EQ(h->GetIncrementButton()->GetOffset().x, 212.0f);
    EXPECT_EQ(h->GetThumb()->GetSize().x, 100.0f);
    v->SetSize(40, 50);
    EXPECT_EQ(v->GetSize(), FloatVector(16, 50));
}

// A bar whose template is missing, has no pictures, or names pictures that do not exist: the defaults,
// at most one log line, and clicks, drags and the wheel on it do nothing harmful.
TEST_F(Scrolls, BarWithoutPicturesTakesDefaults)
{
    for (const char* name : {"absent", "nothing", "lost"})
    {
        SCOPED_TRACE(name);
        m_Log.clear();
        gui::ResetGuiWarningsForTests();
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("scroll_widget"));
        ASSERT_TRUE(made);
        made->Load(Xml(std::string("<scroll_widget scroll_template='") + name +
                       "' x='100' y='100' max_value='50' page_size='5' value='7'/>"),
                   Xml(kTemplates));
        log->AddWidget(made);
        auto* bar = dynamic_cast<CScrollWidget*>(made.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_LE(CountLog("]["), 1);
        EXPECT_EQ(bar->GetSize(), FloatVector(0, 0));
        EXPECT_EQ(bar->GetValue(), 7.0f);
        EXPECT_EQ(bar->GetWidgets().size(), 4u);
        bar->SetValue(100);
        EXPECT_EQ(bar->GetValue(), 45.0f);
        // Straight to the bar, as a list or a field forwards the wheel and the mouse.
        const misc::IntVector at(0, 0);
        EXPECT_FALSE(bar->OnMouseDown(at, gui::CBaseWidget::LeftButton, 0, false));
        EXPECT_FALSE(bar->OnMouseMove(at, 0, true));
        EXPECT_FALSE(bar->OnMouseUp(at, gui::CBaseWidget::LeftButton, 0, true));
        EXPECT_TRUE(bar->OnMouseWheel(at, -1, 0, false));
        EXPECT_EQ(bar->GetValue(), 45.0f);
        bar->SetSize(30, 30);
        Frame();
        made->AddFlags(gui::CBaseWidget::FlagDead);
        Frame();
    }
    EXPECT_EQ(CountLog("\"no1, no2, no3, no4\""), 1);
}

// Golden: a vertical bar at 50 of 100 (page 10) and a horizontal one at 1 of 4 (page 2).
TEST_F(Scrolls, GoldenBarsAtAValue)
{
    CScrollWidgetPtr v = Vertical("max_value='100' page_size='10' value='50'");
    CScrollWidgetPtr h =
        Make("<scroll_widget scroll_template='h' max_value='4' page_size='2' value='1'/>", 130, 100);
    Frame();
    // The thumb covers 162..172 of the vertical bar and 167..217 of the horizontal one; the track shows
    // on either side.
    EXPECT_EQ(Px(108, 160), 0xFF102030u);
    EXPECT_EQ(Px(108, 167), 0xFFC0C000u);
    EXPECT_EQ(Px(108, 173), 0xFF102030u);
    EXPECT_EQ(Px(165, 108), 0xFF102030u);
    EXPECT_EQ(Px(190, 108), 0xFFC0C000u);
    EXPECT_EQ(Px(219, 108), 0xFF102030u);
    ExpectGolden("scroll_bars", 96, 96, 164, 132);
}

} // namespace
} // namespace ko::test

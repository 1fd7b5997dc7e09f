// The time line through real window messages: its layout over the declared panels, frame and time
// arithmetic, scrubbing on the scale, the bar list with its labels, the panel drag, the close button,
// and the inputs it mends (missing panels, rates below 1, lengths past the int range).
#include "gui/TimeLineFixture.h"

#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <climits>

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using misc::FloatVector;

TEST_F(TimeLineTest, FactoryDefaults)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("time_line_widget"));
    auto* t = dynamic_cast<TL*>(made.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetTotalFrames(), 0);
    EXPECT_EQ(t->GetFramesPerSecond(), 10);
    EXPECT_EQ(t->GetStep(), 5.0f);
    EXPECT_EQ(t->GetScaleOffset(), 20.0f);
    EXPECT_EQ(t->GetCurrentFrame(), 0);
    EXPECT_TRUE(t->IsDraggable());
    EXPECT_EQ(t->GetBroadcastMask(), 72);
    EXPECT_EQ(t->GetId(), "");
    // Not loaded: no bars can be added.
    EXPECT_FALSE(t->IsLoaded());
    EXPECT_EQ(t->AddAnimationBar(u"a", 1), nullptr);

    // Without "length" there are no frames; "frames_per_second" 0 means 20.
    LogCapture logged;
    t->Load(Xml("<time_line_widget frames_per_second='0'/>"), Xml(kTimeLineTemplates));
    EXPECT_EQ(t->GetTotalFrames(), 0);
    EXPECT_EQ(t->GetFramesPerSecond(), 20);
}

TEST_F(TimeLineTest, LoadLaysOutThePanels)
{
    MakeTimeLine();
    ASSERT_TRUE(timeLine->IsLoaded());
    EXPECT_EQ(timeLine->GetTotalFrames(), 60);
    EXPECT_EQ(timeLine->GetFramesPerSecond(), 10);
    auto at = [this](const char* id) { return timeLine->GetWidget(StringA88(id), true); };
    EXPECT_EQ(at("button_close")->GetOffset(), FloatVector(490, 0));
    const gui::CWidgetPtr main = at("panel_main");
    EXPECT_EQ(main->GetOffset(), FloatVector(80, 0));
    EXPECT_TRUE(main->GetFlags() & CBaseWidget::FlagClipDraw);
    EXPECT_EQ(at("panel_scale")->GetSize().x, main->GetSize().x);
    EXPECT_EQ(at("panel_animations")->GetOffset(), FloatVector(0, 30));
    EXPECT_EQ(at("panel_labels")->GetOffset(), FloatVector(0, 30));
    EXPECT_EQ(at("panel_labels")->GetSize().x, 80);
    EXPECT_EQ(main->GetSize(), FloatVector(404, 184));
    const gui::CScrollWidget& v = *timeLine->GetScroll(true);
    const gui::CScrollWidget& h = *timeLine->GetScroll(false);
    EXPECT_TRUE(v.IsVertical());
    EXPECT_FALSE(h.IsVertical());
    EXPECT_EQ(v.GetOffset(), FloatVector(484, 30));
    EXPECT_EQ(v.GetSize(), FloatVector(16, 154));
    EXPECT_EQ(h.GetOffset(), FloatVector(80, 184));
    EXPECT_EQ(h.GetSize(), FloatVector(404, 16));
    EXPECT_EQ(v.GetWheelStep(), 0.0f);
    EXPECT_EQ(h.GetWheelStep(), 0.0f);
    // The horizontal value counts frames: 60 frames and the scale offset of 4 frames.
    EXPECT_EQ(h.GetMaxValue(), 64.0f);
    EXPECT_EQ(h.GetButtonValue(), 3.2f);
    TL::CScaleBarWidget* scale = timeLine->GetScaleBar();
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->GetSize(), FloatVector(320, 30));
    EXPECT_FALSE(scale->GetFlags() & (CBaseWidget::FlagDisabled | CBaseWidget::FlagHidden));
    ASSERT_TRUE(scale->GetThumb());
    ASSERT_TRUE(scale->GetDrawer());
    EXPECT_EQ(scale->GetDrawer()->GetOffset(), FloatVector(20, 0));
}

TEST_F(TimeLineTest, FramesTimesAndPositions)
{
    MakeTimeLine();
    struct Case
    {
        int frame, time;
    } frameToTime[] = {{0, 0}, {3, 300}, {-2, -200}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const Case& c : frameToTime) EXPECT_EQ(timeLine->FrameToTime(c.frame), c.time) << c.frame;
    struct TimeCase
    {
        int ms, frame;
    } timeToFrame[] = {{0, 0}, {250, 2}, {99, 0}, {-250, -2}, {INT_MAX, 21474836}};
    for (const TimeCase& c : timeToFrame) EXPECT_EQ(timeLine->TimeToFrame(c.ms), c.frame) << c.ms;
    struct PosCase
    {
        float x;
        int frame;
    } byPos[] = {{20, 0}, {24.9f, 0}, {25, 1}, {17.5f, 0}, {10, -2}, {1e30f, INT_MAX}, {-1e30f, INT_MIN}};
    for (const PosCase& c : byPos) EXPECT_EQ(timeLine->GetFrameByPos(c.x), c.frame) << c.x;
    EXPECT_EQ(timeLine->GetPosByFrame(4), 40.0f);

    // Above 1000 frames per second a frame is under a millisecond: the quotient is taken first.
    TL fast(StringA88("fast"), 10, 2000, 5);
    EXPECT_EQ(fast.FrameToTime(7), 0);
    EXPECT_EQ(fast.TimeToFrame(3), 6);
}

// Presses and drags on the scale set the current frame, clamped to the time line's frames; the drag
// goes on outside the scale until the release.
TEST_F(TimeLineTest, ScrubbingOnTheScale)
{
    MakeTimeLine();
    Click(FrameX(7) + 2, 110);
    Frame();
    EXPECT_EQ(timeLine->GetCurrentFrame(), 7);
    EXPECT_EQ(log->actions, (Actions{"value_changed tl"}));
    // Left of frame 0, inside the scale offset.
    Click(190, 110);
    Frame();
    EXPECT_EQ(timeLine->GetCurrentFrame(), 0);

    DragTo(FrameX(7) + 2, 110, {{FrameX(12) + 2, 400}, {900, 400}});
    EXPECT_EQ(timeLine->GetCurrentFrame(), 59);
    Move(FrameX(20), 110);
    Frame();
    EXPECT_EQ(timeLine->GetCurrentFrame(), 59);

    // The thumb sits centred on the current frame; pressing it drags as well.
    timeLine->SetCurrentFrame(30, false);
    Frame();
    TL::CScaleBarWidget& scale = *timeLine->GetScaleBar();
    const gui::CThumbWidget& thumb = *scale.GetThumb();
    EXPECT_EQ(thumb.GetOffset().x + thumb.GetSize().x / 2, timeLine->GetPosByFrame(30));
    log->actions.clear();
    DragTo(FrameX(30) + 1, 120, {{FrameX(41) + 2, 120}});
    EXPECT_EQ(timeLine->GetCurrentFrame(), 41);
    EXPECT_EQ(log->actions, (Actions{"value_changed tl", "value_changed tl"}));
    EXPECT_FALSE(scale.IsDragging());
}

TEST_F(TimeLineTest, ScalePressWithoutFramesGivesFrameZero)
{
    MakeTimeLine(TimeLineXml("length='0'"));
    EXPECT_EQ(timeLine->GetTotalFrames(), 0);
    for (int x : {181, 190, 199})
    {
        timeLine->SetCurrentFrame(9, false);
        Click(x, 110);
        Frame();
        EXPECT_EQ(timeLine->GetCurrentFrame(), 0) << x;
    }
}

// Labels carry the bar names and follow their bars down the list.
TEST_F(TimeLineTest, BarsAndTheirLabels)
{
    MakeTimeLine();
    TL::CAnimationBarWidget* a = Bar(u"alpha", {}, 1);
    TL::CAnimationBarWidget* b = Bar(u"beta", {}, 2);
    TL::CAnimationBarWidget* c = Bar(u"gamma", {}, 3);
    ASSERT_EQ(timeLine->EnumAnimationBars(), 3u);
    EXPECT_EQ(timeLine->GetAnimationBarByUserData(2), b);
    EXPECT_EQ(timeLine->GetAnimationBarByUserData(7), nullptr);
    auto expectRows =
        [this](const std::vector<TL::CAnimationBarWidget*>& bars, const std::vector<std::u16string>& names)
    {
        const TL::AnimationBarList& list = timeLine->GetAnimationBars();
        ASSERT_EQ(list.size(), bars.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ(list[i].first.get(), bars[i]);
            EXPECT_EQ(list[i].second->GetText(), names[i]);
            EXPECT_EQ(list[i].first->GetOffset().y, 20.0f * i);
            EXPECT_EQ(list[i].second->GetOffset().y, 20.0f * i);
            EXPECT_EQ(list[i].first->GetSize(), FloatVector(320, 20));
            EXPECT_EQ(list[i].second->GetSize(), FloatVector(80, 20));
        }
    };
    expectRows({a, b, c}, {u"alpha", u"beta", u"gamma"});
    EXPECT_TRUE(timeLine->RemoveAnimationBar(*b));
    expectRows({a, c}, {u"alpha", u"gamma"});
    EXPECT_FALSE(timeLine->RemoveAnimationBar(*b));
    timeLine->Clear();
    Frame();
    expectRows({}, {});
    EXPECT_EQ(
        timeLine->GetWidget(StringA88("panel_animations"), true)->GetWidgets().front()->GetWidgets().size(),
        0u);
}

// The horizontal scroll counts frames and moves the scale and the bars together; the thumb stays on
// the current frame.
TEST_F(TimeLineTest, HorizontalScroll)
{
    MakeTimeLine(TimeLineXml("length='20'"));
    const gui::CScrollWidget& h = *timeLine->GetScroll(false);
    EXPECT_EQ(h.GetMaxValue(), 204.0f);
    EXPECT_FLOAT_EQ(h.GetPageSize(), 80.8f);
    TL::CAnimationBarWidget& bar = *Bar(u"a", {30, 40});
    timeLine->SetCurrentFrame(30, false);
    // The increment arrow at the right end of the bar: one button step, a twentieth of the maximum.
    Click(575, 290);
    Frames(2);
    EXPECT_FLOAT_EQ(timeLine->GetScrollValue(false), 10.2f);
    EXPECT_FLOAT_EQ(timeLine->GetScaleBar()->GetOffset().x, -51);
    timeLine->SetScrollValue(false, 10);
    Frames(2);
    EXPECT_EQ(log->actions, Actions{});
    EXPECT_EQ(timeLine->GetScaleBar()->GetOffset().x, -50);
    EXPECT_EQ(bar.GetParentWidget()->GetOffset(), FloatVector(-50, 0));
    const gui::CThumbWidget& thumb = *timeLine->GetScaleBar()->GetThumb();
    EXPECT_EQ(thumb.GetAbsPos(true).x + thumb.GetSize().x / 2, FrameX(30) - 50);
    // Everything is 10 frames further left on the screen.
    Click(FrameX(25) - 50 + 2, 110);
    Frame();
    EXPECT_EQ(timeLine->GetCurrentFrame(), 25);
    Click(KeyX(40) - 50, BarY(0));
    Frame();
    EXPECT_EQ(timeLine->GetSelectedKeyPoint(), bar.GetKeyPointByFrame(40));
}

// Every change of the bar list scrolls the bars back to the top; the labels scroll with them.
TEST_F(TimeLineTest, VerticalScrollAndBarChanges)
{
    MakeTimeLine();
    std::vector<TL::CAnimationBarWidget*> bars;
    for (int i = 0; i < 10; ++i) bars.push_back(Bar(u"b", {}, i));
    const gui::CScrollWidget& v = *timeLine->GetScroll(true);
    EXPECT_EQ(v.GetMaxValue(), 200.0f);
    EXPECT_EQ(v.GetPageSize(), 154.0f);
    EXPECT_EQ(v.GetButtonValue(), 20.0f);
    auto rowsAt = [this](float y)
    {
        const TL::AnimationBarEntry& first = timeLine->GetAnimationBars().front();
        EXPECT_EQ(first.first->GetParentWidget()->GetOffset().y, y);
        EXPECT_EQ(first.second->GetParentWidget()->GetOffset().y, y);
    };
    const std::function<void()> changes[] = {
        [&] { Bar(u"c", {}); },
        [&] { timeLine->RemoveAnimationBar(*bars[3]); },
        [&] { timeLine->Clear(); },
    };
    for (const auto& change : changes)
    {
        if (timeLine->EnumAnimationBars() == 0) break;
        timeLine->SetScrollValue(true, 30);
        rowsAt(-30);
        change();
        EXPECT_EQ(timeLine->GetScrollValue(true), 0.0f);
        if (timeLine->EnumAnimationBars()) rowsAt(0);
    }
    EXPECT_EQ(v.GetMaxValue(), 1.0f);
}

// A press that no child takes drags the whole panel; the scale and a time line that may not be dragged
// do not.
TEST_F(TimeLineTest, PanelDrag)
{
    struct Case
    {
        const char* attributes;
        int pressX, pressY;
        FloatVector after;
    } cases[] = {
        {"", 120, 250, {130, 120}},
        {"draggable='false'", 120, 250, {100, 100}},
        {"", FrameX(3), 110, {100, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " at " + std::to_string(c.pressX));
        if (timeLine) log->RemoveWidget(timeLine.get());
        MakeTimeLine(TimeLineXml(c.attributes));
        DragTo(c.pressX, c.pressY, {{c.pressX + 20, c.pressY + 10}, {c.pressX + 30, c.pressY + 20}});
        EXPECT_EQ(timeLine->GetOffset(), c.after);
        Move(c.pressX + 100, c.pressY + 100);
        Frame();
        EXPECT_EQ(timeLine->GetOffset(), c.after);
    }
}

// Only the close button's "pressed" goes on, as "timeline_close"; other buttons' actions stop here.
TEST_F(TimeLineTest, CloseButton)
{
    MakeTimeLine(TimeLineXml(
        "", "", "<button_widget id='other' abs_pos='true' x='300' y='160' button_template='close'/>"));
    Click(100 + 300 + 5, 100 + 160 + 5);
    Frame();
    EXPECT_EQ(log->actions, Actions{});
    Click(100 + 490 + 5, 105);
    Frame();
    EXPECT_EQ(log->actions, Actions{"timeline_close tl"});
}

// Without any one of the declared widgets there is no layout: the time line stays unloaded, says which
// widget is missing, and takes frames, input and script calls without harm.
TEST_F(TimeLineTest, MissingDeclaredWidgets)
{
    for (const char* id : kDeclared)
    {
        SCOPED_TRACE(id);
        if (timeLine) log->RemoveWidget(timeLine.get());
        LogCapture logged;
        MakeTimeLine(TimeLineXml("", id));
        EXPECT_FALSE(timeLine->IsLoaded());
        EXPECT_EQ(logged.Count("time line \"tl\" Load: no widget \"" + std::string(id) + "\""), 1u);
        EXPECT_EQ(logged.Count("no widget"), 1u);
        EXPECT_EQ(timeLine->AddAnimationBar(u"a", 1), nullptr);
        EXPECT_EQ(timeLine->GetScaleBar(), nullptr);
        DragTo(FrameX(5), 110, {{FrameX(9), 140}});
        Click(100 + 490 + 5, 105);
        timeLine->Clear();
        Frames(2);
        EXPECT_EQ(timeLine->GetSelectedKeyPoint(), nullptr);
    }
}

// Rates below 1 would divide by zero and lengths past the int range would overflow: each is replaced,
// and said so, naming the time line and the value.
TEST_F(TimeLineTest, RatesAndLengthsOutOfRange)
{
    struct Case
    {
        const char* attributes;
        int totalFrames, fps;
        float step;
        const char* logged; // "" when nothing is said
    } cases[] = {
        {"step_line='0'", 60, 10, 1, "time line \"tl\" Load: step 0 is below 1; 1 is used"},
        {"step_line='-3'", 60, 10, 1, "time line \"tl\" Load: step -3 is below 1; 1 is used"},
        {"frames_per_second='-5'", 120, 20, 5,
         "time line \"tl\" Load: -5 frames per second is below 1; 20 is used"},
        {"frames_per_second='0'", 120, 20, 5, ""},
        {"length='2147483647'", INT_MAX, 10, 5,
         "time line \"tl\" Load: length 2147483647 at 10 frames per second"},
        {"length='-2147483648'", INT_MIN, 10, 5,
         "time line \"tl\" Load: length -2147483648 at 10 frames per second"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        if (timeLine) log->RemoveWidget(timeLine.get());
        LogCapture logged;
        MakeTimeLine(TimeLineXml(c.attributes));
        EXPECT_TRUE(timeLine->IsLoaded());
        EXPECT_EQ(timeLine->GetTotalFrames(), c.totalFrames);
        EXPECT_EQ(timeLine->GetFramesPerSecond(), c.fps);
        EXPECT_EQ(timeLine->GetStep(), c.step);
        if (*c.logged)
        {
            EXPECT_EQ(logged.Count(c.logged), 1u);
        }
        else
        {
            EXPECT_EQ(logged.Count("time line"), 0u);
        }
        TL::CAnimationBarWidget* bar = Bar(u"a", {0, 3});
        ASSERT_TRUE(bar);
        DragTo(FrameX(1), 110, {{900, 110}});
        DragTo(190, BarY(0), {{FrameX(2), BarY(0)}});
        EXPECT_GE(timeLine->GetCurrentFrame(), 0);
        EXPECT_EQ(timeLine->FrameToTime(INT_MAX), INT_MAX);
    }

    // A time line made by native code or a script with rates below 1 is mended the same way.
    LogCapture logged;
    TL made(StringA88("made"), 10, 0, 0.5f);
    EXPECT_EQ(made.GetFramesPerSecond(), 20);
    EXPECT_EQ(made.GetStep(), 1.0f);
    EXPECT_EQ(logged.Count("time line \"made\" CTimeLineWidget: 0 frames per second is below 1; 20 is used"),
              1u);
    EXPECT_EQ(logged.Count("time line \"made\" CTimeLineWidget: step 0.5 is below 1; 1 is used"), 1u);
    EXPECT_EQ(made.FrameToTime(3), 150);
    EXPECT_EQ(made.GetFrameByPos(25), 5);
}

} // namespace
} // namespace ko::test

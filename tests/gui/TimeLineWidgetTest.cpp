// The time line through real window messages: its layout over the declared panels, frame and time
// arithmetic, scrubbing on the scale, the bar list with its labels, the panel drag, the close button,
// and the inputs it mends (missing panels, rates below 1, lengths past the int range).
#include "gui/TimeLineFixture.h"

#include "gui/widgets/LabelWidget.h"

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

} // namespace
} // namespace ko::test

// What the time line draws, probed on the memory sink: the scale's ticks (a third of the drawer high),
// the longer ticks and time marks every whole number of seconds that leaves room for a mark, and the
// key points' state pictures.
#include "gui/TimeLineFixture.h"

namespace ko::test
{
namespace
{
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kGreen = 0xFF00FF00u; // the digits font
const uint32_t kScale = 0xFF202040u;

// Frame 0 lies at x 200 and the scale starts at y 100, 30 high: short ticks cover y 100-109, long ones
// y 100-114; a mark is 30 pixels wide, centred on its tick, from y 115.
TEST_F(TimeLineTest, ScaleTicksAndMarks)
{
    struct Case
    {
        const char* font;
        int step, period;
    } cases[] = {
        {"digits", 5, 10}, // a second is 50 pixels, room for a 30-pixel mark
        {"digits", 2, 20}, // a second is 20 pixels: every other second
        {"", 5, 10},       // no font: ticks only, long every second
        {"", 2, 10},
    };
    DigitsFont();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.font) + " step " + std::to_string(c.step));
        if (timeLine) log->RemoveWidget(timeLine.get());
        MakeTimeLine(TimeLineXml("step_line='" + std::to_string(c.step) + "' font='" + c.font + "'"));
        // The thumb covers frame 59 and, at step 2, the right half of frame 57.
        timeLine->SetCurrentFrame(59, false);
        Frames(2);
        for (int i = 0; i < 57; ++i)
        {
            const int x = 200 + c.step * i;
            const bool isLong = i % c.period == 0;
            EXPECT_EQ(Px(x, 100), kWhite) << i;
            EXPECT_EQ(Px(x, 109), kWhite) << i;
            EXPECT_EQ(Px(x, 110) == kWhite, isLong) << i;
            EXPECT_EQ(Px(x, 114) == kWhite, isLong) << i;
            EXPECT_EQ(Px(x + 1, 105), kScale) << i;
            // The mark's first digit starts 15 pixels left of its tick.
            if (isLong && *c.font)
            {
                EXPECT_EQ(Px(x - 15, 118), kGreen) << i;
            }
        }
        // Nothing at the end frame or right of it.
        EXPECT_EQ(CountPx(kWhite, 200 + 60 * c.step, 100, 1024, 130), 0);
        // Five digits of 4 green columns per mark, one mark per period.
        const int marks = *c.font ? (60 + c.period - 1) / c.period : 0;
        EXPECT_EQ(CountPx(kGreen, 0, 118, 1024, 119), marks * 20);
    }
}

// Scrolled by 14.2 frames the scale shows frames from 11 on; frame 10's tick is gone but its mark still
// reaches into view.
TEST_F(TimeLineTest, ScaleAfterAHorizontalScroll)
{
    DigitsFont();
    MakeTimeLine(TimeLineXml("length='20' font='digits'"));
    timeLine->SetCurrentFrame(199, false);
    timeLine->SetScrollValue(false, 14.2f);
    Frames(2);
    const TL::CScaleDrawerWidget& drawer = *timeLine->GetScaleBar()->GetDrawer();
    EXPECT_EQ(drawer.GetFirstFrame(), 11);
    EXPECT_EQ(drawer.GetLastFrame(), 95);
    // Frame f now lies at x = 129 + 5 f.
    EXPECT_EQ(Px(184, 105), kWhite);
    EXPECT_EQ(Px(184, 112), kScale);
    EXPECT_NE(Px(179, 105), kWhite);
    // Frame 10's mark spans x 164-193; the panel shows it from x 180: two digits of four columns.
    EXPECT_EQ(CountPx(kGreen, 180, 118, 200, 119), 8);
    EXPECT_EQ(Px(229, 112), kWhite);
}

TEST_F(TimeLineTest, TimeMarksReadMinutesAndSeconds)
{
    struct Case
    {
        float seconds;
        const char16_t* text;
    } cases[] = {{0, u"00:00"},    {1.5f, u"00:01"}, {61.99f, u"01:01"}, {600, u"10:00"},
                 {3599, u"59:59"}, {3600, u"60:00"}, {6000, u"100:00"}};
    for (const Case& c : cases) EXPECT_EQ(TL::CScaleDrawerWidget::FormatTime(c.seconds), c.text) << c.seconds;
}

// A key point draws the picture of its state centred on itself; a name that finds nothing keeps the
// picture it had.
TEST_F(TimeLineTest, KeyPointStatePictures)
{
    const uint32_t magenta = 0xFFFF00FFu, keyPoint = 0xFFFFC000u;
    Texture("state", 4, 4, magenta);
    MakeTimeLine();
    TL::CAnimationBarWidget& bar = *Bar(u"a", {10});
    TL::CKeyPointWidget& k = *bar.GetKeyPointByFrame(10);
    // The key point covers x 245-254 and y 130-141.
    k.AddStateImage(1, "state");
    k.AddStateImage(1, "missing");
    Frame();
    EXPECT_EQ(Px(248, 134), keyPoint);
    k.SetState(1);
    Frame();
    EXPECT_EQ(LitBox(magenta, 240, 125, 260, 145), misc::IntRect(248, 134, 4, 4));
    EXPECT_EQ(Px(252, 134), keyPoint);
    k.ClearStates();
    Frame();
    EXPECT_EQ(CountPx(magenta, 240, 125, 260, 145), 0);
}

} // namespace
} // namespace ko::test

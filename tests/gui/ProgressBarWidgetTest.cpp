// The progress bar: the value clamped, the fill uncovered (not squeezed) from the left edge, the size
// taken from the fill picture when the element gives none, and golden pixels of a quarter-full bar.
#include "support/GuiHarness.h"

#include "graphics/images/Image.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/ProgressBarWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CProgressBarWidget;
using gui::CProgressBarWidgetPtr;
using misc::FloatVector;

const uint32_t kFrameEdge = 0xFF303030u, kFrameMiddle = 0xFFC0C0C0u;
const uint32_t kFillEdge = 0xFF006000u, kFillMiddle = 0xFF00E000u;

// A 12 x 12 box picture: a 4-pixel edge around the middle.
uint32_t Boxed(int x, int y, uint32_t edge, uint32_t middle)
{
    return x < 4 || y < 4 || x >= 8 || y >= 8 ? edge : middle;
}

class ProgressBars : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Texture("frame", 12, 12, [](int x, int y) { return Boxed(x, y, kFrameEdge, kFrameMiddle); });
        Texture("fill", 12, 12, [](int x, int y) { return Boxed(x, y, kFillEdge, kFillMiddle); });
    }
    CProgressBarWidgetPtr Bar(float width, float height)
    {
        CProgressBarWidgetPtr bar = boost::static_pointer_cast<CProgressBarWidget>(
            Load("<progress_bar_widget frame='frame' progress='fill' x='100' y='100'/>"));
        bar->SetSize(width, height);
        return bar;
    }
    // Pixels of the fill's two colours along row y from x0 on.
    int FillRun(int x0, int y, int width) const
    {
        return CountPx(kFillEdge, x0, y, x0 + width, y + 1) + CountPx(kFillMiddle, x0, y, x0 + width, y + 1);
    }
};

// The value is clamped to [0, 1]; the fill widget is value x the bar's width while its picture keeps the
// bar's whole size, and exactly that many fill pixels show.
TEST_F(ProgressBars, ValueIsClampedAndUncoversTheFill)
{
    CProgressBarWidgetPtr bar = Bar(200, 20);
    const struct
    {
        float value;
        float fill;
    } cases[] = {{0.25f, 50}, {1.5f, 200}, {-0.2f, 0}, {0, 0}, {1, 200}, {0.5f, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        bar->SetValue(c.value);
        EXPECT_EQ(bar->GetFillWidget()->GetSize(), FloatVector(c.fill, 20));
        EXPECT_EQ(bar->GetFillWidget()->GetImage().GetRect(), misc::FloatRect(0, 0, 200, 20));
        EXPECT_EQ(bar->GetFrameWidget()->GetSize(), FloatVector(200, 20));
        Frame();
        EXPECT_EQ(FillRun(100, 110, 200), int(c.fill));
        EXPECT_EQ(FillRun(300, 110, 10), 0);
    }
    // A size change keeps the value.
    bar->SetValue(0.25f);
    bar->SetSize(400, 20);
    EXPECT_EQ(bar->GetFillWidget()->GetSize(), FloatVector(100, 20));
}

// Without a size in the element the bar takes the fill picture's; both pictures are boxes, and the fill
// lies in front of the frame, drawn inside its own rectangle.
TEST_F(ProgressBars, LoadsItsPicturesAndTheFillsSize)
{
    Texture("fill_wide", 64, 16, kFillMiddle);
    CProgressBarWidgetPtr bar = boost::static_pointer_cast<CProgressBarWidget>(
        Load("<progress_bar_widget id='bar' frame='frame' progress='fill_wide'/>"));
    EXPECT_EQ(std::string(bar->GetId().c_str()), "bar");
    EXPECT_EQ(bar->GetSize(), FloatVector(64, 16));
    EXPECT_EQ(bar->GetFrameWidget()->GetSize(), FloatVector(64, 16));
    EXPECT_EQ(bar->GetFillWidget()->GetSize(), FloatVector(0, 16));
    EXPECT_EQ(bar->GetFrameWidget()->GetImage().GetFlags(), uint32_t(graphics::CImage::FlagBoxImage));
    EXPECT_EQ(bar->GetFillWidget()->GetImage().GetFlags(), uint32_t(graphics::CImage::FlagBoxImage));
    EXPECT_TRUE(bar->GetFillWidget()->GetFlags() & CBaseWidget::FlagClipDraw);
    ASSERT_EQ(bar->GetWidgets().size(), 2u);
    EXPECT_EQ(bar->GetWidgets().front().get(), bar->GetFillWidget());

    // No pictures at all: no size, nothing drawn, nothing said.
    CProgressBarWidgetPtr bare =
        boost::static_pointer_cast<CProgressBarWidget>(Load("<progress_bar_widget progress='nowhere'/>"));
    EXPECT_EQ(bare->GetSize(), FloatVector(0, 0));
    bare->SetValue(1);
    Frame();
    EXPECT_EQ(CountLog("[gui]"), 0);
}

// A 200 x 20 bar at 0.25: the fill's left edge shows, its right edge does not (it ends at x = 50 in the
// middle of the fill), and the frame's box is whole.
TEST_F(ProgressBars, GoldenQuarterFull)
{
    CProgressBarWidgetPtr bar = Bar(200, 20);
    bar->SetValue(0.25f);
    Frame();
    EXPECT_EQ(Px(101, 110), kFillEdge);
    EXPECT_EQ(Px(149, 110), kFillMiddle);
    EXPECT_EQ(Px(150, 110), kFrameMiddle);
    EXPECT_EQ(Px(298, 110), kFrameEdge);
    EXPECT_EQ(Px(150, 101), kFrameEdge);
    EXPECT_EQ(LitBox(kFillMiddle), misc::IntRect(104, 104, 46, 12));
    ExpectGolden("progress_bar_quarter", 96, 96, 208, 28);
}

} // namespace
} // namespace ko::test

// The Flash widget over the scripted control: sized by its movie, the painted texture stretched over the
// widget in front of its children, updates that notice the end of the movie, and without a control
// nothing drawn at all.
#include "support/GuiHarness.h"

#include "graphics/video/MediaSounds.h"
#include "gui/widgets/FlashWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "platform/flash/FlashProvider.h"
#include "support/ScriptedFlash.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CFlashWidget;
using misc::FloatVector;
typedef boost::intrusive_ptr<CFlashWidget> FlashPtr;

const uint32_t kBack = 0xFF800000u;

class FlashWidgets : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        graphics::CFlash::ResetWarningForTests();
        platform::SetFlashProviderForTests(&m_Provider);
    }
    void TearDown() override
    {
        m_Root->RemoveAllWidgets();
        platform::SetFlashProviderForTests(nullptr);
        GuiTest::TearDown();
    }
    FlashPtr Add(CFlashWidget* widget, float x, float y)
    {
        FlashPtr w(widget);
        w->SetOffset(x, y);
        m_Root->AddWidget(w);
        return w;
    }
    ScriptedFlashState& Control(size_t i = 0) { return *m_Provider.states.at(i); }
    uint32_t Painted(size_t i = 0) { return ScriptedFlashControl::PaintColour(Control(i).frame); }

    ScriptedFlashProvider m_Provider;
};

// The factory's widget has no size and draws nothing until a movie is loaded; a relative path is taken
// from the current folder.
TEST_F(FlashWidgets, FactoryWidgetWaitsForAMovie)
{
    FlashPtr w = boost::static_pointer_cast<CFlashWidget>(Load("<flash_widget x='10' y='10'/>"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetSize(), FloatVector(0, 0));
    Frame();
    EXPECT_EQ(Control().draws, 0);
    EXPECT_EQ(CountPx(0xFF000000u, 0, 0, 1024, 768), 1024 * 768);

    w->LoadMovie(u"intro.swf", 40, 30, StringA88());
    EXPECT_EQ(w->GetSize(), FloatVector(40, 30));
    EXPECT_EQ(Control().movie, Utf8ToWide(std::filesystem::current_path().string()) + u"/intro.swf");
    EXPECT_EQ(w->GetFlash().GetState(), graphics::CFlash::StatePlaying);
    Frame();
    EXPECT_EQ(Control().draws, 1);
    EXPECT_EQ(LitBox(Painted()), misc::IntRect(10, 10, 20, 15));
}

// A 400 x 300 movie sized to 800 x 600 draws its painted quarter stretched to 400 x 300, over the
// widget's children.
TEST_F(FlashWidgets, GoldenStretchedMovie)
{
    FlashPtr w =
        Add(new CFlashWidget(u"/movies/big.swf", 400, 300, StringA88(), StringA88("movie"), 0, 0), 100, 50);
    EXPECT_EQ(w->GetSize(), FloatVector(400, 300));
    Control().frame = 3;
    Texture("back", 8, 8, kBack);
    boost::intrusive_ptr<gui::CImageWidget> child(
        new gui::CImageWidget(StringA88("back"), StringA88(), 0, 0));
    child->SetSize(800, 600);
    w->AddWidget(child);
    w->SetSize(800, 600);
    Frame();
    EXPECT_EQ(Control().rectWidth, 400);
    // Filtered: the last painted column and row blend with the clear texels beyond them.
    const misc::IntRect painted = LitBox(Painted());
    EXPECT_EQ(painted.x, 100);
    EXPECT_EQ(painted.y, 50);
    EXPECT_NEAR(painted.width, 400, 1);
    EXPECT_NEAR(painted.height, 300, 1);
    // Beyond the painted quarter the texture is clear and the child shows through.
    EXPECT_EQ(Px(700, 500), kBack);
    ExpectGolden("flash_stretched", 90, 40, 420, 320);
}

// The movie's end is noticed by the widget's update (not while it is disabled); a hidden widget paints
// nothing; a movie that fails to load still sizes the widget and leaves the old one stopped.
TEST_F(FlashWidgets, UpdatesDrawsAndFailedLoads)
{
    FlashPtr w = Add(new CFlashWidget(u"/a.swf", 64, 32, StringA88(), StringA88(), 0, 0), 0, 0);
    ScriptedFlashState& s = Control();
    s.finished = true;
    w->AddFlags(CBaseWidget::FlagDisabled);
    Frame();
    EXPECT_EQ(w->GetFlash().GetState(), graphics::CFlash::StatePlaying);
    w->RemFlags(CBaseWidget::FlagDisabled);
    Frame();
    EXPECT_EQ(w->GetFlash().GetState(), graphics::CFlash::StateStopped);

    const int draws = s.draws;
    w->AddFlags(CBaseWidget::FlagHidden);
    Frame();
    EXPECT_EQ(s.draws, draws);
    w->RemFlags(CBaseWidget::FlagHidden);

    w->GetFlash().Play();
    s.refused.push_back(u"/broken.swf");
    w->LoadMovie(u"/broken.swf", 100, 50, StringA88());
    EXPECT_EQ(w->GetSize(), FloatVector(100, 50));
    EXPECT_EQ(s.movie, u"/a.swf");
    EXPECT_EQ(w->GetFlash().GetState(), graphics::CFlash::StateStopped);
    // An empty path changes nothing but the size.
    w->LoadMovie(u"", 10, 10, StringA88());
    EXPECT_EQ(w->GetSize(), FloatVector(10, 10));
    EXPECT_EQ(s.movie, u"/a.swf");
}

// Without a control (the real provider): nothing is drawn, nothing breaks, the size is still taken.
TEST_F(FlashWidgets, WithoutAControlNothingIsDrawn)
{
    platform::SetFlashProviderForTests(nullptr);
    FlashPtr w = Add(new CFlashWidget(u"/movie.swf", 400, 300, StringA88("music"), StringA88(), 0, 0), 0, 0);
    EXPECT_FALSE(w->GetFlash().HasControl());
    EXPECT_EQ(w->GetSize(), FloatVector(400, 300));
    w->SetSize(800, 600);
    w->GetFlash().Play();
    Frame();
    Frame();
    EXPECT_EQ(CountPx(0xFF000000u, 0, 0, 1024, 768), 1024 * 768);
    EXPECT_TRUE(m_Provider.states.empty());
}

} // namespace
} // namespace ko::test

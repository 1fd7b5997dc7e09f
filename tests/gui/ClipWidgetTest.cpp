// The clip widget: sized from its clip and stretching it, restarting it whenever it is put into a
// parent, never drawing its children, and an id that names no clip.
#include "support/GuiHarness.h"

#include "anim/ClipsLoader.h"
#include "gui/widgets/ClipWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CClipWidget;
using gui::CClipWidgetPtr;
using misc::FloatVector;
using misc::anim::CClipsLoader;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

const uint32_t kRed = 0xFFFF0000u;

class ClipWidgets : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        CClipsLoader::ResetForTests();
        // A declared 4 x 4 red picture and the clip "box": 20 x 10, filled by the picture, with a time
        // line of one second.
        m_Folder = std::make_unique<ScratchFolder>("gui_clips");
        PngImage red;
        red.width = red.height = 4;
        for (int i = 0; i < 16; ++i) red.samples.insert(red.samples.end(), {255, 0, 0, 255});
        m_Folder->Write("gfx/red.png", EncodePNG(red));
        m_Folder->Write("properties/resources.xml",
                        graphics::testing::TextBytes(
                            "<?xml version=\"1.0\"?><r><surfaces><surface path=\"gfx/red.png\"/></surfaces>"
                            "<group id=\"g\"><image id=\"red\" path=\"gfx/red.png\"/></group></r>"));
        m_Folder->Write("properties/clips.xml",
                        graphics::testing::TextBytes(
                            "<?xml version=\"1.0\"?><clips><Clip id=\"box\" w=\"20\" h=\"10\">"
                            "<image i_id=\"red\" vis=\"true\" p=\"10 5\" py=\"-10 -5 10 -5 10 5 -10 5\">"
                            "<kp t=\"0\" p=\"10 5\" c=\"-1\" py=\"-10 -5 10 -5 10 5 -10 5\"/><kp t=\"1000\" "
                            "p=\"10 5\" c=\"-1\" py=\"-10 -5 10 -5 10 5 -10 5\"/></image></Clip></clips>"));
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(m_Blob.Load());
        core::CTextureManager::Instance().CreateTextureInformation(m_Blob);
        ASSERT_TRUE(CClipsLoader::Instance().Load());
    }
    void TearDown() override
    {
        CClipsLoader::ResetForTests();
        GuiTest::TearDown();
        m_Blob.Release();
        m_Folder.reset();
    }
    CClipWidgetPtr Make(const std::string& element)
    {
        return boost::static_pointer_cast<CClipWidget>(Load(element));
    }
    int32_t ClipTime(const CClipWidget& w) const { return w.GetClip().GetObjects().at(0)->GetTime(); }

    std::unique_ptr<ScratchFolder> m_Folder;
    core::CTexturesBlob m_Blob;
};

// Loaded, the widget takes the clip rectangle's size; any later size stretches the clip over it.
TEST_F(ClipWidgets, TakesTheClipsSizeAndStretchesIt)
{
    CClipWidgetPtr w = Make("<clip_widget id='anim' clip='box' x='100' y='100'/>");
    EXPECT_EQ(w->GetSize(), FloatVector(20, 10));
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(20, 10));
    Frame();
    EXPECT_EQ(LitBox(kRed), misc::IntRect(100, 100, 20, 10));
    w->SetSize(40, 20);
    EXPECT_EQ(w->GetClip().GetSize(), FloatVector(40, 20));
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(20, 10));
    Frame();
    EXPECT_EQ(LitBox(kRed), misc::IntRect(100, 100, 40, 20));
}

// The clip starts again from its beginning whenever the widget is put into a parent again.
TEST_F(ClipWidgets, RestartsWhenAddedAgain)
{
    CClipWidgetPtr w = Make("<clip_widget clip='box'/>");
    Tick(300);
    const int32_t played = ClipTime(*w);
    EXPECT_EQ(played, 300);

    m_Root->RemoveWidget(w);
    Tick(300);
    EXPECT_EQ(w->GetParentWidget(), nullptr);
    w->RemFlags(CBaseWidget::FlagDead);
    m_Root->AddWidget(w);
    EXPECT_EQ(ClipTime(*w), 0);
    Tick(100);
    EXPECT_EQ(ClipTime(*w), 100);
}

// Children of a clip widget are updated with it but never drawn.
TEST_F(ClipWidgets, NeverDrawsItsChildren)
{
    CClipWidgetPtr w = Make("<clip_widget clip='box'/>");
    ProbePtr child(new ProbeWidget("child"));
    child->SetSize(10, 10);
    w->AddWidget(child);
    Frame();
    Frame();
    EXPECT_EQ(child->updates, 2);
    EXPECT_EQ(child->draws, 0);
}

// An id that names no clip, and no id: an empty clip, no size, nothing drawn. The id that names no clip
// is reported once per start, however many widgets name it; no id is no damage.
TEST_F(ClipWidgets, UnknownClipShowsNothing)
{
    CLog::Instance().ResetForTests();
    for (const char* element : {"<clip_widget clip='no_such_clip' x='10' y='10'/>", "<clip_widget/>",
                                "<clip_widget id='again' clip='no_such_clip'/>"})
    {
        SCOPED_TRACE(element);
        CClipWidgetPtr w = Make(element);
        EXPECT_TRUE(w->GetClip().GetObjects().empty());
        EXPECT_EQ(w->GetSize(), FloatVector(0, 0));
        w->SetSize(50, 50);
        Frame();
        EXPECT_EQ(LitBox(kRed).width, 0);
    }
    EXPECT_EQ(CountLog("[gui][2]: clip widget"), 1);
    EXPECT_EQ(CountLog("there is no clip \"no_such_clip\""), 1);
    EXPECT_EQ(CountLog("][2]") + CountLog("][3]"), 1);
}

} // namespace
} // namespace ko::test

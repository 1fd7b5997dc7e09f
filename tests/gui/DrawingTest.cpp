// Drawing a tree on the memory sink: whole-pixel offsets, clipping, hidden children, colour
// modulation, stacking order and the debug outline.
#include "core/app/Application.h"
#include "core/files/GamePack.h"
#include "core/text/StringTable.h"
#include "graphics/render/Renderer.h"
#include "gui/widgets/ImageWidget.h"
#include "support/GuiHarness.h"
#include "support/TempFolder.h"

namespace ko::test
{
namespace
{

using graphics::testing::Argb;
using gui::CBaseWidget;
using gui::CImageWidget;
using misc::FloatVector;
using misc::IntRect;
typedef boost::intrusive_ptr<CImageWidget> ImagePtr;

const uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
               kBlack = 0xFF000000u;

class Drawing : public GuiTest
{
protected:
    ImagePtr Picture(const char* texture, float x, float y, CBaseWidget* parent = nullptr)
    {
        ImagePtr w(new CImageWidget(StringA88(texture), StringA88(texture), gui::CWidget::LayerTop, 0));
        w->SetOffset(x, y);
        (parent ? parent : m_Root.get())->AddWidget(w);
        return w;
    }
};

TEST_F(Drawing, OffsetsDrawOnWholePixelsUnlessFloatRectIsSet)
{
    Texture("red", 6, 6, kRed);
    ImagePtr w = Picture("red", 10.7f, -3.6f);
    misc::FloatMatrix seen;
    ProbeWidget* probe = new ProbeWidget("probe");
    w->AddWidget(probe);
    probe->onDraw = [&](ProbeWidget&) { seen = m_Renderer->GetMatrix(); };

    Frame();
    EXPECT_EQ(LitBox(kRed, 0, 0, 64, 64), IntRect(10, 0, 6, 3));
    EXPECT_EQ(seen.m[2][0], 10.0f);
    EXPECT_EQ(seen.m[2][1], -3.0f);
    EXPECT_EQ(w->GetPoly().points[0], FloatVector(10.7f, -3.6f)); // the outline keeps the float offset

    w->AddFlags(CBaseWidget::FlagDrawFloatRect);
    Frame();
    EXPECT_EQ(seen.m[2][0], 10.7f);
    EXPECT_EQ(seen.m[2][1], -3.6f);
    const IntRect shifted = LitBox(kRed, 0, 0, 64, 64);
    EXPECT_EQ(shifted.x, 11); // pixel centres 11..16 lie inside 10.7..16.7
    EXPECT_EQ(shifted.width, 6);
}

TEST_F(Drawing, ClipDrawCutsChildrenToTheWidget)
{
    Texture("green", 40, 40, kGreen);
    gui::CWidgetPtr frame(new ProbeWidget("frame"));
    frame->SetOffset(100, 100);
    frame->SetSize(20, 20);
    m_Root->AddWidget(frame);
    Picture("green", 10, 10, frame.get());
    Frame();
    EXPECT_EQ(LitBox(kGreen, 0, 0, 300, 300), IntRect(110, 110, 40, 40));
    frame->AddFlags(CBaseWidget::FlagClipDraw);
    Frame();
    EXPECT_EQ(LitBox(kGreen, 0, 0, 300, 300), IntRect(110, 110, 10, 10));
}

TEST_F(Drawing, FirstChildOnTopHiddenOnesSkippedColoursModulated)
{
    Texture("red", 20, 20, kRed);
    Texture("white", 20, 20, kWhite);
    ImagePtr back = Picture("white", 0, 0);
    ImagePtr front = Picture("red", 10, 0);
    Frame();
    EXPECT_EQ(Px(15, 5), kRed); // the newer child is first, so drawn last
    EXPECT_EQ(Px(5, 5), kWhite);

    front->AddFlags(CBaseWidget::FlagHidden);
    Frame();
    EXPECT_EQ(Px(15, 5), kWhite);
    EXPECT_EQ(LitBox(kRed, 0, 0, 64, 64).width, 0);

    // The root's colour reaches everything below it, times each widget's own.
    m_Root->SetColor(graphics::Color(0, 255, 255, 255));
    back->SetColor(graphics::Color(255, 128, 255, 255));
    Frame();
    EXPECT_EQ(Px(5, 5), Argb(255, 0, 128, 255));
}

class DebugRender : public Drawing
{
protected:
    // A real application object whose "game.xml" switches the debug outline on or off.
    void MakeApp(const char* value)
    {
        m_Folder.Write("game.xml",
                       std::string("<?xml version=\"1.0\"?><settings debug_render=\"") + value + "\"/>");
        core::CGamePack::ResetForTests();
        m_App = std::make_unique<core::CApplication>();
    }
    void TearDown() override
    {
        m_App.reset();
        misc::CStringTable::ResetForTests();
        core::CGamePack::ResetForTests();
        CLog::Instance().ResetForTests();
        Drawing::TearDown();
    }
    TempFolder m_Folder;
    ScopedEnv m_Xdg{"XDG_DATA_HOME", (m_Folder.Path() + "/data").c_str()};
    ScopedCurrentDir m_Cwd{m_Folder.Path()};
    std::unique_ptr<core::CApplication> m_App;
};

TEST_F(DebugRender, TheOutlineFollowsTheSettingReadOnce)
{
    ProbeWidget* box = new ProbeWidget("box");
    box->SetOffset(200, 200);
    box->SetSize(50, 30);
    m_Root->AddWidget(box);
    m_Root->SetSize(0, 0); // the root's own outline stays out of the way

    MakeApp("true");
    Frame();
    EXPECT_EQ(Px(225, 200), kWhite);
    EXPECT_EQ(Px(200, 215), kWhite);
    EXPECT_EQ(Px(225, 215), kBlack);
    EXPECT_GE(CountPx(kWhite, 190, 190, 260, 240), 150);

    // Read once per process: the setting going away changes nothing until the cache is reset.
    m_App.reset();
    Frame();
    EXPECT_EQ(Px(225, 200), kWhite);
    gui::CBaseWidget::ResetDebugRenderForTests();
    MakeApp("false");
    Frame();
    EXPECT_EQ(CountPx(kWhite, 190, 190, 260, 240), 0);
}

} // namespace
} // namespace ko::test

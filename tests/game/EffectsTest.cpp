// The game's window effects on windows of the GUI bench: the opening scale with its colour and shadow,
// the closing through a draw widget, the drop with its bounce, the rise of a closed window, and the two
// effects the scripts add.
#include "game/effects/DrawWindowWidget.h"
#include "game/effects/EffectSettings.h"
#include "game/effects/GameEffects.h"
#include "game/effects/MoveEffects.h"
#include "game/effects/ScaleEffects.h"
#include "game/effects/ShadowEffects.h"

#include "gui/EffectFactory.h"
#include "gui/Window.h"
#include "support/GuiHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ko;
using misc::FloatVector;

namespace
{

// A window that paints its rectangle in one colour and notes when it goes.
class PaintedWindow : public gui::CWindow
{
public:
    explicit PaintedWindow(uint32_t argb, bool* gone = nullptr) : m_Color(argb), m_Gone(gone) {}
    ~PaintedWindow() override
    {
        if (m_Gone) *m_Gone = true;
    }
    void DoDraw(graphics::CRenderer* renderer) override
    {
        graphics::Color c;
        c.InitFromARGB(m_Color);
        renderer->RenderFilledPoly4(misc::Poly4FromRect(misc::FloatRect(0, 0, GetSize().x, GetSize().y)), c);
        CWindow::DoDraw(renderer);
    }

private:
    uint32_t m_Color;
    bool* m_Gone;
};

class GameEffectsTest : public ko::test::GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        game::UpDownConstants::ResetForTests();
        game::RegisterGameEffects();
        parent = new PaintedWindow(0xFF204060u);
        parent->SetSize(1024, 768);
        core::CTimeManager::Instance().Update();
    }
    void TearDown() override
    {
        parent.reset();
        game::UpDownConstants::ResetForTests();
        GuiAppTest::TearDown();
    }

    // Effect settings as the game data gives them.
    void Settings(const std::string& effects, const std::string& upDown = "")
    {
        const std::string xml = "<?xml version=\"1.0\"?><Effects>" + effects + "</Effects>";
        ASSERT_TRUE(core::ParseSettingsXml(m_App->GetSettings(), xml.data(), xml.size()));
        const std::string constants =
            "<?xml version=\"1.0\"?><Constants><up_down_effects " + upDown + "/></Constants>";
        ASSERT_TRUE(core::ParseSettingsXml(m_App->GetSettings(), constants.data(), constants.size()));
    }

    // A 200 x 100 child window of the parent at (100, 100).
    boost::intrusive_ptr<PaintedWindow> Child(uint32_t argb = 0xFFFFFFFFu, bool* gone = nullptr,
                                              const std::string& hideEffect = "")
    {
        boost::intrusive_ptr<PaintedWindow> w(new PaintedWindow(argb, gone));
        w->Load(Xml("<window id=\"child\" window_template=\"t\" x=\"100\" y=\"100\" width=\"200\" "
                    "height=\"100\"/>"),
                Xml("<GUITemplates><window_template id=\"t\" hide_effect=\"" + hideEffect +
                    "\"/></GUITemplates>"));
        parent->AddChildWindow(w);
        return w;
    }

    // The clock moved on, then one update of the parent window (and so of its child window).
    void Step(double ms)
    {
        m_Clock.Advance(ms);
        core::CTimeManager::Instance().Update();
        parent->Update();
    }
    void DrawParent()
    {
        ASSERT_TRUE(Renderer().BeginScene());
        parent->Draw(&Renderer());
        Renderer().EndScene();
    }
    static float ScaleOf(const gui::CBaseWidget& w) { return w.GetRotation().m[0][0]; }

    boost::intrusive_ptr<PaintedWindow> parent;
};

const char kShow[] =
    R"(<gui_effect id="show_window_effect" begin_scale="0.5 0.5" end_scale="1 1" time="400"/>)";
const char kShadow[] = R"(<group><gui_effect id="shadow_window_effect" shadow_color="#128 0 0 0"
    no_shadow_color="#0 0 0 0"/></group>)";

TEST_F(GameEffectsTest, TheFourEffectNamesAreRegistered)
{
    for (const char16_t* name :
         {u"show_window_effect", u"hide_window_effect", u"drop_window_effect", u"go_up_window_effect"})
        EXPECT_TRUE(gui::EffectFactory::Instance().IsRegistered(name));
}

// Half way the scale is 0.75 about the centre; at the end 1, in place, enabled again.
TEST_F(GameEffectsTest, ShowScalesAboutTheCentre)
{
    Settings(kShow);
    auto w = Child();
    w->AddEffect(new game::CWindowShowEffect());
    EXPECT_TRUE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    Step(200);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 0.75f);
    EXPECT_EQ(w->GetOffset(), FloatVector(125, 112.5f));
    EXPECT_TRUE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    Step(200);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 1.0f);
    EXPECT_EQ(w->GetOffset(), FloatVector(100, 100));
    EXPECT_FALSE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    // Without the shadow entry it only scaled; the ended effect leaves at the next update.
    Step(16);
    EXPECT_TRUE(w->GetEffects().empty());
}

// With a shift time the window is disabled and takes its begin colour at once, but keeps its scale and
// casts no shadow until the shift has passed; then the shadow fades in and stays.
TEST_F(GameEffectsTest, ShowWaitsForItsShiftTime)
{
    Settings(std::string(kShadow) + R"(<gui_effect id="show_window_effect" begin_scale="0.5 0.5"
        time="400" shift_time="300" begin_color="#0 255 255 255"/>)");
    auto w = Child(0xFFFFFFFFu);
    w->AddEffect(new game::CWindowShowEffect());
    EXPECT_TRUE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(w->GetColor(), graphics::Color(255, 255, 255, 0));
    Step(100);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 1.0f);
    EXPECT_EQ(w->GetOffset(), FloatVector(100, 100));
    DrawParent();
    EXPECT_EQ(Px(10, 10), 0xFF204060u); // no shadow yet
    Step(400);                          // 200 ms into the 400: shadow and colour half way
    DrawParent();
    const uint32_t half = Px(10, 10);
    EXPECT_NE(half, 0xFF204060u);
    Step(300);
    Step(16);
    EXPECT_FALSE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(w->GetColor(), graphics::Color(255, 255, 255, 255));
    // The kept shadow: black at alpha 128 over the parent.
    DrawParent();
    const uint32_t kept = Px(10, 10);
    EXPECT_NE(kept, half);
    EXPECT_NEAR(int((kept >> 16) & 255), 0x20 * 127 / 255, 1);
    EXPECT_EQ(std::count_if(w->GetEffects().begin(), w->GetEffects().end(),
                            [](const gui::CEffectPtr& e)
                            { return dynamic_cast<game::CWindowShadowEffect*>(e.get()) != nullptr; }),
              1);
}

// After a long frame (a level loading while a window opens) the colour fade stands where the scale
// stands: both run on the time manager's clock.
TEST_F(GameEffectsTest, TheColourFadeStaysInStepWithTheScaleAfterALongFrame)
{
    Settings(std::string(kShadow) + R"(<gui_effect id="show_window_effect" begin_scale="0.5 0.5"
        time="3000" begin_color="#0 255 255 255"/>)");
    auto w = Child(0xFFFFFFFFu);
    w->AddEffect(new game::CWindowShowEffect());
    Step(2000); // two thirds of the way in one frame
    EXPECT_NEAR(ScaleOf(*w), 0.5f + 0.5f * 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(w->GetColor().alpha, 255 * 2 / 3, 1);
    Step(1000);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 1.0f);
    EXPECT_EQ(w->GetColor(), graphics::Color(255, 255, 255, 255));
}

// "time" 0 jumps to the end scale at the first update after the shift.
TEST_F(GameEffectsTest, ShowWithoutTimeJumpsToTheEnd)
{
    Settings(
        R"(<gui_effect id="show_window_effect" begin_scale="0.5 0.5" end_scale="2 2" shift_time="50"/>)");
    auto w = Child();
    w->AddEffect(new game::CWindowShowEffect());
    Step(40);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 1.0f);
    Step(20);
    EXPECT_FLOAT_EQ(ScaleOf(*w), 2.0f);
    EXPECT_EQ(w->GetOffset(), FloatVector(0, 50));
}

// Half way through the opening, drawn: the window at 0.75 about its centre over the half shadow.
TEST_F(GameEffectsTest, ShowHalfWayIsDrawnAsTheGoldenFrame)
{
    Settings(std::string(kShadow) + R"(<gui_effect id="show_window_effect" begin_scale="0.5 0.5"
        time="400" begin_color="#0 255 255 255"/>)");
    auto w = Child(0xFFE0C020u);
    w->AddEffect(new game::CWindowShowEffect());
    Step(200);
    DrawParent();
    EXPECT_EQ(LitBox(Px(200, 150), 0, 0, 1024, 768), misc::IntRect(125, 112, 150, 75));
    ExpectGolden("game_show_window_half", 60, 60, 280, 180);
}

// At begin scale 0 the window's matrix has no inverse; the shadow still covers the screen.
TEST_F(GameEffectsTest, ShadowAtBeginScaleZeroCoversTheScreen)
{
    Settings(std::string(kShadow) + R"(<gui_effect id="show_window_effect" begin_scale="0 0" time="400"/>)");
    auto w = Child();
    w->AddEffect(new game::CWindowShowEffect());
    Step(200); // scale 0.5, shadow half way
    Step(200); // the end: the kept shadow takes over
    w->SetRotation(misc::MatrixScale(0, 0));
    DrawParent();
    const uint32_t shade = Px(0, 0);
    EXPECT_NE(shade, 0xFF204060u);
    EXPECT_EQ(CountPx(shade, 0, 0, 1024, 768), 1024 * 768);
}

// The closing: the window leaves the tree, a draw widget in the parent shows it shrinking and fading,
// and goes after time + shift.
TEST_F(GameEffectsTest, HideDrawsTheClosedWindowThroughADrawWidget)
{
    Settings(std::string(kShadow) + R"(<gui_effect id="hide_window_effect" end_scale="0.5 0.5" time="200"
        shift_time="100" end_color="#0 255 255 255"/>)");
    bool gone = false;
    auto w = Child(0xFFFFFFFFu, &gone, "hide_window_effect");
    w->AddEffect(new game::CWindowShadowEffect());
    parent->RemoveChildWindow();
    EXPECT_EQ(parent->GetChildWindow(), nullptr);
    ASSERT_EQ(parent->GetWidgets().size(), 1u);
    auto* draw = dynamic_cast<game::CDrawWindowWidget*>(parent->GetWidgets()[0].get());
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->GetOffset(), FloatVector(100, 100));
    EXPECT_EQ(draw->GetSize(), FloatVector(200, 100));
    EXPECT_EQ(w->GetOffset(), FloatVector(0, 0));
    EXPECT_EQ(draw->GetEffects().size(), 4u);
    // The kept shadow of the open window ended at once.
    EXPECT_TRUE(w->GetEffects()[0]->IsDead());
    Step(200);
    EXPECT_FLOAT_EQ(ScaleOf(*draw), 0.75f);
    EXPECT_EQ(draw->GetOffset(), FloatVector(125, 112.5f));
    EXPECT_EQ(draw->GetColor().alpha, 127);
    DrawParent();
    EXPECT_EQ(LitBox(Px(200, 150), 0, 0, 1024, 768).width, 150);
    Step(120); // past 300 ms: marked dead
    Step(16);  // and dropped by the parent
    EXPECT_TRUE(parent->GetWidgets().empty());
    w.reset();
    EXPECT_TRUE(gone);
}

// The drop: D = 600, S = 2070, A = 18, K = 5. The fall ends and the window takes input at 600 ms; the
// bounce ends at the first update after 2070 ms near rest, around 2196 ms.
TEST_F(GameEffectsTest, DropFallsAndSettlesWithABounce)
{
    Settings("", R"(drop_time="600" sin_time="2070" sin_height="18" sin_koef="5")");
    auto w = Child();
    w->AddEffect(new game::CDropEffect());
    EXPECT_TRUE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    double t = 0;
    bool enabledAt600 = false;
    while (t < 5000 && !w->GetEffects().empty() && !w->GetEffects()[0]->IsDead())
    {
        Step(2);
        t += 2;
        ASSERT_TRUE(std::isfinite(w->GetOffset().y));
        if (t == 598)
        {
            EXPECT_TRUE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
        }
        if (t == 600) enabledAt600 = !(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
        if (t == 2)
        {
            EXPECT_LT(w->GetOffset().y, -300);
        }
    }
    EXPECT_TRUE(enabledAt600);
    // Near rest means |sin| < 0.1: from about 15 ms before 2196 ms, so the 2 ms steps end at 2182 ms.
    EXPECT_EQ(t, 2182);
    EXPECT_EQ(w->GetOffset(), FloatVector(100, 100));
}

// D / 2 + S of 0 (D = S = 0, or the unread D = -900 with S = 450) gives no NaN and the effect ends.
TEST_F(GameEffectsTest, DropWithoutABouncePhaseStaysFiniteAndEnds)
{
    for (const char* upDown : {R"(drop_time="0" sin_time="0")", R"(sin_time="450")"})
    {
        SCOPED_TRACE(upDown);
        game::UpDownConstants::ResetForTests();
        Settings("", upDown);
        auto w = Child();
        w->AddEffect(new game::CDropEffect());
        for (int i = 0; i < 100 && !w->GetEffects().empty(); ++i)
        {
            Step(16);
            ASSERT_TRUE(std::isfinite(w->GetOffset().x) && std::isfinite(w->GetOffset().y));
        }
        EXPECT_TRUE(w->GetEffects().empty());
        EXPECT_EQ(w->GetOffset(), FloatVector(100, 100));
    }
}

// A bounce factor past what the step can carry (sin_koef 3e38: K x 3.1415 is infinite, and every sine of
// it NaN) under a dialog that drops in: held, and said once naming its file; the window's offset stays a
// number all the way and the drop ends where it was going.
TEST_F(GameEffectsTest, ABounceFactorPastAFloatIsHeldSaidWithItsFileAndTheDropEnds)
{
    m_Folder.Write("properties/constants.xml",
                   "<?xml version=\"1.0\"?><Constants><up_down_effects drop_time=\"600\" sin_time=\"2070\" "
                   "sin_height=\"18\" sin_koef=\"3e38\"/></Constants>");
    {
        test::ScopedCurrentDir here(m_Folder.Path());
        ASSERT_TRUE(m_App->GetSettings().LoadXml("properties/constants.xml"));
    }
    test::LogCapture log;
    auto w = Child();
    w->AddEffect(new game::CDropEffect());
    for (int i = 0; i < 1000 && !w->GetEffects().empty(); ++i)
    {
        Step(16);
        ASSERT_TRUE(std::isfinite(w->GetOffset().x) && std::isfinite(w->GetOffset().y)) << i;
    }
    EXPECT_TRUE(w->GetEffects().empty());
    EXPECT_EQ(w->GetOffset(), FloatVector(100, 100));
    EXPECT_FALSE(w->GetFlags() & gui::CBaseWidget::FlagDisabled);
    EXPECT_EQ(log.Count("sin_koef"), 1u);
    EXPECT_EQ(log.Count("properties/constants.xml: up_down_effects sin_koef=\"3e38\" is not within "
                        "-1000..1000; 1000 is used"),
              1u);

    // Given as it stands by native code, past the read: the first step that is no number ends the drop.
    game::UpDownConstants::Get().sinKoef = 3e38f;
    parent->RemoveChildWindow();
    auto again = Child();
    again->AddEffect(new game::CDropEffect());
    Step(16);
    Step(16);
    EXPECT_TRUE(again->GetEffects().empty());
    EXPECT_EQ(again->GetOffset(), FloatVector(100, 100));
}

// The rise of a closed window: its kept shadow goes at once, its picture rises over G and is removed;
// then nothing holds the window any more.
TEST_F(GameEffectsTest, GoUpRemovesTheShadowAndLeaksNothing)
{
    Settings(kShadow, R"(go_up_time="300")");
    bool gone = false;
    auto w = Child(0xFFFFFFFFu, &gone, "go_up_window_effect");
    w->AddEffect(new game::CWindowShadowEffect());
    parent->RemoveChildWindow();
    EXPECT_TRUE(w->GetEffects()[0]->IsDead());
    ASSERT_EQ(parent->GetWidgets().size(), 1u);
    auto* draw = dynamic_cast<game::CDrawWindowWidget*>(parent->GetWidgets()[0].get());
    ASSERT_NE(draw, nullptr);
    Step(150);
    EXPECT_NEAR(draw->GetOffset().y, 100 - (100 + 350) * 0.5f, 0.5f);
    EXPECT_EQ(draw->GetOffset().x, 100);
    Step(160);
    Step(16);
    EXPECT_TRUE(parent->GetWidgets().empty());
    w.reset();
    EXPECT_TRUE(gone);
}

// The scripts' two effects; null widgets and numbers that are not finite add nothing.
TEST_F(GameEffectsTest, ScriptEffects)
{
    auto w = Child();
    game::AddRemoveEffectToWidget(w.get(), 0);
    boost::intrusive_ptr<test::ProbeWidget> probe(new test::ProbeWidget("p"));
    parent->AddWidget(probe);
    game::AddRemoveEffectToWidget(probe.get(), 0);
    Step(1);
    EXPECT_TRUE(probe->GetFlags() & gui::CBaseWidget::FlagDead);
    EXPECT_EQ(parent->GetWidgets().size(), 1u);
    Step(1);
    EXPECT_TRUE(parent->GetWidgets().empty());

    // A scale-in from the point (0, 0) to the widget's place, over 100 ms.
    auto v = Child();
    game::AddEffectToWidget(v.get(), 100, FloatVector(0, 0), FloatVector(0, 0), FloatVector(1, 1));
    EXPECT_EQ(v->GetOffset(), FloatVector(0, 0)); // at scale 0 the widget sits on the point
    EXPECT_TRUE(v->GetFlags() & gui::CBaseWidget::FlagDisabled);
    Step(50);
    EXPECT_EQ(v->GetOffset(), FloatVector(50, 50));
    Step(50);
    EXPECT_EQ(v->GetOffset(), FloatVector(100, 100));
    EXPECT_FALSE(v->GetFlags() & gui::CBaseWidget::FlagDisabled);

    const float nan = std::nanf("");
    const size_t before = v->GetEffects().size();
    game::AddEffectToWidget(nullptr, 100, FloatVector(0, 0), FloatVector(0, 0), FloatVector(1, 1));
    game::AddEffectToWidget(v.get(), nan, FloatVector(0, 0), FloatVector(0, 0), FloatVector(1, 1));
    game::AddEffectToWidget(v.get(), 100, FloatVector(nan, 0), FloatVector(0, 0), FloatVector(1, 1));
    game::AddEffectToWidget(v.get(), 100, FloatVector(0, 0), FloatVector(0, INFINITY), FloatVector(1, 1));
    game::AddRemoveEffectToWidget(nullptr, 0);
    game::AddRemoveEffectToWidget(v.get(), nan);
    EXPECT_EQ(v->GetEffects().size(), before);
}

// An effect's end scale and colours as read from its entry: a scale below 0 would leave the window at
// nothing for good, so it keeps the effect's own, as one that is no number does; a colour that is no colour
// (a word after "#" reads as opaque white over the screen) is that of an absent key, channels past 0..255
// are held. Each is said once.
TEST(EffectSettingsTest, EndScalesAndColoursOutsideTheirRangeAreHeldAndSaid)
{
    struct Case
    {
        const char* attributes;
        FloatVector scale;
        graphics::Color color;
        const char* said; // null: nothing
    } cases[] = {
        {"end_scale='0.5 2' c='#128 1 2 3'", {0.5f, 2}, {1, 2, 3, 128}, nullptr},
        {"end_scale='0 0' c='-1'", {0, 0}, {255, 255, 255, 255}, nullptr},
        {"c=''", {1, 1}, {0, 0, 0, 0}, nullptr},
        {"c='#255'", {1, 1}, {255, 255, 255, 255}, nullptr},
        {"end_scale='-1 0.5'",
         {1, 0.5f},
         {0, 0, 0, 0},
         "gui_effect \"e\" end_scale=\"-1 0.5\" is not within 0..10; 1 is used"},
        {"end_scale='20 -3'",
         {10, 1},
         {0, 0, 0, 0},
         "gui_effect \"e\" end_scale=\"20 -3\" is not within 0..10; 10 is used"},
        {"end_scale='nan 2'", {1, 2}, {0, 0, 0, 0}, "end_scale=\"nan 2\" is not within 0..10; 1 is used"},
        // A coordinate not given is no number either: 0 would be a scale of nothing.
        {"end_scale='abc abc'", {1, 1}, {0, 0, 0, 0}, "end_scale=\"abc abc\" is not within 0..10; 1 is used"},
        {"end_scale='0.5'", {0.5f, 1}, {0, 0, 0, 0}, "end_scale=\"0.5\" is not within 0..10; 1 is used"},
        {"end_scale='2$3'", {2, 1}, {0, 0, 0, 0}, "end_scale=\"2$3\" is not within 0..10; 1 is used"},
        {"c='#t-alpha'",
         {1, 1},
         {0, 0, 0, 0},
         "gui_effect \"e\" c=\"#t-alpha\" is not within 0..255; 0 is used"},
        {"c='#300 -5 0 9'",
         {1, 1},
         {0, 0, 9, 255},
         "gui_effect \"e\" c=\"#300 -5 0 9\" is not within 0..255; 255 is used"},
        {"c='NaN'", {1, 1}, {0, 0, 0, 0}, "c=\"NaN\" is not within 0..255; 0 is used"},
        {"c='4294967296'", {1, 1}, {0, 0, 0, 0}, "c=\"4294967296\" is not within 0..255; 0 is used"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        CLog::Instance().ResetForTests();
        core::CSettingsGroup root;
        const std::string xml =
            std::string("<?xml version=\"1.0\"?><gui_effect id='e' ") + c.attributes + "/>";
        ASSERT_TRUE(core::ParseSettingsXml(root, xml.data(), xml.size()));
        ko::test::LogCapture log;
        FloatVector scale(1, 1);
        game::ReadEffectEndScale(*root.GetFirstChildRef(), scale);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(game::ReadEffectColor(*root.GetFirstChildRef(), "c"), c.color);
        EXPECT_EQ(log.Lines().size(), c.said ? 1u : 0u);
        if (c.said)
        {
            EXPECT_EQ(log.Count(c.said), 1u);
        }
    }
}

} // namespace

// The template window without Lua: loading from a window element and its template, tile steps, the
// opening and closing effects, dragging, reloading, the tool-tip box, and broken templates.
#include "support/GuiHarness.h"

#include "gui/EffectFactory.h"
#include "gui/Window.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CWindow;
using gui::CWindowPtr;
using misc::FloatVector;
using misc::IntVector;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;

// An effect type of the tests, counting how often one was made.
class CountedEffect : public gui::CEffect
{
public:
    CountedEffect() { ++made; }
    static int made;
};
int CountedEffect::made = 0;

class Windows : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        gui::EffectFactory::Instance().Register(u"test_show", &gui::CreateEffect<CountedEffect>);
        gui::EffectFactory::Instance().Register(u"test_hide", &gui::CreateEffect<CountedEffect>);
        CountedEffect::made = 0;
        Texture("back48", 48, 48, 0xFF204060u);
    }

    CWindowPtr LoadWindow(const std::string& element, const std::string& templates)
    {
        const core::CSettingsGroup& e = Xml(element);
        const core::CSettingsGroup& t = Xml(templates);
        CWindowPtr w(new CWindow());
        w->Load(e, t);
        return w;
    }
};

TEST_F(Windows, LoadsFromTheElementAndItsTemplate)
{
    Texture("frame", 12, 12, 0xFF808080u);
    Font();
    const std::string templates =
        "<GUITemplates>"
        "<label_template id='tip' font='blocks'/>"
        "<window_template id='dialog' background='back48' open_sound='chime' close_sound='thud'"
        " show_effect='test_show' hide_effect='test_hide' tile_step_x='4' tile_step_y='0'"
        " label_template='tip' tool_tip_background='frame' label_justification='left top'"
        " multi_string_flag='true' label_width='200' tool_tip_color='#255 10 20 30'>"
        "<named_object name='insets'><insets left='1' top='2' right='3' bottom='4'/></named_object>"
        "<named_object name='tool_tip_background_insets'><insets left='-5' top='-6' right='-7' "
        "bottom='-8.9'/>"
        "</named_object>"
        "</window_template></GUITemplates>";
    CWindowPtr w = LoadWindow("<window id='options' window_template='dialog' x='10' y='20' moveable='false'"
                              " lua_overload_table='ignored' on_action_script='alsoIgnored'>"
                              "<label_widget id='caption'/></window>",
                              templates);
    EXPECT_EQ(std::string(w->GetId().c_str()), "options");
    EXPECT_EQ(w->GetOffset(), FloatVector(10, 20));
    EXPECT_FALSE(w->IsCanDrag());
    EXPECT_EQ(w->GetOpenSound(), StringA88("chime"));
    EXPECT_EQ(w->GetCloseSound(), StringA88("thud"));
    EXPECT_EQ(w->GetShowEffect(), u"test_show");
    EXPECT_EQ(w->GetHideEffect(), u"test_hide");
    EXPECT_EQ(w->GetTileStep(), IntVector(4, 0));
    EXPECT_EQ(w->GetInsets(), gui::FloatInsets(1, 3, 2, 4));
    // Without a "lua" key the table is kept and never used.
    EXPECT_EQ(w->GetLua(), nullptr);
    EXPECT_EQ(w->GetLuaTable(), "ignored");
    EXPECT_EQ(w->GetActionScript(), "alsoIgnored");

    // The background is the window's first child, its size the window's, a box on whole pixels.
    ASSERT_TRUE(w->GetBackground());
    EXPECT_EQ(w->GetWidgets().back(), w->GetBackground());
    EXPECT_EQ(w->GetSize(), FloatVector(48, 48));
    EXPECT_EQ(w->GetBackground()->GetSize(), FloatVector(48, 48));
    EXPECT_EQ(w->GetBackground()->GetAnchors(), 15);
    EXPECT_EQ(w->GetBackground()->GetImage().GetFlags(), 3u);
    EXPECT_TRUE(w->GetWidget(StringA88("caption")));
    EXPECT_EQ(w->GetPreferredSize(), FloatVector(48, 48));

    // The tool tip: hidden label and its box frame.
    ASSERT_TRUE(w->GetToolTipLabel());
    ASSERT_TRUE(w->GetToolTipBackground());
    const gui::CLabelWidget& label = *w->GetToolTipLabel();
    EXPECT_EQ(label.GetFlags(), CBaseWidget::FlagHidden);
    EXPECT_EQ(label.GetFont(), Font());
    EXPECT_EQ(label.GetTextFlags(), int(gui::CLabelWidget::TextLeft | gui::CLabelWidget::TextTop));
    EXPECT_EQ(label.GetSize(), FloatVector(200, 0));
    EXPECT_EQ(label.GetColor(), graphics::Color(10, 20, 30, 255));
    EXPECT_EQ(w->GetToolTipBackground()->GetImage().GetFlags() & graphics::CImage::FlagBoxImage, 1u);
}

// A template that names no window template, an element without one: an empty group, one warning.
TEST_F(Windows, MissingTemplateGivesAPlainWindow)
{
    CWindowPtr w = LoadWindow("<window id='bare' window_template='nowhere'/>", "<GUITemplates/>");
    EXPECT_EQ(CountLog("window_template \"nowhere\" names no template"), 1);
    ASSERT_TRUE(w->GetBackground());
    EXPECT_EQ(w->GetBackground()->GetImage().GetTexture(), nullptr);
    EXPECT_FALSE(w->GetToolTipLabel());
    EXPECT_TRUE(w->IsCanDrag());
    w->OnOpen();
    EXPECT_TRUE(w->OnClose());
    EXPECT_TRUE(w->GetEffects().empty());
}

// With tile steps the middle third of the background grows to whole steps.
TEST_F(Windows, TileStepsRoundTheMiddleUp)
{
    struct Case
    {
        int stepX, stepY;
        float width, height;
        FloatVector size;
    } cases[] = {
        {16, 0, 100, 60, {112, 60}}, // 68 becomes 80
        {0, 16, 100, 60, {100, 64}}, // 28 becomes 32
        {16, 16, 64, 48, {64, 48}},  // already whole steps
        {-16, 0, 100, 60, {80, 60}}, // a negative step rounds down, and ends
        {0, 0, 101, 61, {101, 61}},
        // A size past a screen position's reach is held to it, and rounding up from there stops at it.
        {3, 0, 16777216, 60, {32767, 60}},
        {16, 0, 16777220, 60, {32767, 60}},
        {16, 0, 32760, 60, {32767, 60}}, // 32728 would become 32736
        {7, 7, 3e30f, 1e9f, {32767, 32767}},
    };
    for (const Case& c : cases)
    {
        CWindowPtr w = LoadWindow("<window window_template='t'/>",
                                  "<GUITemplates><window_template id='t' background='back48' tile_step_x='" +
                                      std::to_string(c.stepX) + "' tile_step_y='" + std::to_string(c.stepY) +
                                      "'/></GUITemplates>");
        w->SetSize(c.width, c.height);
        EXPECT_EQ(w->GetSize(), c.size) << c.stepX << "," << c.stepY;
        EXPECT_EQ(w->GetBackground()->GetSize(), c.size);
    }
}

// The show effect runs at the first opening only; an effect nobody registered is dropped with a warning.
TEST_F(Windows, EffectsRunOnceAndUnknownOnesAreDropped)
{
    CWindowPtr w =
        LoadWindow("<window window_template='t'/>",
                   "<GUITemplates><window_template id='t' show_effect='test_show' hide_effect='nothing'/>"
                   "</GUITemplates>");
    w->OnOpen();
    w->OnOpen();
    EXPECT_EQ(CountedEffect::made, 1);
    EXPECT_EQ(w->GetEffects().size(), 1u);
    EXPECT_TRUE(w->GetShowEffect().empty());
    EXPECT_TRUE(w->OnClose());
    EXPECT_EQ(w->GetEffects().size(), 1u);
    EXPECT_TRUE(w->GetHideEffect().empty());
    EXPECT_EQ(CountLog("effect \"nothing\" names no effect type"), 1);
}

// An unhandled press inside a moveable window drags it; the window stays on the virtual screen.
TEST_F(Windows, DraggingStaysOnTheScreen)
{
    CWindowPtr w = LoadWindow("<window window_template='t' x='300' y='200'/>",
                              "<GUITemplates><window_template id='t' background='back48'/></GUITemplates>");
    w->SetSize(200, 100);
    ProbePtr handled(new ProbeWidget("handled"));
    handled->SetOffset(150, 0);
    handled->SetSize(50, 50);
    handled->handles = true;
    w->AddWidget(handled);
    Show(w);
    Frame();

    // A press a child takes does not drag.
    Drag(460, 210, 500, 300);
    Frame();
    EXPECT_EQ(w->GetOffset(), FloatVector(300, 200));
    EXPECT_EQ(handled->events.front(), "down 10,10");

    // Towards the left edge: the window stops at x 0.
    Drag(310, 210, 10, 250);
    Frame();
    EXPECT_EQ(w->GetOffset(), FloatVector(0, 240));
    EXPECT_FALSE(w->IsDragging());
    // Towards the bottom right: it stops at the screen size less its own.
    Drag(5, 245, 2000, 2000);
    Frame();
    EXPECT_EQ(w->GetOffset(), FloatVector(824, 668));

    // Not moveable: nothing moves, and the press is not claimed.
    w->SetCanDrag(false);
    EXPECT_FALSE(w->OnMouseDown(IntVector(5, 5), CBaseWidget::LeftButton, 0, false));
    Drag(830, 670, 10, 10);
    Frame();
    EXPECT_EQ(w->GetOffset(), FloatVector(824, 668));

    // A window larger than the screen may only move so far that it still covers it.
    w->SetCanDrag(true);
    w->SetSize(1200, 800);
    w->SetOffset(-10, -10);
    Drag(100, 100, 400, 400);
    Frame();
    EXPECT_EQ(w->GetOffset(), FloatVector(0, 0));
}

// Loading again replaces the background: the old picture is drawn no more.
TEST_F(Windows, LoadingAgainReplacesTheBackground)
{
    Texture("red", 48, 48, 0xFFFF0000u);
    Texture("green", 48, 48, 0xFF00FF00u);
    const std::string templates = "<GUITemplates><window_template id='r' background='red'/>"
                                  "<window_template id='g' background='green'/></GUITemplates>";
    const core::CSettingsGroup& t = Xml(templates);
    CWindowPtr w(new CWindow());
    w->Load(Xml("<window window_template='r'/>"), t);
    Show(w);
    Frame();
    EXPECT_EQ(Px(10, 10), 0xFFFF0000u);
    w->Load(Xml("<window window_template='g'/>"), t);
    Renderer().BeginScene();
    w->Draw(&Renderer());
    Renderer().EndScene();
    EXPECT_EQ(Px(10, 10), 0xFF00FF00u);
    Frame();
    EXPECT_EQ(Px(10, 10), 0xFF00FF00u);
    size_t images = 0;
    for (const auto& child : w->GetWidgets())
        images += dynamic_cast<gui::CImageWidget*>(child.get()) != nullptr;
    EXPECT_EQ(images, 1u);
}

// The tool-tip box shows with its top centre at the point, pushed inside the window at its edges, its
// frame around the text by the (negative) frame insets.
TEST_F(Windows, ToolTipBoxIsPushedInsideTheWindow)
{
    Font();
    Texture("tipframe", 12, 12,
            [](int x, int y) { return x < 4 || x >= 8 || y < 4 || y >= 8 ? 0xFFFFFF00u : 0xFF000080u; });
    Texture("plain", 48, 48, 0xFF303030u);
    CWindowPtr w = LoadWindow(
        "<window window_template='t' x='100' y='100'/>",
        "<GUITemplates><label_template id='tip' font='blocks'/>"
        "<window_template id='t' background='plain' label_template='tip' tool_tip_background='tipframe'>"
        "<named_object name='tool_tip_background_insets'><insets left='-4' top='-4' right='-4' bottom='-4'/>"
        "</named_object></window_template></GUITemplates>");
    w->SetSize(300, 200);
    Show(w);
    Frame();

    // Near the bottom right corner: 3 letters are 30 x 16, the box 38 x 24.
    w->ShowToolTip(IntVector(290, 190), u"###");
    const gui::CLabelWidget& label = *w->GetToolTipLabel();
    EXPECT_EQ(label.GetFlags(), 0);
    EXPECT_EQ(label.GetSize(), FloatVector(30, 16));
    EXPECT_EQ(label.GetOffset(), FloatVector(266, 180));
    Frame();
    EXPECT_EQ(w->GetToolTipBackground()->GetOffset(), FloatVector(262, 176));
    EXPECT_EQ(w->GetToolTipBackground()->GetSize(), FloatVector(38, 24));
    EXPECT_EQ(Px(100 + 299, 100 + 199), 0xFFFFFF00u); // the frame ends at the window's corner
    EXPECT_EQ(Px(100 + 262, 100 + 176), 0xFFFFFF00u);
    EXPECT_EQ(Px(100 + 261, 100 + 176), 0xFF303030u);
    ExpectGolden("tooltip_at_edge", 340, 260, 80, 60);

    // At the top left the box is pushed right and down; hiding hides both.
    w->ShowToolTip(IntVector(0, -50), u"#");
    EXPECT_EQ(label.GetOffset(), FloatVector(4, 4));
    w->HideToolTip();
    Frame();
    EXPECT_EQ(Px(100 + 262, 100 + 176), 0xFF303030u);
    EXPECT_EQ(Px(100 + 2, 100 + 2), 0xFF303030u);
}

// Broken templates load what they can, with one log line each.
TEST_F(Windows, BrokenTemplatesSayItOnce)
{
    const std::string templates =
        "<GUITemplates>"
        "<window_template id='w' show_effect='no_such_show' hide_effect='no_such_hide'/>"
        "<button_template id='self' label_template='lt'><button_widget button_template='self' id='inner'/>"
        "</button_template>"
        "</GUITemplates>";
    CWindowPtr w = LoadWindow("<window window_template='w'>"
                              "<button_widget id='b1' button_template='gone'/>"
                              "<button_widget id='b2' button_template='self'/></window>",
                              templates);
    w->OnOpen();
    w->OnClose();
    EXPECT_EQ(CountLog("button_template \"gone\" names no template"), 1);
    EXPECT_EQ(CountLog("effect \"no_such_show\""), 1);
    EXPECT_EQ(CountLog("effect \"no_such_hide\""), 1);
    EXPECT_EQ(CountLog("holds itself through a template"), 1);
    EXPECT_TRUE(w->GetWidget(StringA88("b1")));
    EXPECT_TRUE(w->GetWidget(StringA88("b2")));
    Show(w);
    Frame();
}

} // namespace
} // namespace ko::test

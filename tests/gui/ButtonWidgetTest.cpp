// The button through real mouse messages: states and actions, the cross-fade on the manual clock, sizes
// from the picture strip and tile steps, loading from its template, and golden pixels of its states.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"

namespace ko::test
{
namespace
{
using graphics::Color;
using gui::CBaseWidget;
using gui::CButtonWidget;
using gui::CButtonWidgetPtr;
using misc::FloatVector;
using misc::IntVector;
typedef std::vector<std::string> Events;

// Four frames side by side, each a solid colour: normal red, over green, pressed blue, disabled grey.
uint32_t StripPixel(int x, int width)
{
    static const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
    return colours[std::min(3, x / std::max(1, width / 4))];
}

const char* const kTemplates =
    "<GUITemplates>"
    "<label_template id='caption' font='blocks'/>"
    "<button_template id='plain' image='strip'/>"
    "<button_template id='captioned' image='strip' label_template='caption' color_normal='#255 255 255 0'"
    " color_over='#255 0 255 255' color_pressed='#255 255 0 255' color_disabled='#255 40 40 40'/>"
    "<button_template id='fading' image='strip' image_fade_time='200' label_template='caption'"
    " color_normal='#255 200 0 0' color_over='#255 0 100 0'/>"
    "<button_template id='backwards' image='strip' image_fade_time='-100'/>"
    "<button_template id='tiled' image='box48' tile_step_x='16'/>"
    "</GUITemplates>";

class Buttons : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("strip", 80, 20, [](int x, int) { return StripPixel(x, 80); });
        Texture("box48", 48, 48, 0xFF445566u);
        Font();
        OpenWindow();
    }

    CButtonWidgetPtr Make(const std::string& element, float x, float y)
    {
        const core::CSettingsGroup& e = Xml(element);
        CButtonWidgetPtr b(new CButtonWidget());
        b->Load(e, Xml(kTemplates));
        b->SetOffset(x, y);
        log->AddWidget(b);
        return b;
    }
    int Alpha(const CButtonWidget& b, int state) const { return b.GetStateImage(state)->GetColor().alpha; }
    bool Shown(const CButtonWidget& b, int state) const
    {
        return !(b.GetStateImage(state)->GetFlags() & CBaseWidget::FlagHidden);
    }
};

// The strip's width divided by four is a frame; the button takes a frame's size, or its caption's when
// that is larger.
TEST_F(Buttons, SizesFromTheStrip)
{
    struct Case
    {
        int stripWidth, stripHeight;
        const char16_t* caption;
        FloatVector size, preferred;
        int frameWidth;
    } cases[] = {
        {400, 60, nullptr, {100, 60}, {100, 60}, 100},
        {402, 60, nullptr, {100, 60}, {100.5f, 60}, 100},
        {40, 10, u"######", {60, 16}, {60, 16}, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stripWidth);
        graphics::CImage strip(
            Texture("s" + std::to_string(c.stripWidth), c.stripWidth, c.stripHeight, 0xFF000000u));
        gui::CLabelWidgetPtr label;
        if (c.caption)
        {
            label = new gui::CLabelWidget(Font(), c.caption, StringA88("caption"), 0, 0);
            label->ResizeToFitText(true);
        }
        CButtonWidgetPtr b(new CButtonWidget(strip, label, StringA88("b"), 0, 0));
        EXPECT_EQ(b->GetSize(), c.size);
        EXPECT_EQ(b->GetPreferredSize(), c.preferred);
        EXPECT_EQ(b->GetBroadcastMask(), 0x48);
        for (int i = 0; i < 4; ++i)
        {
            const misc::ShortRect& r = b->GetStateImage(i)->GetImage().GetSourceRect();
            EXPECT_EQ(r.x, i * c.frameWidth);
            EXPECT_EQ(r.width, c.frameWidth);
            EXPECT_EQ(r.height, c.stripHeight);
            EXPECT_EQ(b->GetStateImage(i)->GetAnchors(), 15);
            EXPECT_EQ(b->GetStateImage(i)->GetImage().GetFlags(), 3u);
        }
        // Normal lies on top, then over, pressed, disabled; the caption above all.
        const auto& children = b->GetWidgets();
        const size_t pictures = c.caption ? 1 : 0;
        EXPECT_EQ(children[pictures].get(), b->GetStateImage(CButtonWidget::StateNormal));
        EXPECT_EQ(children.back().get(), b->GetStateImage(CButtonWidget::StateDisabled));
        if (c.caption)
        {
            EXPECT_EQ(children.front().get(), b->GetLabel());
        }
    }
    // The factory's button has no picture and no size.
    CButtonWidgetPtr empty(new CButtonWidget());
    EXPECT_EQ(empty->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(empty->GetStateImage(0), nullptr);
}

TEST_F(Buttons, TileStepsRoundTheMiddleUp)
{
    CButtonWidgetPtr b = Make("<button_widget button_template='tiled'/>", 0, 0);
    b->SetSize(100, 30);
    EXPECT_EQ(b->GetSize(), FloatVector(112, 30));
    EXPECT_EQ(b->GetStateImage(0)->GetSize(), FloatVector(112, 30));
    // A size past a screen position's reach is held to it, and rounding up from there stops at it.
    b->SetSize(16777216 + 12, 30);
    EXPECT_EQ(b->GetSize(), FloatVector(32767, 30));
    b->SetSize(3e38f, 30);
    EXPECT_EQ(b->GetSize(), FloatVector(32767, 30));
}

// A click sends one "pressed"; the broadcast mouse-up after it finds the button over and sends nothing.
TEST_F(Buttons, ClickInsideSendsOnePressed)
{
    CButtonWidgetPtr b = Make("<button_widget id='ok' button_template='plain'/>", 100, 100);
    Move(110, 110);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateOver);
    EXPECT_EQ(m_Shell->GetCursorType(), gui::CCursor::CursorHand);
    Press(110, 110);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    Release(110, 110);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateOver);
    EXPECT_EQ(log->actions, (Events{"overed ok", "pressed ok"}));
    Move(300, 300);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(m_Shell->GetCursorType(), gui::CCursor::CursorPointer);
    EXPECT_EQ(log->actions.back(), "lost_over ok");
}

// Pressed inside and released outside: no "pressed", and the button is normal again.
TEST_F(Buttons, ReleaseOutsideSendsNothing)
{
    CButtonWidgetPtr b = Make("<button_widget id='ok' button_template='plain'/>", 100, 100);
    Press(110, 110);
    Move(400, 400, platform::MK_LBUTTON);
    Frame();
    // Outside a pressed button, moves keep it pressed and run the fade towards the over picture.
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_EQ(b->GetFadeTimer()->GetK(), 1.0f);
    Release(400, 400);
    Frame();
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(log->actions, Events{});
}

// A disabled button sends nothing when clicked; enabling shows the normal picture alone.
TEST_F(Buttons, DisabledButtonSendsNothing)
{
    CButtonWidgetPtr b =
        Make("<button_widget id='off' button_template='captioned' disabled='true' text='#'/>", 100, 100);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateDisabled);
    EXPECT_TRUE(Shown(*b, CButtonWidget::StateDisabled));
    EXPECT_FALSE(Shown(*b, CButtonWidget::StateNormal));
    EXPECT_EQ(b->GetLabel()->GetColor(), Color(40, 40, 40, 255));
    Move(105, 105);
    Click(105, 105);
    Frame();
    EXPECT_EQ(log->actions, Events{});
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateDisabled);
    b->DisableButton(false);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_TRUE(Shown(*b, CButtonWidget::StateNormal));
    EXPECT_FALSE(Shown(*b, CButtonWidget::StateOver));
    EXPECT_FALSE(Shown(*b, CButtonWidget::StateDisabled));
    // Enabling an enabled button changes nothing.
    b->DisableButton(false);
    EXPECT_EQ(b->GetButtonState(), CButtonWidget::StateNormal);
}

// A double click presses again: the mouse-up after it sends "pressed" again.
TEST_F(Buttons, DoubleClickPressesAgain)
{
    CButtonWidgetPtr b = Make("<button_widget id='ok' button_template='plain'/>", 100, 100);
    Click(110, 110);
    DoubleClick(110, 110);
    Release(110, 110);
    Frame();
    EXPECT_EQ(log->actions, (Events{"pressed ok", "pressed ok"}));
}

// With a fade of 200 ms, 100 ms after the pointer came in, the normal picture is half faded and the
// caption half way between the over and the normal colour.
TEST_F(Buttons, HalfWayThroughTheFade)
{
    CButtonWidgetPtr b = Make("<button_widget id='f' button_template='fading' text='#'/>", 100, 100);
    Frames(20); // the fade of the start has ended
    EXPECT_EQ(Alpha(*b, CButtonWidget::StateNormal), 255);
    EXPECT_EQ(Alpha(*b, CButtonWidget::StateOver), 0);
    Move(105, 105);
    Frame(100);
    Frame(0); // the update sees the time the frame before reached
    EXPECT_EQ(Alpha(*b, CButtonWidget::StateNormal), 127);
    EXPECT_EQ(Alpha(*b, CButtonWidget::StateOver), 255);
    EXPECT_EQ(b->GetLabel()->GetColor(), Color(100, 50, 0, 255));
    Frame(100);
    Frame(0);
    EXPECT_EQ(Alpha(*b, CButtonWidget::StateNormal), 0);
    EXPECT_EQ(b->GetLabel()->GetColor(), Color(0, 100, 0, 255));
}

// Without a fade time, and with a negative one, the pictures switch at once.
TEST_F(Buttons, NoFadeOrNegativeFadeSwitchAtOnce)
{
    for (const char* name : {"plain", "backwards"})
    {
        SCOPED_TRACE(name);
        CButtonWidgetPtr b = Make(std::string("<button_widget button_template='") + name + "'/>", 100, 100);
        EXPECT_EQ(b->GetFadeTime(), 0.0f);
        Frame();
        EXPECT_EQ(Alpha(*b, CButtonWidget::StateNormal), 255);
        EXPECT_EQ(Alpha(*b, CButtonWidget::StateOver), 0);
        Move(105, 105);
        Frame();
        Frame();
        EXPECT_EQ(Alpha(*b, CButtonWidget::StateNormal), 0);
        EXPECT_EQ(Alpha(*b, CButtonWidget::StateOver), 255);
        Move(500, 500);
        Frame();
        b->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
}

// The four states side by side, and a fade half way, drawn.
TEST_F(Buttons, GoldenStatesAndHalfWayFade)
{
    CButtonWidgetPtr normal = Make("<button_widget button_template='captioned' text='#'/>", 100, 100);
    CButtonWidgetPtr over = Make("<button_widget button_template='captioned' text='#'/>", 140, 100);
    CButtonWidgetPtr pressed = Make("<button_widget button_template='captioned' text='#'/>", 180, 100);
    CButtonWidgetPtr disabled =
        Make("<button_widget button_template='captioned' text='#' disabled='true'/>", 220, 100);
    CButtonWidgetPtr fading = Make("<button_widget button_template='fading' text='#'/>", 260, 100);
    Frames(20);
    Move(265, 105); // only the fading one is under the pointer
    Frame(100);
    // The others are put in their states directly.
    over->OnMouseMove(IntVector(5, 5), 0, false);
    pressed->OnMouseDown(IntVector(5, 5), CBaseWidget::LeftButton, 0, false);
    Frame(0);
    EXPECT_EQ(normal->GetButtonState(), CButtonWidget::StateNormal);
    EXPECT_EQ(over->GetButtonState(), CButtonWidget::StateOver);
    EXPECT_EQ(pressed->GetButtonState(), CButtonWidget::StatePressed);
    EXPECT_EQ(disabled->GetButtonState(), CButtonWidget::StateDisabled);

    // Frames are 20 x 20; the caption's cell is 8 x 16 at the left of a 20 x 20 button, centred vertically.
    EXPECT_EQ(Px(115, 102), 0xFFFF0000u);
    EXPECT_EQ(Px(155, 102), 0xFF00FF00u);
    EXPECT_EQ(Px(195, 102), 0xFF0000FFu);
    EXPECT_EQ(Px(235, 102), 0xFF808080u);
    EXPECT_TRUE(graphics::testing::NearArgb(Px(275, 102), 0xFF7F8000u, 2)) << std::hex << Px(275, 102);
    // The captions in their state's colours.
    EXPECT_EQ(Px(102, 105), 0xFFFFFF00u);
    EXPECT_EQ(Px(142, 105), 0xFF00FFFFu);
    EXPECT_EQ(Px(182, 105), 0xFFFF00FFu);
    EXPECT_EQ(Px(222, 105), 0xFF282828u);
    ExpectGolden("button_states", 96, 96, 190, 28);
}

} // namespace
} // namespace ko::test

// The slider through real mouse messages: a press on the track, dragging the thumb past the end and
// releasing it outside, values set by calls (NaN among them), its size and parts from the template,
// loading twice, and broken definitions.
#include "CheckboxTestSupport.h"

#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/SliderWidget.h"

#include <cmath>
#include <limits>

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CSliderWidget;
using gui::CSliderWidgetPtr;
using misc::FloatRect;
using misc::FloatVector;
using misc::IntVector;

// Track 200 x 10 with insets 10 either side and a thumb 20 wide: the thumb moves over 160 pixels.
const char* const kTemplates =
    "<GUITemplates>"
    "<slider_template id='s' sound='slide' slider_image='track' thumb_image='thumb'>"
    "<named_object name='insets'><insets left='10' right='10' top='0' bottom='0'/></named_object>"
    "</slider_template>"
    "<slider_template id='tall' slider_image='track' thumb_image='tall_thumb'/>"
    "<slider_template id='missing' sound='no_such_sound' slider_image='no_track' thumb_image='no_thumb'/>"
    "</GUITemplates>";

class Sliders : public FormControlTest
{
protected:
    void SetUp() override
    {
        FormControlTest::SetUp();
        if (HasFatalFailure()) return;
        DeclareSounds({"slide"});
        Texture("track", 200, 10, 0xFF3060A0u);
        Texture("thumb", 20, 10, 0xFFE0E000u);
        Texture("tall_thumb", 20, 30, 0xFF00E0E0u);
    }
    CSliderWidgetPtr Slider(const std::string& element, float x = 100, float y = 100)
    {
        return Make<CSliderWidget>(element, kTemplates, x, y);
    }
    // Warnings on channel "gui" holding the text.
    int Warned(const std::string& text) const { return CountLog("[gui][2]: " + text); }
};

TEST_F(Sliders, APressOnTheTrackPutsTheThumbsCentreThere)
{
    CSliderWidgetPtr s = Slider("<slider_widget id='s' slider_template='s'/>");
    EXPECT_EQ(s->GetSize(), FloatVector(200, 10));
    s->SetValue(0.5f, false);
    EXPECT_EQ(s->GetThumb()->GetOffset(), FloatVector(90, 0));
    s->SetValue(0, false);
    Frame();

    // (50 - 10 - 10) / 160
    Press(150, 105);
    Frame();
    EXPECT_EQ(s->GetValue(), 0.1875f);
    EXPECT_EQ(s->GetThumb()->GetOffset().x, 40.0f);
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(log->actions, Events{"value_changed s"});
    EXPECT_EQ(SoundsPlayed(), Events{"slide"});

    // The release that follows a press on the track ends no drag: nothing moves, nothing sounds.
    Release(190, 105);
    Frame();
    EXPECT_EQ(s->GetValue(), 0.1875f);
    EXPECT_EQ(log->actions.size(), 1u);
    EXPECT_EQ(SoundsPlayed().size(), 1u);
    EXPECT_FALSE(s->OnMouseUp(IntVector(90, 5), CBaseWidget::LeftButton, 0, false));

    // Above and below the track band a press is not the slider's.
    EXPECT_FALSE(s->OnMouseDown(IntVector(50, 10), CBaseWidget::LeftButton, 0, false));
    EXPECT_FALSE(s->OnMouseDown(IntVector(50, -1), CBaseWidget::LeftButton, 0, false));
    EXPECT_EQ(SoundsPlayed().size(), 1u);
}

TEST_F(Sliders, ADragPastTheEndStaysAtOneAndAReleaseOutsideEndsIt)
{
    CSliderWidgetPtr s = Slider("<slider_widget id='s' slider_template='s'/>");
    // The thumb lies at 10 .. 30: a press on it takes it without moving it.
    Press(125, 105);
    Frame();
    EXPECT_TRUE(s->IsDragging());
    EXPECT_EQ(s->GetValue(), 0.0f);
    EXPECT_EQ(log->actions, Events{});
    EXPECT_EQ(SoundsPlayed(), Events{"slide"});

    // Outside the slider the drag goes on through the broadcast moves, one report each.
    Move(600, 105, platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(s->GetValue(), 1.0f);
    EXPECT_EQ(s->GetThumb()->GetOffset().x, 170.0f);
    Move(700, 400, platform::MK_LBUTTON);
    Frame();
    EXPECT_EQ(s->GetValue(), 1.0f);
    EXPECT_EQ(log->actions, (Events{"value_changed s", "value_changed s"}));

    Release(20, 400);
    Frame();
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(s->GetValue(), 0.0f);
    EXPECT_EQ(log->actions.size(), 3u);
    EXPECT_EQ(SoundsPlayed(), (Events{"slide", "slide"}));

    // Moves after the release change nothing.
    Move(250, 105);
    Frame();
    EXPECT_EQ(s->GetValue(), 0.0f);
    EXPECT_EQ(log->actions.size(), 3u);
}

TEST_F(Sliders, SetValueClampsAndReportsOnlyWhenAsked)
{
    CSliderWidgetPtr s = Slider("<slider_widget id='s' slider_template='s'/>");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        bool notify;
        float stored;
        int warnings;
    } cases[] = {
        {2, false, 1, 0},
        {0.3f, true, 0.3f, 0},
        {-0.5f, true, 0, 0},
        {inf, false, 1, 0},
        {-inf, false, 0, 0},
        // NaN passes every clamp: it is taken as 0, with a warning.
        {std::nanf(""), true, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        s->SetValue(0.75f, false);
        log->actions.clear();
        m_Log.clear();
        s->SetValue(c.value, c.notify);
        EXPECT_EQ(s->GetValue(), c.stored);
        EXPECT_EQ(s->GetThumb()->GetOffset().x, 10 + 160 * c.stored);
        EXPECT_EQ(log->actions, c.notify ? Events{"value_changed s"} : Events{});
        EXPECT_EQ(Warned("slider_widget \"s\" SetValue: value nan is not a number; 0 is used"), c.warnings);
    }
}

// When the thumb is as wide as the room inside the insets, every position gives 0.
TEST_F(Sliders, NoRoomForTheThumbGivesZero)
{
    CSliderWidgetPtr s = Slider("<slider_widget id='s' slider_template='s'/>");
    s->SetSize(40, 99);
    EXPECT_EQ(s->GetSize(), FloatVector(40, 10));
    // The thumb covers 10 .. 30; the track either side of it.
    for (int x : {0, 5, 35, 39})
    {
        SCOPED_TRACE(x);
        s->SetValue(1, false);
        EXPECT_TRUE(s->OnMouseDown(IntVector(x, 5), CBaseWidget::LeftButton, 0, false));
        EXPECT_FALSE(s->IsDragging());
        EXPECT_EQ(s->GetValue(), 0.0f);
    }
    EXPECT_EQ(Warned("SetValue"), 0);
}

// The slider takes the track's width and the taller picture's height whatever width the element gives;
// both pictures are centred across it and the track stretches with the width.
TEST_F(Sliders, SizeAndPartsFromTheTemplate)
{
    struct Case
    {
        const char* element;
        FloatVector size;
    } cases[] = {
        {"<slider_widget id='a' slider_template='tall'/>", {200, 30}},
        {"<slider_widget id='b' slider_template='tall' width='300' height='5'/>", {300, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        CSliderWidgetPtr s = Slider(c.element);
        EXPECT_EQ(s->GetSize(), c.size);
        EXPECT_EQ(s->GetPreferredSize(), FloatVector(200, 30));
        const FloatRect track = CSliderWidget::GetWidgetRect(*s->GetTrack());
        const FloatRect thumb = CSliderWidget::GetWidgetRect(*s->GetThumb());
        EXPECT_EQ(track, FloatRect(0, 10, c.size.x, 10));
        EXPECT_EQ(thumb, FloatRect(0, 0, 20, 30));
        EXPECT_EQ(s->GetTrack()->GetAnchors(), 15);
        EXPECT_EQ(s->GetThumb()->GetAnchors(), 5);
        EXPECT_EQ(s->GetTrack()->GetImage().GetFlags(), 3u);
        EXPECT_EQ(s->GetThumb()->GetImage().GetFlags(), 2u);
        // The thumb stands in front of the track; nothing else is left of the factory's parts.
        Frame();
        ASSERT_EQ(s->GetWidgets().size(), 2u);
        EXPECT_EQ(s->GetWidgets()[0].get(), s->GetThumb());
        EXPECT_EQ(s->GetWidgets()[1].get(), s->GetTrack());
        EXPECT_EQ(s->GetBroadcastMask(), 72);
    }
}

// Scripts may load a slider again: the parts of the first load leave it at once.
TEST_F(Sliders, ASecondLoadReplacesTheParts)
{
    CSliderWidgetPtr s = Slider("<slider_widget id='s' slider_template='s' value='0.25'/>");
    EXPECT_EQ(s->GetValue(), 0.25f);
    gui::CImageWidget* oldThumb = s->GetThumb();
    s->Load(Xml("<slider_widget slider_template='tall' value='0.5'/>"), Xml(kTemplates));
    EXPECT_NE(s->GetThumb(), oldThumb);
    ASSERT_EQ(s->GetWidgets().size(), 2u);
    EXPECT_EQ(s->GetWidgets()[0].get(), s->GetThumb());
    EXPECT_EQ(s->GetWidgets()[1].get(), s->GetTrack());
    EXPECT_EQ(s->GetValue(), 0.5f);
    EXPECT_EQ(s->GetSize(), FloatVector(200, 30));
    Frame();
    // The new thumb, at 90 .. 110 and 30 high, is the one a press takes.
    Press(200, 125);
    Frame();
    EXPECT_TRUE(s->IsDragging());
    Release(200, 125);
    Frame();
    EXPECT_EQ(s->GetValue(), 0.5f);
}

TEST_F(Sliders, TheFactorysSlider)
{
    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("slider_widget"));
    auto* s = dynamic_cast<CSliderWidget*>(made.get());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->GetId().empty());
    EXPECT_EQ(s->GetLayer(), 0u);
    EXPECT_EQ(s->GetBroadcastMask(), 72);
    EXPECT_EQ(s->GetValue(), 0.0f);
    EXPECT_FALSE(s->IsDragging());
    EXPECT_TRUE(s->GetSound().empty());
    EXPECT_EQ(s->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(s->GetThumb()->GetImage().GetTexture(), nullptr);
    EXPECT_EQ(s->GetTrack()->GetImage().GetTexture(), nullptr);
    ASSERT_EQ(s->GetWidgets().size(), 2u);
    EXPECT_EQ(s->GetWidgets()[0].get(), s->GetThumb());
}

// Broken definitions load what they can; a press on what is left harms nothing.
TEST_F(Sliders, BrokenDefinitions)
{
    struct Case
    {
        const char* element;
        FloatVector size;
        float value;
        const char* warning; // one Warning holding this, or none
    } cases[] = {
        {"<slider_widget id='a'/>", {0, 0}, 0, nullptr},
        {"<slider_widget id='b' slider_template='absent'/>",
         {0, 0},
         0,
         "slider_template \"absent\" names no template"},
        {"<slider_widget id='c' slider_template='missing'/>",
         {0, 0},
         0,
         "image \"no_track\" names no texture"},
        {"<slider_widget id='d' slider_template='missing'/>",
         {0, 0},
         0,
         "image \"no_thumb\" names no texture"},
        {"<slider_widget id='e' slider_template='missing' width='80'/>", {80, 0}, 0, nullptr},
        {"<slider_widget id='f' slider_template='s' value='1e30'/>", {200, 10}, 1, nullptr},
        {"<slider_widget id='g' slider_template='s' value='-4'/>", {200, 10}, 0, nullptr},
        {"<slider_widget id='h' slider_template='s' value='nan'/>", {200, 10}, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        CSliderWidgetPtr s = Slider(c.element, 300, 300);
        EXPECT_EQ(s->GetSize(), c.size);
        EXPECT_EQ(s->GetValue(), c.value);
        if (c.warning)
        {
            EXPECT_EQ(Warned(c.warning), 1);
        }
        Click(310, 305);
        Move(500, 305);
        Frame();
        EXPECT_FALSE(s->IsDragging());
        s->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
    // 'f' is pressed on its track; 'g' and 'h' on their thumbs, which also sound on release.
    EXPECT_EQ(SoundsPlayed(), Events(5, "slide"));
    EXPECT_EQ(CountLog("[gui][3]"), 0);
}

} // namespace
} // namespace ko::test

// Widget sounds through the audio manager: the button's three sounds by real clicks, the window's
// opening and closing sounds, and names that play nothing.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/Window.h"
#include "gui/WidgetSound.h"
#include "gui/widgets/ButtonWidget.h"

namespace ko::test
{
namespace
{
using gui::CButtonWidget;
using gui::CButtonWidgetPtr;
typedef std::vector<std::string> Names;

class WidgetSounds : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        DeclareSounds({"over", "press", "denied", "open", "close"});
        Texture("strip", 80, 20, 0xFF405060u);
        templates =
            &Xml("<GUITemplates>"
                 "<button_template id='loud' image='strip' sound_on_press='press' sound_on_over='over'"
                 " sound_on_disabled_press='denied'/>"
                 "<button_template id='quiet' image='strip'/>"
                 "<window_template id='w' open_sound='open' close_sound='close'/>"
                 "</GUITemplates>");
    }
    CButtonWidgetPtr Button(const std::string& element, gui::CBaseWidget& parent)
    {
        CButtonWidgetPtr b(new CButtonWidget());
        b->Load(Xml(element), *templates);
        parent.AddWidget(b);
        return b;
    }
    const core::CSettingsGroup* templates = nullptr;
};

TEST_F(WidgetSounds, ButtonSoundsByRealClicks)
{
    boost::intrusive_ptr<gui::CBaseWindow> window(new gui::CBaseWindow(StringA88("main")));
    window->SetSize(1024, 768);
    CButtonWidgetPtr loud = Button("<button_widget button_template='loud'/>", *window);
    CButtonWidgetPtr quiet = Button("<button_widget button_template='quiet'/>", *window);
    quiet->SetOffset(100, 0);
    Show(window);
    Frame();

    Move(5, 5);
    Move(6, 6); // still over: no second sound
    Click(6, 6);
    Frame();
    EXPECT_EQ(SoundsPlayed(), (Names{"over", "press"}));
    // Released outside: no press sound.
    Press(6, 6);
    Release(500, 500);
    Frame();
    EXPECT_EQ(SoundsPlayed().size(), 2u);
    // A button without sound names plays nothing.
    Move(105, 5);
    Click(105, 5);
    Frame();
    EXPECT_EQ(SoundsPlayed().size(), 2u);
    // A disabled button clicked inside plays its own sound, outside nothing.
    loud->DisableButton(true);
    Click(6, 6);
    Press(6, 6);
    Release(600, 6);
    Frame();
    EXPECT_EQ(SoundsPlayed(), (Names{"over", "press", "denied"}));
}

TEST_F(WidgetSounds, WindowOpensAndClosesWithItsSounds)
{
    gui::CWindowPtr first(new gui::CWindow());
    first->Load(Xml("<window window_template='w'/>"), *templates);
    Show(first);
    Frame();
    EXPECT_EQ(SoundsPlayed(), (Names{"open"}));
    Show(gui::CWindowPtr(new gui::CWindow()));
    Frame();
    EXPECT_EQ(SoundsPlayed(), (Names{"open", "close"}));
}

// A window added again as the same child window opens again, with its sound.
TEST_F(WidgetSounds, ChildWindowAddedTwicePlaysItsOpenSoundTwice)
{
    gui::CWindowPtr main(new gui::CWindow());
    Show(main);
    Frame();
    gui::CWindowPtr child(new gui::CWindow());
    child->Load(Xml("<window window_template='w'/>"), *templates);
    main->AddChildWindow(child);
    main->AddChildWindow(child);
    EXPECT_EQ(main->GetChildWindow(), child);
    EXPECT_EQ(child->GetParentWindow(), main.get());
    EXPECT_EQ(SoundsPlayed(), (Names{"open", "open"}));
}

TEST_F(WidgetSounds, EmptyOrUnknownNamesPlayNothing)
{
    EXPECT_EQ(gui::PlayWidgetSound(StringA88()), 0u);
    EXPECT_EQ(gui::PlayWidgetSound(StringA88("never_declared")), 0u);
    EXPECT_NE(gui::PlayWidgetSound(StringA88("press")), 0u);
    EXPECT_EQ(SoundsPlayed(), (Names{"press"}));
}

} // namespace
} // namespace ko::test

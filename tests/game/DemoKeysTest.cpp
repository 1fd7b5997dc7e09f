// The demo's menu and dialogs walked by the keyboard, the one highlight the pointer and the keys share, and
// the rows of its lists under the pointer, as the drawn frames and the game's state show them.
#include "DemoFixture.h"
#include "GameFixture.h"
#include "gui/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoKeysTest = ko::test::GameAppFixture;

const std::vector<const char*> kMenuButtons = {"continue", "play",     "levels", "options",
                                               "records",  "profiles", "quit"};

// The button of the window (of those ids) the frame shows highlighted: the one whose surroundings (a few
// pixels left of its left edge, at half its height) are clearly the brightest of all shown buttons'; empty
// when none stands out.
std::string Highlighted(gui::CWindow& window, const std::vector<uint32_t>& frame,
                        const std::vector<const char*>& ids = kMenuButtons)
{
    std::string best;
    int bright = -1, next = -1;
    for (const char* id : ids)
    {
        const auto button = window.GetWidget(StringA88(id), true);
        if (!button || (button->GetFlags() & gui::CBaseWidget::FlagHidden)) continue;
        const misc::FloatVector at = button->GetAbsPos(true) + misc::FloatVector(0, button->GetSize().y / 2);
        const int b = Brightness(PixelAt(frame, int(at.x) - 4, int(at.y)));
        if (b > bright)
            next = bright, bright = b, best = id;
        else
            next = std::max(next, b);
    }
    return bright - next >= 150 ? best : "";
}

// The dialog of the id open over the window once its opening effect has run; none (and a failure) when
// another or none is open.
gui::CWindow* OpenedDialog(DemoPlayer& player, gui::CWindow& over, const char* id)
{
    player.Frames(25);
    EXPECT_EQ(DialogId(over), id);
    return DialogId(over) == id ? ChildDialog(over) : nullptr;
}

// Up and Down move a highlight over the menu's shown buttons, stopping at the ends; Tab moves it on and round
// from the last to the first, Shift+Tab back; Enter presses the highlighted button: Levels, Options and
// Records open their dialogs (Escape closes them again), Quit quits. The steps follow each other.
TEST_F(DemoKeysTest, TheKeyboardWalksTheMenu)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                // The pointer rests off the buttons: the keys alone move the highlight.
                player.Move(misc::FloatVector(100, 700));
                const struct
                {
                    const char* name;
                    std::vector<WPARAM> keys;
                    bool shift;
                    const char* highlighted;
                    const char*
                        opens; // the dialog Enter opens; "quit" when it quits; none when it is not pressed
                } steps[] = {
                    {"the highlight starts on Play", {}, false, "play", nullptr},
                    {"Up at the top stays", {VK_UP}, false, "play", nullptr},
                    {"Down: Levels", {VK_DOWN}, false, "levels", "levels"},
                    {"Down: Options", {VK_DOWN}, false, "options", "options"},
                    {"Tab: Records", {VK_TAB}, false, "records", "records"},
                    {"Tab past Quit goes round to Play", {VK_TAB, VK_TAB, VK_TAB}, false, "play", nullptr},
                    {"Shift+Tab goes back round to Quit", {VK_TAB}, true, "quit", nullptr},
                    {"Down at the end stays; Enter quits", {VK_DOWN}, false, "quit", "quit"},
                };
                for (const auto& step : steps)
                {
                    SCOPED_TRACE(step.name);
                    platform->SetKeyDown(VK_SHIFT, step.shift);
                    for (const WPARAM key : step.keys) player.Key(key);
                    platform->SetKeyDown(VK_SHIFT, false);
                    app.Render();
                    EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), step.highlighted);
                    if (!step.opens) continue;
                    player.Key(VK_RETURN);
                    player.Frames(25);
                    if (std::string(step.opens) == "quit")
                    {
                        EXPECT_TRUE(core::CStandaloneApplicationWindows::Instance()->HasQuit());
                        continue;
                    }
                    EXPECT_EQ(DialogId(*menu), step.opens);
                    player.Key(VK_ESCAPE);
                    player.Frames(25);
                    EXPECT_EQ(DialogId(*menu), "");
                }
            });
}

// The state a button of the window shows (normal, under the pointer, pressed).
int StateOf(gui::CWindow& window, const char* id)
{
    const auto* button = dynamic_cast<gui::CButtonWidget*>(window.GetWidget(StringA88(id), true).get());
    return button ? button->GetButtonState() : -1;
}

// One highlight at a time, shared by the pointer and the keys, the last used leading: a pointer resting on a
// button as the menu comes back takes neither the highlight nor a hover look, so Enter continues the game; a
// pointer moved onto a button takes the highlight there; the keys move it on from there and the button under
// the pointer loses its hover look; Enter presses the highlighted button.
TEST_F(DemoKeysTest, OneHighlightAtATimeTheLastUsedLeads)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
                // In the level the pointer goes where Options is in the menu, which then comes back under it.
                player.Move(kMenuOptions);
                EvalIn("main", "OnLevelMenu()");
                player.Frames(3);
                ASSERT_EQ(player.Main(), menu.get());
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "continue");
                EXPECT_EQ(StateOf(*menu, "options"), gui::CButtonWidget::StateNormal);

                player.Move(kMenuOptions + misc::FloatVector(2, 0));
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "options");
                EXPECT_EQ(StateOf(*menu, "options"), gui::CButtonWidget::StateOver);

                player.Key(VK_DOWN);
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "records");
                EXPECT_EQ(StateOf(*menu, "options"), gui::CButtonWidget::StateNormal);
                player.Frames(2);
                EXPECT_EQ(StateOf(*menu, "options"), gui::CButtonWidget::StateNormal);
                player.Key(VK_RETURN);
                player.Frames(25);
                EXPECT_EQ(DialogId(*menu), "records");
                player.Key(VK_ESCAPE);
                player.Frames(25);
                ASSERT_EQ(DialogId(*menu), "");

                // Back where it starts as the menu comes back, and Enter continues the level.
                EvalIn("main", "OnLevelMenu()");
                player.Frames(3);
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "continue");
                player.Key(VK_RETURN);
                player.Frames(3);
                EXPECT_EQ(MainId(player), "game");
            });
}

// Shift and Tab pressed as one chord and let go before the frame handles them: the Tab's own Shift counts,
// though none is held by then, and the highlight goes back.
TEST_F(DemoKeysTest, ShiftAndTabAsOneChordGoBack)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                player.Move(misc::FloatVector(100, 700));
                const HWND window = core::CStandaloneApplicationWindows::Instance()->GetHWND();
                platform->SetKeyDown(VK_SHIFT, true);
                platform->InjectMessage(window, WM_KEYDOWN, VK_SHIFT, 1);
                platform->InjectMessage(window, WM_KEYDOWN, VK_TAB, 1);
                platform->InjectMessage(window, WM_KEYUP, VK_TAB, 0xC0000001);
                platform->SetKeyDown(VK_SHIFT, false);
                platform->InjectMessage(window, WM_KEYUP, VK_SHIFT, 0xC0000001);
                player.Frames(2);
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "quit");
            });
}

// Each dialog with buttons has the highlight: it starts on the button Enter presses, Tab and Shift+Tab (and
// Up and Down where no list takes them) move it, Enter presses the one highlighted. The steps follow each
// other: Profiles and its question, Levels, Options, the letter and the end, the word between two levels,
// and the drawer's lock in the study.
TEST_F(DemoKeysTest, TabAndEnterWorkInEachDialog)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                // The keys, one after another (a '+' before a key holds Shift with it), then the highlight.
                const auto walk = [&](gui::CWindow& window, const std::vector<const char*>& ids,
                                      const std::vector<std::pair<WPARAM, bool>>& keys)
                {
                    for (const auto& [key, shift] : keys)
                    {
                        platform->SetKeyDown(VK_SHIFT, shift);
                        player.Key(key);
                        platform->SetKeyDown(VK_SHIFT, false);
                    }
                    app.Render();
                    return Highlighted(window, sink->GetFrame(), ids);
                };
                const std::pair<WPARAM, bool> tab{VK_TAB, false}, back{VK_TAB, true}, up{VK_UP, false},
                    down{VK_DOWN, false};

                // The menu's button clicked, and the pointer off every dialog: the keys alone lead.
                const auto fromMenu = [&](const misc::FloatVector& at, const char* id)
                {
                    player.Click(at);
                    player.Move(misc::FloatVector(100, 740));
                    return OpenedDialog(player, *menu, id);
                };
                // Enter, and the dialog over the window is gone.
                const auto enterCloses = [&](gui::CWindow& over)
                {
                    player.Key(VK_RETURN);
                    player.Frames(25);
                    return DialogId(over).empty();
                };

                gui::CWindow* profiles = fromMenu(kMenuProfiles, "profiles");
                ASSERT_NE(profiles, nullptr);
                const std::vector<const char*> profileButtons = {"create", "select", "delete", "close"};
                EXPECT_EQ(walk(*profiles, profileButtons, {}), "select");
                EXPECT_EQ(walk(*profiles, profileButtons, {tab}), "delete");
                EXPECT_EQ(walk(*profiles, profileButtons, {back, back}), "create");
                EXPECT_EQ(walk(*profiles, profileButtons, {back}), "close");
                EXPECT_EQ(walk(*profiles, profileButtons, {tab, tab, tab}), "delete");
                player.Key(VK_RETURN);
                gui::CWindow* confirm = OpenedDialog(player, *profiles, "confirm");
                ASSERT_NE(confirm, nullptr);
                EXPECT_EQ(walk(*confirm, {"yes", "no"}, {}), "no");
                EXPECT_EQ(walk(*confirm, {"yes", "no"}, {tab}), "yes");
                EXPECT_EQ(walk(*confirm, {"yes", "no"}, {tab}), "no");
                EXPECT_TRUE(enterCloses(*profiles));
                EXPECT_EQ(game::CProfileManager::Instance().EnumProfiles(), 1u);
                player.Key(VK_ESCAPE);
                player.Frames(25);
                ASSERT_EQ(DialogId(*menu), "");

                gui::CWindow* levels = fromMenu(kMenuLevels, "levels");
                ASSERT_NE(levels, nullptr);
                EXPECT_EQ(walk(*levels, {"play_level", "back"}, {}), "play_level");
                EXPECT_EQ(walk(*levels, {"play_level", "back"}, {tab}), "back");
                ASSERT_TRUE(enterCloses(*menu));

                gui::CWindow* options = fromMenu(kMenuOptions, "options");
                ASSERT_NE(options, nullptr);
                EXPECT_EQ(walk(*options, {"ok", "cancel"}, {}), "ok");
                EXPECT_EQ(walk(*options, {"ok", "cancel"}, {down}), "cancel");
                EXPECT_EQ(walk(*options, {"ok", "cancel"}, {down, up}), "ok");
                EXPECT_EQ(walk(*options, {"ok", "cancel"}, {back}), "cancel");
                ASSERT_TRUE(enterCloses(*menu));

                // The game's end: Enter reads on from the letter; the end starts on Records, shown as such.
                EvalIn("main", "OnLevelDone('study')");
                ASSERT_NE(OpenedDialog(player, *menu, "letter"), nullptr);
                player.Key(VK_RETURN);
                gui::CWindow* end = OpenedDialog(player, *menu, "the_end");
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(walk(*end, {"records", "menu"}, {}), "records");
                EXPECT_EQ(walk(*end, {"records", "menu"}, {tab}), "menu");
                EXPECT_TRUE(enterCloses(*menu));

                EvalIn("main", "OnLevelDone('attic')");
                ASSERT_NE(OpenedDialog(player, *menu, "level_done"), nullptr);
                player.Key(VK_TAB);
                player.Key(VK_RETURN);
                player.Frames(20);
                ASSERT_EQ(MainId(player), "game");
                EXPECT_EQ(EvalIn("qe_level", "quest.id"), "study");

                player.Move(misc::FloatVector(900, 740));
                EvalIn("qe_level", "study.OpenDrawer()");
                gui::CWindow* lock = OpenedDialog(player, *player.Main(), "drawer_lock");
                ASSERT_NE(lock, nullptr);
                const std::vector<const char*> lockButtons = {"up1",   "up2",   "up3",  "down1",
                                                              "down2", "down3", "open", "leave"};
                EXPECT_EQ(walk(*lock, lockButtons, {}), "open");
                EXPECT_EQ(walk(*lock, lockButtons, {tab}), "leave");
                EXPECT_EQ(walk(*lock, lockButtons, {tab}), "up1");
                player.Key(VK_RETURN);
                EXPECT_EQ(LabelText(*lock, "digit1"), "1");
                EXPECT_EQ(walk(*lock, lockButtons, {down, down, down}), "down1");
                player.Key(VK_RETURN);
                EXPECT_EQ(LabelText(*lock, "digit1"), "0");
                EXPECT_EQ(walk(*lock, lockButtons, {back, back, back, back}), "leave");
                player.Key(VK_RETURN);
                player.Frames(20);
                EXPECT_EQ(ChildDialog(*player.Main()), nullptr);
            });
}

// While a dialog is open over a window, only the dialog shows a highlight: a second rim beside it would read
// as a second choice. Both dialogs leave the highlighted button of the window below in view: the end over
// the menu leaves the top of the menu's first button, the question over Profiles leaves Delete, where Tab
// put the highlight. The window's rim comes back as the dialog over it closes.
TEST_F(DemoKeysTest, AWindowUnderADialogShowsNoHighlight)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                player.Move(misc::FloatVector(100, 740));
                // The rim's left side, near the button's top, clearly brighter than the backdrop just above
                // the rim.
                const auto rimShows = [&](gui::CWindow& window, const char* id)
                {
                    app.Render();
                    const auto button = window.GetWidget(StringA88(id), true);
                    const misc::FloatVector at = button->GetAbsPos(true) + misc::FloatVector(-4, 4);
                    const std::vector<uint32_t>& frame = sink->GetFrame();
                    return Brightness(PixelAt(frame, int(at.x), int(at.y))) -
                               Brightness(PixelAt(frame, int(at.x), int(at.y) - 12)) >=
                           150;
                };

                EXPECT_TRUE(rimShows(*menu, "play"));
                EvalIn("main", "OnLevelDone('study')");
                ASSERT_NE(OpenedDialog(player, *menu, "letter"), nullptr);
                player.Key(VK_RETURN);
                ASSERT_NE(OpenedDialog(player, *menu, "the_end"), nullptr);
                const char* first = IsShown(*menu, "continue") ? "continue" : "play";
                EXPECT_FALSE(rimShows(*menu, first)) << "the menu's rim beside the end's";
                player.Key(VK_ESCAPE);
                player.Frames(25);
                ASSERT_EQ(DialogId(*menu), "");

                player.Click(kMenuProfiles);
                player.Move(misc::FloatVector(100, 740));
                gui::CWindow* profiles = OpenedDialog(player, *menu, "profiles");
                ASSERT_NE(profiles, nullptr);
                player.Key(VK_TAB);
                EXPECT_TRUE(rimShows(*profiles, "delete"));
                player.Key(VK_RETURN);
                ASSERT_NE(OpenedDialog(player, *profiles, "confirm"), nullptr);
                EXPECT_FALSE(rimShows(*profiles, "delete")) << "the rim of Profiles beside the question's";
                player.Key(VK_ESCAPE);
                player.Frames(25);
                ASSERT_EQ(DialogId(*profiles), "");
                EXPECT_TRUE(rimShows(*profiles, "delete"));
            });
}

// In Levels and in Profiles the row under the pointer shows it, selected or not: a bright rim appears around
// that row alone, and goes when the pointer leaves the list.
TEST_F(DemoKeysTest, TheRowUnderThePointerShowsIt)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                ASSERT_NO_FATAL_FAILURE(MakeSecondProfile(player, *menu));
                for (const ListDialog& dialog : kListDialogs)
                {
                    SCOPED_TRACE(dialog.list);
                    gui::CListWidget* list = OpenListDialog(player, *menu, dialog);
                    ASSERT_NE(list, nullptr);
                    // The left end of each row, where its rim runs, at half its height.
                    const auto edges = [&]
                    {
                        app.Render();
                        std::array<int, 2> b{};
                        for (unsigned line : {0u, 1u})
                        {
                            const std::array<int, 4> r = ListRow(*list, line);
                            b[line] = Brightness(PixelAt(sink->GetFrame(), r[0], (r[1] + r[3]) / 2));
                        }
                        return b;
                    };
                    player.Move(misc::FloatVector(100, 740)); // off the dialog
                    const std::array<int, 2> away = edges();
                    for (const unsigned over : {1u, 0u})
                    {
                        SCOPED_TRACE(over == 0 ? "the selected row" : "a row not selected");
                        const std::array<int, 4> r = ListRow(*list, over);
                        player.Move(misc::FloatVector(float(r[2] - 8), float(r[1] + r[3]) / 2));
                        ASSERT_EQ(list->GetOverLine(), int(over));
                        const std::array<int, 2> shown = edges();
                        EXPECT_GE(shown[over] - away[over], 150);
                        EXPECT_EQ(shown[1 - over], away[1 - over]);
                    }
                    player.Move(misc::FloatVector(100, 740));
                    EXPECT_EQ(edges(), away);
                    player.Key(VK_ESCAPE);
                    player.Frames(25);
                    ASSERT_EQ(ChildDialog(*menu), nullptr);
                }
            });
}

} // namespace

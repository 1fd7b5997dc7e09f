// The demo's menu walked by the keyboard, and the rows of its lists under the pointer, as the drawn frames
// show them.
#include "DemoFixture.h"
#include "GameFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoKeysTest = ko::test::GameAppFixture;

const char* const kMenuButtons[] = {"continue", "play", "levels", "options", "records", "profiles", "quit"};

// The menu's button the frame shows highlighted: the one whose surroundings (a few pixels left of its left
// edge, at half its height) are clearly the brightest of all shown buttons'; empty when none stands out.
std::string Highlighted(gui::CWindow& menu, const std::vector<uint32_t>& frame)
{
    std::string best;
    int bright = -1, next = -1;
    for (const char* id : kMenuButtons)
    {
        if (!IsShown(menu, id)) continue;
        const misc::FloatVector at = PointOf(menu, id, 0.0f);
        const int b = Brightness(PixelAt(frame, int(at.x) - 4, int(at.y)));
        if (b > bright)
            next = bright, bright = b, best = id;
        else
            next = std::max(next, b);
    }
    return bright - next >= 150 ? best : "";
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

// The pointer does not move the highlight (a button under the pointer shows that itself): with the pointer
// resting on Records, the highlight stays where the keys put it, and Enter presses that button.
TEST_F(DemoKeysTest, ThePointerLeavesTheHighlightWhereTheKeysPutIt)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                player.Move(PointOf(*menu, "records"));
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "play");
                player.Key(VK_DOWN);
                app.Render();
                EXPECT_EQ(Highlighted(*menu, sink->GetFrame()), "levels");
                player.Key(VK_RETURN);
                player.Frames(25);
                EXPECT_EQ(DialogId(*menu), "levels");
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

// The demo's layout as the drawn frames show it: the drawer lock's title, the Records panel beside the
// menu's welcome line, where the word of the miss pause goes and where the mark of a miss shows.
#include "DemoFixture.h"
#include "GameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoLayoutTest = ko::test::GameAppFixture;

// Runs a statement in the level's state.
void RunInLevel(const char* code)
{
    ko::lua::CLua* lua = ko::lua::CLua::GetLua("qe_level");
    ASSERT_NE(lua, nullptr);
    ASSERT_TRUE(lua->Run(code)) << code;
}

// The pixels that differ between two frames of the same moment, in some channel by at least least.
std::vector<std::pair<int, int>> Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                         int least = 1)
{
    std::vector<std::pair<int, int>> changed;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
            if (most >= least) changed.emplace_back(x, y);
        }
    return changed;
}

// The lines of light text in a rectangle of the frame (rows with a light pixel, next to each other, make
// one line), each as the width its light pixels span.
std::vector<int> TextLineWidths(const std::vector<uint32_t>& frame, int left, int top, int right, int bottom)
{
    std::vector<int> widths;
    bool inLine = false;
    for (int y = top; y < bottom; ++y)
    {
        int first = right, last = left - 1;
        for (int x = left; x < right; ++x)
            if (Brightness(PixelAt(frame, x, y)) > 450) first = std::min(first, x), last = std::max(last, x);
        if (last < first)
        {
            inLine = false;
            continue;
        }
        if (!inLine) widths.push_back(0);
        inLine = true;
        widths.back() = std::max(widths.back(), last - first + 1);
    }
    return widths;
}

// The drawer lock's title reads on one line, or on two lines of like length: no word is left alone on a
// line of its own.
TEST_F(DemoLayoutTest, TheLockTitleIsOneLineOrTwoBalancedOnes)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayStudyFromANewProfile(player, *menu));
                app.Render();
                player.Click(misc::FloatVector(780, 470)); // the drawer: its lock opens over the game
                ASSERT_EQ(DialogId(*player.Main()), "drawer_lock");
                gui::CWindow& lock = *ChildDialog(*player.Main());
                player.Frames(25);
                app.Render();
                const auto title = lock.GetWidget(StringA88("title"));
                ASSERT_NE(title, nullptr);
                const misc::FloatVector at = title->GetAbsPos(true), size = title->GetSize();
                const std::vector<int> lines = TextLineWidths(sink->GetFrame(), int(at.x), int(at.y),
                                                              int(at.x + size.x), int(at.y + size.y));
                ASSERT_GE(lines.size(), 1u);
                ASSERT_LE(lines.size(), 2u);
                if (lines.size() == 2)
                {
                    EXPECT_GE(std::min(lines[0], lines[1]) * 10, std::max(lines[0], lines[1]) * 6)
                        << lines[0] << " and " << lines[1] << " pixels wide";
                }
            });
}

TEST_F(DemoLayoutTest, TheRecordsPanelIsClearOfTheWelcomeLine)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
                player.Click(misc::FloatVector(432 + 80, 430 + 24)); // Records
                ASSERT_EQ(DialogId(*menu), "records");
                gui::CWindow& records = *ChildDialog(*menu);
                player.Move(misc::FloatVector(100, 740));
                app.Render();
                const std::vector<uint32_t>& frame = sink->GetFrame();
                const auto welcome = menu->GetWidget(StringA88("welcome"));
                ASSERT_NE(welcome, nullptr);
                const int left = int(welcome->GetAbsPos(true).x), right = left + int(welcome->GetSize().x);
                // The rim's rows: gold (far redder than blue) across the panel's whole width.
                const int panelLeft = int(records.GetAbsPos(true).x) + 40;
                const int panelRight = int(records.GetAbsPos(true).x + records.GetSize().x) - 40;
                int rim = -1;
                for (int y = 400; y < 768; ++y)
                {
                    int gold = 0;
                    for (int x = panelLeft; x < panelRight; ++x)
                    {
                        const uint32_t p = PixelAt(frame, x, y);
                        gold += int((p >> 16) & 255) > 150 && int((p >> 16) & 255) - int(p & 255) > 90;
                    }
                    if (gold * 10 >= (panelRight - panelLeft) * 8) rim = y;
                }
                ASSERT_GT(rim, 0);
                // The welcome's letters: light grey on the darkened attic.
                int text = 768;
                for (int y = rim + 1; y < 768 && text == 768; ++y)
                    for (int x = left; x < right; ++x)
                        if (Brightness(PixelAt(frame, x, y)) > 380) text = y;
                ASSERT_LT(text, 768) << "the welcome line under the panel";
                EXPECT_GE(text - rim - 1, 8)
                    << "rows between the rim at " << rim << " and the welcome at " << text;
            });
}

TEST_F(DemoLayoutTest, TheMissPauseWordAndTheMissMarkStayInView)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
                app.Render();
                const HWND window = core::CStandaloneApplicationWindows::Instance()->GetHWND();

                // One miss: its mark with the arrow drawn over it, and without the arrow (an inactive window
                // draws no cursor), each against the same moment without the mark. The arrow's frames come
                // first: the window's activation changes the cursor.
                player.Move(kNothing);
                player.Click(kNothing, 1);
                ASSERT_NE(EvalIn("qe_level", "tostring(quest.miss_mark)"), "nil");
                const auto frame = [&](bool cursor, bool mark)
                {
                    RunInLevel(mark ? "quest.miss_mark = quest.miss_mark or kept_mark"
                                    : "kept_mark = quest.miss_mark or kept_mark; quest.miss_mark = nil");
                    if (!cursor) platform->SendMessage(window, WM_ACTIVATEAPP, 0);
                    app.Render();
                    if (!cursor) platform->SendMessage(window, WM_ACTIVATEAPP, 1);
                    return sink->GetFrame();
                };
                const std::vector<uint32_t> withArrow = frame(true, true), arrowOnly = frame(true, false);
                const std::vector<uint32_t> bare = frame(false, true), none = frame(false, false);
                // In view: clearly changed (the arrow lets a little of what lies under it through).
                const size_t shown = Changed(withArrow, arrowOnly, 24).size();
                const size_t whole = Changed(bare, none, 24).size();
                ASSERT_GT(whole, 20u);
                EXPECT_GE(shown * 100, whole * 95)
                    << shown << " of the mark's " << whole << " pixels in view";

                // A run of misses: the pause's word, and the same moment without it.
                player.Frames(60);
                for (int i = 0; i < 5; ++i) player.Click(kNothing + misc::FloatVector(float(i * 20), 0), 2);
                ASSERT_EQ(Said(), "Too many clicks at random: wait a moment.");
                RunInLevel("quest.miss_mark = nil");
                app.Render();
                const std::vector<uint32_t> told = sink->GetFrame();
                RunInLevel("quest.said = nil");
                app.Render();
                const std::vector<std::pair<int, int>> word = Changed(told, sink->GetFrame());
                ASSERT_FALSE(word.empty());
                // Under the roof, above every object to find, and clear of the shelf where the box shows the
                // objects found.
                int top = 768, bottom = -1;
                for (const auto& [x, y] : word) top = std::min(top, y), bottom = std::max(bottom, y);
                EXPECT_GE(top, 0);
                EXPECT_LT(bottom, 60) << "the word's bottom row lies above the objects";
            });
}

} // namespace

// The demo helping a player along, played headless through window messages: Hint when the objects left
// are behind a lock, the Hint button without hints, the carried key and a found object's flight to the
// box, Create in the profiles dialog, and the start that goes on to the menu soon after the bar fades.
#include "DemoFixture.h"
#include "GameFixture.h"

#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/LabelWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoHelpTest = ko::test::GameAppFixture;

const misc::FloatVector kKeyhole(560, 533), kDrawerKnob(780, 446);

game::CProfile& Profile()
{
    return *game::CProfileManager::Instance().GetCurrentProfile();
}

// Only the ring is left in the locked chest (the key in the box, then on the cursor), then only the
// letter in the shut drawer: each Hint spends one hint and sparkles on what opens the way; pressed again
// while it shows it spends nothing. The cases follow one another in one game.
TEST_F(DemoHelpTest, HintPointsAtWhatOpensTheWayWhenOnlyLockedObjectsAreLeft)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    app.Render();

    struct Case
    {
        const char* name;
        std::function<void()> reach; // from the case before
        const char* hinted;
        misc::FloatVector at;
        const char* said;
    };
    const Case cases[] = {
        {"the ring, the key in the box",
         [&]
         {
             for (const misc::FloatVector& at :
                  {kCandle, misc::FloatVector(330, 590), misc::FloatVector(780, 250),
                   misc::FloatVector(930, 530), misc::FloatVector(750, 392), kKey})
                 player.Click(at);
         },
         "key", BoxCell(6), "The chest is locked: take the key from the box below, then click the chest."},
        {"the ring, the key on the cursor", [&] { player.Click(BoxCell(6)); }, "chest", kKeyhole, "nil"},
        {"the letter, the drawer shut",
         [&]
         {
             player.Click(kChest); // the key opens the chest
             app.Render();
             player.Click(misc::FloatVector(560, 532)); // the ring
             ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
             ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
             app.Render();
             for (const misc::FloatVector& at : {misc::FloatVector(680, 322), misc::FloatVector(226, 558),
                                                 misc::FloatVector(890, 342), misc::FloatVector(240, 112)})
                 player.Click(at);
         },
         "drawer", kDrawerKnob, "nil"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.reach());
        // Nothing left in plain sight: the old hint never had a target here.
        ASSERT_EQ(EvalIn("qe_level", "(function() for _, o in ipairs(quest.objects) do if not "
                                     "o.ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagRemoved) and not "
                                     "o.ReadObjectFlag(qe.CBaseSceneObject.ObjectFlagHidden) then return "
                                     "'seen' end end return 'none' end)()"),
                  "none");
        player.Frames(30); // no flight, no word of before
        app.Render();
        const std::vector<uint32_t> before = sink->GetFrame();
        const int hints = Profile().GetHintsCount(), uses = Profile().GetHintsUseCount();
        ASSERT_GT(hints, 0);

        player.Click(kHint, 10);
        EXPECT_EQ(Profile().GetHintsCount(), hints - 1);
        EXPECT_EQ(Profile().GetHintsUseCount(), uses + 1);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), c.hinted);
        EXPECT_EQ(EvalIn("qe_level", "quest.hinted_at.x .. ' ' .. quest.hinted_at.y"),
                  EvalIn("qe_level",
                         "(" + std::to_string(c.at.x) + ") .. ' ' .. (" + std::to_string(c.at.y) + ")"));
        EXPECT_EQ(Said(), c.said);
        player.Frames(20);
        app.Render();
        EXPECT_GT(BrighterAround(before, sink->GetFrame(), c.at, 40), 40) << "no sparkle there";

        // Again while it shows: seen again, nothing spent.
        player.Click(kHint, 10);
        EXPECT_EQ(Profile().GetHintsCount(), hints - 1);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.hinted.GetId())"), c.hinted);
    }
    // The step taken (the drawer opened), the sparkle on the way goes out.
    EXPECT_EQ(EvalIn("qe_level", "tostring(quest.sparkle ~= nil)"), "true");
    EvalIn("qe_level", "study.DrawerOpened()");
    player.Frames(2);
    EXPECT_EQ(EvalIn("qe_level", "tostring(quest.sparkle)"), "nil");
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("[lua]"), 0u);
}

// Without hints left the Hint button looks spent, and a press says so beside it, on the shelf.
TEST_F(DemoHelpTest, HintButtonLooksSpentWithoutHints)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    auto* button = WidgetOf<gui::CButtonWidget>(*player.Main(), "hint");
    ASSERT_NE(button, nullptr);
    app.Render();
    const std::vector<uint32_t> ready = Patch(sink->GetFrame(), kHint, 70, 20);
    EXPECT_EQ(button->GetColor().alpha, 255);

    for (const misc::FloatVector& at : {kCandle, misc::FloatVector(330, 590), misc::FloatVector(780, 250)})
    {
        player.Click(kHint, 5);
        player.Click(at);
    }
    ASSERT_EQ(Profile().GetHintsCount(), 0);
    EXPECT_LT(button->GetColor().alpha, 255);
    player.Move(misc::FloatVector(600, 300)); // the pointer off the button
    player.Frames(20);
    app.Render();
    const std::vector<uint32_t> spent = Patch(sink->GetFrame(), kHint, 70, 20);
    const auto sum = [](const std::vector<uint32_t>& patch)
    {
        long total = 0;
        for (uint32_t p : patch) total += long(p & 255) + long((p >> 8) & 255) + long((p >> 16) & 255);
        return total;
    };
    EXPECT_LT(sum(spent) * 10, sum(ready) * 8) << "the button looks as before";

    player.Click(kHint, 5);
    EXPECT_EQ(Said(), "No hints left.");
    EXPECT_EQ(Profile().GetHintsCount(), 0);
    // Under the button, over the hints left, its backing (8 pixels beside the text) clear of the box's
    // first cell.
    const float x = std::stof(EvalIn("qe_level", "quest.said.x")),
                y = std::stof(EvalIn("qe_level", "quest.said.y")),
                width =
                    std::stof(EvalIn("qe_level", "ko.core.g_Application.GetFontManager().GetItem('default')"
                                                 ".GetStringWidth(quest.said.text)"));
    EXPECT_GE(x - 8, 0);
    EXPECT_LE(x + width + 8, BoxCell(1).x - 48);
    EXPECT_GE(y, 666 + 48);
    EXPECT_LT(y, 762);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// A found object flies to its cell: the cell stays empty until it lands. The key taken onto the cursor
// leaves its cell empty (it is drawn once, on the cursor) and is back in it when the cursor lets it go.
TEST_F(DemoHelpTest, FoundObjectsFlyToTheBoxAndTheCarriedKeyLeavesItsCell)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
    player.Move(misc::FloatVector(600, 300));
    app.Render();
    const std::vector<uint32_t> empty = sink->GetFrame();
    const auto cell = [](const std::vector<uint32_t>& frame) { return Patch(frame, BoxCell(1), 46, 50); };

    // The key, found: it leaves its place for its cell on a short flight, and the box draws it only once
    // it has landed.
    const auto alpha = []
    { return EvalIn("qe_level", "quest.box.GetObject(0).InventState.get().GetColor().Alpha"); };
    player.Click(kKey, 1);
    EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");
    EXPECT_EQ(alpha(), "0");
    player.Frames(9);
    app.Render();
    const std::vector<uint32_t> midway = sink->GetFrame();
    EXPECT_EQ(alpha(), "0");
    player.Frames(15);
    player.Move(misc::FloatVector(600, 300));
    app.Render();
    EXPECT_EQ(alpha(), "255");
    const std::vector<uint32_t> landed = cell(sink->GetFrame());
    EXPECT_NE(landed, cell(empty));
    EXPECT_NE(cell(midway), landed) << "popped into the box";
    // Half way in time it is most of the way there, between its place and its cell.
    const misc::FloatVector between = kKey + (BoxCell(1) - kKey) * 0.75f;
    EXPECT_NE(Patch(midway, between, 16, 10), Patch(empty, between, 16, 10)) << "not on its way";

    // Carried: the cell is empty, the key rides on the cursor.
    player.Click(BoxCell(1));
    ASSERT_EQ(EvalIn("qe_level", "tostring(quest.IsCarrying('key'))"), "true");
    player.Move(misc::FloatVector(600, 300));
    app.Render();
    EXPECT_EQ(cell(sink->GetFrame()), cell(empty));
    EXPECT_NE(Patch(sink->GetFrame(), misc::FloatVector(600, 300), 30, 14),
              Patch(empty, misc::FloatVector(600, 300), 30, 14))
        << "not on the cursor";
    // A click on nothing of use lets it go: back in its cell.
    player.Click(misc::FloatVector(600, 120));
    ASSERT_EQ(EvalIn("qe_level", "tostring(quest.IsCarrying('key'))"), "false");
    player.Move(misc::FloatVector(600, 300));
    app.Render();
    EXPECT_EQ(cell(sink->GetFrame()), landed);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Create, by its button or by Enter in the name field, makes the new player current and closes the
// dialog; the menu greets the new player, clear of the round window.
TEST_F(DemoHelpTest, CreateClosesTheProfilesDialogWithTheNewPlayerCurrent)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    DemoRun run(clock, platform);
    ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
    auto& [sink, app, player, menu] = run;
    const std::pair<const char16_t*, bool> cases[] = {
        {u"Tester", false}, {u"Guest", true}, {u"Third", false}};
    for (const auto& [name, byEnter] : cases)
    {
        SCOPED_TRACE(WideToUtf8(name));
        if (!ChildDialog(*menu)) player.Click(PointOf(*menu, "profiles"));
        gui::CWindow* profiles = ChildDialog(*menu);
        ASSERT_NE(profiles, nullptr);
        ASSERT_EQ(std::string(profiles->GetId().c_str()), "profiles");
        player.Click(PointOf(*profiles, "name"));
        player.Type(name);
        if (byEnter)
            player.Key(VK_RETURN);
        else
            player.Click(PointOf(*profiles, "create"));
        player.Frames(20);
        EXPECT_EQ(ChildDialog(*menu), nullptr);
        ASSERT_NE(game::CProfileManager::Instance().GetCurrentProfile(), nullptr);
        EXPECT_EQ(Profile().GetName(), name);
        auto* welcome = WidgetOf<gui::CLabelWidget>(*menu, "welcome");
        ASSERT_NE(welcome, nullptr);
        EXPECT_EQ(welcome->GetText(), u"Welcome, " + std::u16string(name) + u"!");
    }
    EXPECT_NE(SavedFile(folder, "saves.xml").find("current_profile_name=\"Third\""), std::string::npos);
    // The greeting lies on the screen, clear of the round window and its moon (a disc of radius 82, frame
    // included, about (512, 150) of the menu's picture).
    auto* welcome = WidgetOf<gui::CLabelWidget>(*menu, "welcome");
    ASSERT_NE(welcome, nullptr);
    const misc::FloatVector at = welcome->GetOffset(), size = welcome->GetSize();
    EXPECT_LE(at.y + size.y, 768);
    const float nearestX = std::clamp(512.0f, at.x, at.x + size.x),
                nearestY = std::clamp(150.0f, at.y, at.y + size.y);
    EXPECT_GT(std::hypot(nearestX - 512, nearestY - 150), 82.0f);
    app.DoShutdown();
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// From the run command's start, the menu follows the progress bar's fade within three seconds, at a first
// run and with a player.
TEST_F(DemoHelpTest, TheMenuFollowsTheBarsFadeWithinThreeSeconds)
{
    CopyDemo(folder.Path(), "0");
    for (const bool withPlayer : {false, true})
    {
        SCOPED_TRACE(withPlayer ? "with a player" : "a first run");
        ScopedPresentSink sink;
        game::CApp app;
        ASSERT_TRUE(app.Init());
        sink.Register();
        if (withPlayer)
        {
            game::CProfileManager::Instance().CreateProfile(u"Tester", true);
            ASSERT_TRUE(game::CProfileManager::Instance().Save());
        }
        const boost::intrusive_ptr<game::CLoadWindow> loading = OpenLoadingWindow(app);
        int frame = 0, faded = -1;
        for (; frame < 1000 && app.GetMainWindow().get() == loading.get(); ++frame)
        {
            clock.Advance(20);
            app.Tick();
            if (faded < 0 && loading->IsFadedOut()) faded = frame;
        }
        ASSERT_GE(faded, 0) << "the bar never faded";
        ASSERT_NE(app.GetMainWindow().get(), loading.get());
        EXPECT_LE((frame - faded) * 20, 3000);
        const auto* menu = dynamic_cast<gui::CWindow*>(app.GetMainWindow().get());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(std::string(menu->GetId().c_str()), "menu");
        app.DoShutdown();
        Reset();
    }
}

} // namespace

// The demo's levels as a search: the objects among clutter, each in the light and the palette of the clutter
// about it and no larger than all of it, taking a click exactly where it shows and found by eye (the hand
// only over what works otherwise); a click on nothing answered, and a run of them paused; cursors that point
// with their tip and let the words under them be read; the records' marked row and every list row readable.
#include "DemoFixture.h"
#include "DemoGameClutter.h"
#include "GameFixture.h"

#include "gui/Cursor.h"
#include "quest/model/ImageObject.h"
#include "quest/model/Scene.h"
#include "quest/widgets/SceneWidget.h"
#include "sound/SoundType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoSearchTest = ko::test::GameAppFixture;

// Off the scene, below the objects box: the pointer there names nothing.
const misc::FloatVector kAway(512, 762);

// An object of the quest and its middle (its offset in quest.xml).
struct Placed
{
    const char* id;
    misc::FloatVector at;
    bool clearParts; // a clear fill makes its holes and gaps take a click too
};

const std::vector<Placed> kAttic = {{"candle", {205, 318}, false},  {"book", {330, 590}, false},
                                    {"watch", {780, 250}, false},   {"bottle", {930, 530}, false},
                                    {"feather", {750, 392}, false}, {"key", {90, 590}, true}};
const std::vector<Placed> kStudy = {{"globe", {680, 322}, false},
                                    {"spectacles", {250, 560}, true},
                                    {"teacup", {890, 342}, false},
                                    {"inkwell", {240, 112}, false}};

// For every object of the scene: the pixels drawn for it (those that change when it is hidden) all take a
// click for it, so none of another object's visible pixels does; and, but for the clear parts of the
// objects that have them, it takes a click nowhere else (not under the clutter in front of it). Then a
// click at each one's middle finds it.
void ExpectClickAreasAsDrawn(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink,
                             const std::vector<Placed>& objects)
{
    qe::CScene* scene = SceneOf(player);
    ASSERT_NE(scene, nullptr);
    player.Move(kAway);
    app.Render();
    const std::vector<uint32_t> all = sink.GetFrame();
    app.Render();
    ASSERT_EQ(sink.GetFrame(), all) << "the frame stands still between draws";
    for (const Placed& placed : objects)
    {
        SCOPED_TRACE(placed.id);
        qe::CBaseSceneObject* object = ObjectOf(*scene, placed.id);
        ASSERT_NE(object, nullptr);
        const int flags = object->GetObjectFlags();
        object->SetObjectFlags(flags | qe::CBaseSceneObject::ObjectFlagHidden);
        app.Render();
        const std::vector<uint32_t> without = sink.GetFrame();
        object->SetObjectFlags(flags);

        // Whether the pixel shows the object, and whether it takes a click for it, about its middle.
        constexpr int kReach = 80;
        const int x0 = int(placed.at.x) - kReach, y0 = int(placed.at.y) - kReach, side = 2 * kReach;
        std::vector<char> shows(size_t(side) * side), hit(size_t(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const int fx = x0 + x, fy = y0 + y;
                if (fx < 0 || fy < 0 || fx >= 1024 || fy >= 640) continue;
                const size_t i = size_t(fy) * 1024 + size_t(fx);
                shows[size_t(y) * side + x] = (all[i] & 0xFFFFFFu) != (without[i] & 0xFFFFFFu);
                hit[size_t(y) * side + x] =
                    qe::CSceneWidget::HitTest(*scene, misc::FloatVector(float(fx), float(fy))) == object;
            }
        // Within a pixel: a turned object is filtered, so its edge spreads by a pixel; a pixel drawn the same
        // as the scene beneath it does not show, though its neighbours do.
        const auto near = [&](const std::vector<char>& map, int x, int y)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = std::clamp(x + dx, 0, side - 1), ny = std::clamp(y + dy, 0, side - 1);
                    if (map[size_t(ny) * side + nx]) return true;
                }
            return false;
        };
        int drawn = 0, drawnMissed = 0, hitElsewhere = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const size_t i = size_t(y) * side + x;
                drawn += shows[i];
                drawnMissed += shows[i] && !near(hit, x, y);
                hitElsewhere += hit[i] && !near(shows, x, y);
            }
        EXPECT_GT(drawn, 300) << "it shows";
        // A turned thin part may leave a faint pixel a pixel away.
        EXPECT_LE(drawnMissed, drawn / 200);
        if (!placed.clearParts)
        {
            EXPECT_LE(hitElsewhere, drawn / 100);
        }
        EXPECT_EQ(qe::CSceneWidget::HitTest(*scene, placed.at), object) << "at its middle";
    }
    for (const Placed& placed : objects)
    {
        SCOPED_TRACE(placed.id);
        player.Click(placed.at);
        EXPECT_TRUE(ObjectOf(*scene, placed.id)->ReadObjectFlag(qe::CBaseSceneObject::ObjectFlagRemoved));
    }
}

// The height of the light digit on a dial's dark face (radius 32 about its middle).
int DigitHeight(const std::vector<uint32_t>& frame, const misc::FloatVector& middle)
{
    int top = 768, bottom = -1;
    for (int y = int(middle.y) - 30; y < int(middle.y) + 30; ++y)
        for (int x = int(middle.x) - 30; x < int(middle.x) + 30; ++x)
        {
            const uint32_t p = frame[size_t(y) * 1024 + size_t(x)];
            const float dx = float(x) - middle.x, dy = float(y) - middle.y;
            if (dx * dx + dy * dy < 30 * 30 &&
                int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255) > 500)
                top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return bottom - top + 1;
}

// The drawer's lock: its digits fill their dials (half the face's height at least), and a wrong try
// leaves the dials at their numbers while the lock stays open.
void ExpectTheDialsFullAndKept(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink)
{
    player.Click(misc::FloatVector(780, 470)); // the drawer
    ASSERT_NE(player.Main(), nullptr);
    gui::CWindow* lock = ChildDialog(*player.Main());
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(std::string(lock->GetId().c_str()), "drawer_lock");
    player.Click(DialArrow(0, true), 2);
    for (int i = 0; i < 2; ++i) player.Click(DialArrow(1, true), 2);
    for (int i = 0; i < 3; ++i) player.Click(DialArrow(2, true), 2);
    player.Click(kLockOpen);
    player.Frames(100);
    ASSERT_EQ(ChildDialog(*player.Main()), lock);
    EXPECT_EQ(EvalIn("qe_level", "table.concat(drawer_game.digits, ' ')"), "1 2 3");
    for (int dial = 0; dial < 3; ++dial)
    {
        SCOPED_TRACE(dial);
        const std::string id = "digit" + std::to_string(dial + 1);
        EXPECT_EQ(EvalIn("qe_level", "tostring(screens.Widget(quest.window.GetChildWindow().get(), '" + id +
                                         "', 'ko.gui.CLabelWidget').GetText())"),
                  std::to_string(dial + 1));
    }
    player.Move(kAway);
    app.Render();
    for (int dial = 0; dial < 3; ++dial)
        EXPECT_GE(DigitHeight(sink.GetFrame(), DialMiddle(dial)), 32) << dial;
}

TEST_F(DemoSearchTest, EveryObjectTakesAClickWhereItShowsAndIsFoundAtItsMiddle)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        {
            SCOPED_TRACE("the attic");
            ASSERT_NO_FATAL_FAILURE(ExpectClickAreasAsDrawn(player, app, *sink, kAttic));
        }
        player.Click(BoxCell(6)); // the key, onto the cursor, and onto the chest
        player.Click(kChest);
        app.Render();
        player.Click(misc::FloatVector(560, 532)); // the ring
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        {
            SCOPED_TRACE("the study");
            ASSERT_NO_FATAL_FAILURE(ExpectClickAreasAsDrawn(player, app, *sink, kStudy));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTheDialsFullAndKept(player, app, *sink));
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// Whether a name is drawn beside the pointer: the frame drawn again with the game cursor's text emptied
// differs. The text is put back: a pointer kept on the object does not set it again.
bool NameDrawn(game::CApp& app, CMemoryPresentSink& sink)
{
    app.Render();
    const std::vector<uint32_t> with = sink.GetFrame();
    const std::string text = EvalIn("qe_level", "tostring(qe.g_Cursor.Instance().GetHintText())");
    EvalIn("qe_level", "qe.g_Cursor.Instance().SetHintText('', false)");
    app.Render();
    const bool drawn = sink.GetFrame() != with;
    EvalIn("qe_level", "qe.g_Cursor.Instance().SetHintText('" + text + "', false)");
    return drawn;
}

// Over each of the objects, reached from off the scene: the hand and a name where a click does something
// of its own, kept through 20 small moves inside it; else the arrow and no name.
void ExpectCursorsOver(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink,
                       const std::vector<Placed>& objects, bool reacts)
{
    const gui::CCursor& cursor = gui::CCursor::Instance();
    const int kind = reacts ? gui::CCursor::CursorHand : gui::CCursor::CursorPointer;
    for (const Placed& placed : objects)
    {
        SCOPED_TRACE(placed.id);
        player.Move(kAway);
        player.Move(placed.at);
        EXPECT_EQ(cursor.GetCursor(), kind);
        EXPECT_EQ(NameDrawn(app, sink), reacts);
        for (int i = 0; i < 20 && reacts; ++i)
        {
            player.Move(placed.at + misc::FloatVector(float(i % 5 - 2), float(i / 5 - 2)));
            EXPECT_EQ(cursor.GetCursor(), kind) << "move " << i;
        }
    }
}

// Objects are found by eye: over every object to find in both scenes (those that the chest and the drawer
// hide too) the arrow, and no name. The hand and a name only over what a click works on in a way of its
// own (the chest, its keyhole, the drawer, its knob), while it does: open, the chest and the drawer are
// found by eye too.
TEST_F(DemoSearchTest, ObjectsAreFoundByEyeAndTheHandIsForWhatWorks)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        app.Render();
        const std::vector<Placed> chest = {{"chest", kChest, false}, {"keyhole", {560, 533}, false}};
        {
            SCOPED_TRACE("the attic");
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, kAttic, false));
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, chest, true));
        }
        player.Click(kKey);
        player.Click(BoxCell(1)); // the key, onto the cursor, and onto the chest
        player.Click(kChest);
        app.Render();
        {
            SCOPED_TRACE("the attic's chest open");
            ASSERT_NO_FATAL_FAILURE(
                ExpectCursorsOver(player, app, *sink, {{"ring", {560, 532}, false}}, false));
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, chest, false));
        }
        EvalIn("main", "OnLevelDone('attic')");
        player.Frames(2);
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        app.Render();
        const std::vector<Placed> drawer = {{"drawer", {780, 470}, false}, {"knob", {780, 446}, false}};
        {
            SCOPED_TRACE("the study");
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, kStudy, false));
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, drawer, true));
        }
        EvalIn("qe_level", "study.DrawerOpened()");
        app.Render();
        {
            SCOPED_TRACE("the study's drawer open");
            ASSERT_NO_FATAL_FAILURE(
                ExpectCursorsOver(player, app, *sink, {{"letter", {780, 424}, false}}, false));
            ASSERT_NO_FATAL_FAILURE(ExpectCursorsOver(player, app, *sink, {drawer[0]}, false));
        }
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

std::string PictureOf(DemoPlayer& player, const char* id)
{
    qe::CScene* scene = SceneOf(player);
    qe::CBaseSceneObject* object = scene ? ObjectOf(*scene, id) : nullptr;
    return object ? std::string(object->GetSourceId().c_str()) : std::string("no object ") + id;
}

// Found, in the box's cells from the first in the order given, each object is drawn from its whole picture:
// the cell shows what the whole picture draws there, not the picture shaded and cut for the scene.
void ExpectFoundWhole(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink,
                      const std::vector<Placed>& found)
{
    qe::CScene* scene = SceneOf(player);
    ASSERT_NE(scene, nullptr);
    player.Move(kAway);
    app.Render();
    const std::vector<uint32_t> frame = sink.GetFrame();
    for (size_t i = 0; i < found.size(); ++i)
    {
        SCOPED_TRACE(found[i].id);
        auto* image = dynamic_cast<qe::CImageObject*>(ObjectOf(*scene, found[i].id));
        ASSERT_NE(image, nullptr);
        const std::string cut = std::string("obj_") + found[i].id, whole = cut + "_whole";
        EXPECT_EQ(std::string(image->GetSourceId().c_str()), whole);
        const StringA88 shown = image->GetSourceId();
        std::vector<uint32_t> drawnFrom[2];
        for (int k = 0; k < 2; ++k)
        {
            image->SetTextureId(StringA88((k ? whole : cut).c_str()));
            app.Render();
            drawnFrom[k] = sink.GetFrame();
        }
        image->SetTextureId(shown);
        const misc::FloatVector cell = BoxCell(int(i) + 1);
        const std::vector<uint32_t> drawn = Patch(frame, cell, 47, 50);
        EXPECT_EQ(drawn, Patch(drawnFrom[1], cell, 47, 50)) << "drawn whole";
        EXPECT_NE(drawn, Patch(drawnFrom[0], cell, 47, 50)) << "not cut";
    }
}

// The objects, drawn in their scenes' shade and some partly covered, show whole and in full light once found:
// on their way to the box, in it, and in it again when the level is taken up from its save.
TEST_F(DemoSearchTest, FoundObjectsShowWholeOnTheirWayAndInTheBox)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        app.Render();
        for (const Placed& placed : kAttic)
        {
            EXPECT_EQ(PictureOf(player, placed.id), std::string("obj_") + placed.id) << "in the scene";
            player.Click(placed.at, 5);
            EXPECT_EQ(PictureOf(player, placed.id), std::string("obj_") + placed.id + "_whole")
                << "on its way";
            player.Frames(25);
        }
        {
            SCOPED_TRACE("the attic");
            ASSERT_NO_FATAL_FAILURE(ExpectFoundWhole(player, app, *sink, kAttic));
        }
        player.Click(kGameMenu);
        player.Click(kMenuPlay); // Continue
        ASSERT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "6");
        {
            SCOPED_TRACE("the attic taken up");
            ASSERT_NO_FATAL_FAILURE(ExpectFoundWhole(player, app, *sink, kAttic));
        }
        EvalIn("main", "OnLevelDone('attic')");
        player.Frames(2);
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        app.Render();
        for (const Placed& placed : kStudy) player.Click(placed.at);
        {
            SCOPED_TRACE("the study");
            ASSERT_NO_FATAL_FAILURE(ExpectFoundWhole(player, app, *sink, kStudy));
        }
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
    EXPECT_EQ(log.Count("Error using texture"), 0u);
}

// A click on nothing: a soft sound, a mark where it fell that soon goes. Five within two seconds: the
// hourglass for three seconds, clicks on objects do nothing meanwhile, and the first pause says why; the
// second says nothing. Clicks refused by an object (the locked chest) are no misses.
TEST_F(DemoSearchTest, AMissIsAnsweredAndARunOfThemPausesTheScene)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        qe::CScene* scene = SceneOf(player);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(qe::CSceneWidget::HitTest(*scene, kNothing), nullptr);

        player.Move(kNothing);
        app.Render();
        const std::vector<uint32_t> before = sink->GetFrame();
        player.Click(kNothing, 0);
        const sound::CSoundType* miss = core::CAudioManager::Instance().FindSoundType("miss");
        ASSERT_NE(miss, nullptr);
        EXPECT_EQ(miss->GetPlaying(), 1);
        app.Render();
        // The mark stands just above and left of the arrow's tip.
        const misc::FloatVector mark = kNothing - misc::FloatVector(12, 12);
        EXPECT_GT(BrighterAround(before, sink->GetFrame(), mark, 12), 10) << "a mark where it fell";
        player.Frames(30);
        app.Render();
        EXPECT_EQ(BrighterAround(before, sink->GetFrame(), mark, 12), 0) << "the mark has gone";
        EXPECT_EQ(Said(), "nil");

        // The locked chest refuses: no miss, however often.
        for (int i = 0; i < 6; ++i) player.Click(kChest, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "false");
        player.Frames(110);

        for (int i = 0; i < 4; ++i) player.Click(kNothing + misc::FloatVector(float(i * 20), 0), 5);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "false");
        player.Click(kNothing, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "true");
        EXPECT_EQ(Said(), "Too many clicks at random: wait a moment.");
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorHourglass);
        // A move over nothing makes the pointer again, as every move does; the pause keeps the hourglass.
        for (float dx : {10.0f, 30.0f, 50.0f})
        {
            player.Move(kNothing + misc::FloatVector(dx, 0));
            EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorHourglass) << "moved " << dx;
        }
        // The hourglass is the scene's: the Menu button, which works, keeps its hand.
        player.Move(kGameMenu);
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorHand) << "over Menu";
        player.Move(kNothing);
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorHourglass) << "back on the scene";
        player.Click(kCandle, 2);
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "0") << "nothing found while paused";
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorHourglass) << "over the candle";
        player.Frames(150);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "false");
        EXPECT_EQ(gui::CCursor::Instance().GetCursor(), gui::CCursor::CursorPointer)
            << "over the candle again";
        player.Click(kCandle);
        EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "1");

        player.Frames(110);
        for (int i = 0; i < 5; ++i) player.Click(kNothing, 2);
        EXPECT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "true");
        EXPECT_EQ(Said(), "nil") << "said once";
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The changed pixels' box between a frame with the pointer at a point and one with it away.
struct Box
{
    int x0 = 1024, y0 = 768, x1 = -1, y1 = -1;
};

Box ChangedBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    Box box;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            if (a[size_t(y) * 1024 + x] != b[size_t(y) * 1024 + x])
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    return box;
}

// The pointer's arrow points with its tip and the hand with its fingertip: what they draw starts at the
// mouse point (within their dark rims) and lies below it, the arrow to its right. The hand's palm is
// clear: the picture under its middle shows through.
TEST_F(DemoSearchTest, CursorsPointWithTheirTipAndLeaveTheWordsReadable)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        gui::CCursor& cursor = gui::CCursor::Instance();
        const misc::FloatVector at(150, 300); // the menu's wall
        for (const int kind : {int(gui::CCursor::CursorPointer), int(gui::CCursor::CursorHand)})
        {
            SCOPED_TRACE(kind);
            player.Move(misc::FloatVector(900, 80));
            cursor.SetCursor(kind);
            cursor.Update();
            app.Render();
            const std::vector<uint32_t> away = sink->GetFrame();
            player.Move(at);
            cursor.SetCursor(kind);
            cursor.Update();
            app.Render();
            const std::vector<uint32_t> there = sink->GetFrame();
            // Where it was away from is excluded: only the box around the point.
            std::vector<uint32_t> a = away, b = there;
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x)
                    if (std::abs(x - int(at.x)) > 40 || std::abs(y - int(at.y)) > 40)
                        a[size_t(y) * 1024 + x] = b[size_t(y) * 1024 + x];
            const Box box = ChangedBox(a, b);
            EXPECT_GE(box.y0, int(at.y) - 3);
            EXPECT_LE(box.y0, int(at.y));
            EXPECT_GE(box.y1, int(at.y) + 16);
            if (kind == gui::CCursor::CursorPointer)
            {
                EXPECT_GE(box.x0, int(at.x) - 3);
                EXPECT_LE(box.x0, int(at.x));
                EXPECT_GE(box.x1, int(at.x) + 10);
            }
            else
            {
                const size_t palm = size_t(at.y + 14) * 1024 + size_t(at.x + 5);
                EXPECT_EQ(there[palm], away[palm]) << "the palm is clear";
            }
        }
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// WCAG's relative luminance of a pixel.
double Luminance(uint32_t p)
{
    const auto channel = [](uint32_t c)
    {
        const double v = double(c & 255) / 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(p >> 16) + 0.7152 * channel(p >> 8) + 0.0722 * channel(p);
}

// The row of the last game's place, marked in the records: its name against the mark's colour (the
// commonest of the row) has a contrast of at least 4.5:1.
TEST_F(DemoSearchTest, TheMarkedRowOfTheRecordsIsReadable)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        EvalIn("main", "game.g_RecordTable.Instance().AddRecord("
                       "game.g_ProfileManager.Instance().GetCurrentProfile(), 1234)");
        player.Click(misc::FloatVector(432 + 80, 430 + 24)); // Records
        gui::CWindow* records = ChildDialog(*menu);
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(std::string(records->GetId().c_str()), "records");
        ASSERT_TRUE(IsShown(*records, "table"));
        player.Move(kAway);
        app.Render();
        const std::vector<uint32_t> frame = sink->GetFrame();
        // A row's commonest colour (its back) and its brightest pixel (its text).
        const auto row = [&](const char* id, uint32_t& back, double& brightest)
        {
            const auto name = records->GetWidget(StringA88(id), true);
            ASSERT_NE(name, nullptr);
            const misc::FloatVector middle = name->GetAbsPos(true) + name->GetSize() * 0.5f;
            std::map<uint32_t, int> counts;
            brightest = 0;
            for (int y = int(middle.y) - 12; y < int(middle.y) + 12; ++y)
                for (int x = int(middle.x) - 120; x < int(middle.x) + 120; ++x)
                {
                    const uint32_t p = frame[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu;
                    ++counts[p];
                    brightest = std::max(brightest, Luminance(p));
                }
            back = std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; })
                       ->first;
        };
        uint32_t marked = 0, plain = 0;
        double text = 0, none = 0;
        ASSERT_NO_FATAL_FAILURE(row("name1", marked, text));
        ASSERT_NO_FATAL_FAILURE(row("name2", plain, none));
        ASSERT_NE(marked, plain) << "the first row is marked";
        const double contrast = (text + 0.05) / (Luminance(marked) + 0.05);
        EXPECT_GE(contrast, 4.5) << std::hex << marked;
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// The WCAG contrast of a row of the frame: its text (the pixel farthest from its back in luminance)
// against its back (its commonest colour).
double RowContrast(const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1)
{
    std::map<uint32_t, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++counts[frame[size_t(y) * 1024 + size_t(x)] & 0xFFFFFFu];
    const uint32_t back = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; })
                              ->first;
    double contrast = 1;
    for (const auto& [p, count] : counts)
    {
        const double a = Luminance(p), b = Luminance(back);
        contrast = std::max(contrast, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return contrast;
}

// Every row of the lists of Levels and Profiles can be read in each of its states: normal, under the
// pointer, selected, and selected under the pointer. On the drawn frame, each row's text against its back
// has a contrast of at least 4.5:1.
TEST_F(DemoSearchTest, EveryListRowIsReadableInEachState)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(MakeTesterProfile(player, *menu));
        ASSERT_NO_FATAL_FAILURE(MakeSecondProfile(player, *menu));
        for (const ListDialog& dialog : kListDialogs)
        {
            SCOPED_TRACE(dialog.list);
            gui::CListWidget* list = OpenListDialog(player, *menu, dialog);
            ASSERT_NE(list, nullptr);
            for (const unsigned over : {1u, 0u})
            {
                // The pointer at the row's right end, clear of its text.
                const std::array<int, 4> r = ListRow(*list, over);
                player.Move(misc::FloatVector(float(r[2] - 8), float(r[1] + r[3]) / 2));
                ASSERT_EQ(list->GetOverLine(), int(over));
                ASSERT_EQ(list->GetSelectedLine(), 0);
                app.Render();
                for (const unsigned line : {0u, 1u})
                {
                    // Inside the rim that marks the row under the pointer: the text against its back.
                    const std::array<int, 4> box = ListRow(*list, line);
                    const double contrast =
                        RowContrast(sink->GetFrame(), box[0] + 3, box[1] + 3, box[2] - 40, box[3] - 3);
                    EXPECT_GE(contrast, 4.5) << (line == 0 ? "selected" : "not selected")
                                             << (line == over ? ", under the pointer" : "");
                }
            }
            player.Key(VK_ESCAPE);
            player.Frames(25);
            ASSERT_EQ(ChildDialog(*menu), nullptr);
        }
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

// ---- objects that blend into their scene ---------------------------------------------------------------

// Saturation as chroma: the strongest channel less the weakest, from 0 to 1. Unlike the colour wheel's
// saturation, it does not call a dark brown vivid.
double Saturation(uint32_t p)
{
    const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
    return double(std::max({r, g, b}) - std::min({r, g, b})) / 255;
}

// How a thing looks on the frame: the sums of luminance and saturation over the pixels it shows, and the
// pixels it covers.
struct Look
{
    double luminance = 0, saturation = 0;
    int shown = 0, area = 0;

    void Add(uint32_t p)
    {
        luminance += Luminance(p);
        saturation += Saturation(p);
        ++shown;
    }
    double MeanLuminance() const { return shown ? luminance / shown : 0; }
    double MeanSaturation() const { return shown ? saturation / shown : 0; }
    std::string Text() const
    {
        std::ostringstream text;
        text << "luminance " << MeanLuminance() << ", saturation " << MeanSaturation() << ", area " << area;
        return text.str();
    }
};

// A piece of a scene's clutter as the frame shows it: where the generator painted it, less what a piece
// painted later or a scene object covers.
struct Piece
{
    Look look;
    int x0 = 1024, y0 = 640, x1 = -1, y1 = -1; // the box of the pixels shown
    std::vector<size_t> pixels;
};

// The clutter's pieces, from the generator's own records of the shapes it painted, in its order; bare is the
// frame drawn with every scene object hidden, which shows the scene's picture alone.
std::vector<Piece> PiecesAsShown(const std::vector<tools::demo::Thing>& things,
                                 const std::vector<uint32_t>& frame, const std::vector<uint32_t>& bare)
{
    std::vector<int> owner(size_t(1024) * 640, -1);
    for (size_t t = 0; t < things.size(); ++t)
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 1024; ++x)
                if (things[t].shape(float(x) + 0.5f, float(y) + 0.5f) < 0)
                    owner[size_t(y) * 1024 + x] = int(t);
    std::vector<Piece> pieces(things.size());
    for (size_t i = 0; i < owner.size(); ++i)
    {
        if (owner[i] < 0 || (frame[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu)) continue;
        Piece& piece = pieces[size_t(owner[i])];
        piece.look.Add(frame[i]);
        ++piece.look.area;
        piece.pixels.push_back(i);
        const int x = int(i % 1024), y = int(i / 1024);
        piece.x0 = std::min(piece.x0, x), piece.y0 = std::min(piece.y0, y);
        piece.x1 = std::max(piece.x1, x), piece.y1 = std::max(piece.y1, y);
    }
    return pieces;
}

// An object to find as the frame shows it: its area is every pixel that takes a click for it in the engine's
// own hit test (its clear parts too), its colour that of the pixels it visibly paints (those that change when
// it is hidden).
Look ObjectAsShown(game::CApp& app, CMemoryPresentSink& sink, qe::CScene& scene, qe::CBaseSceneObject& object,
                   const misc::FloatVector& at, const std::vector<uint32_t>& frame)
{
    const int flags = object.GetObjectFlags();
    object.SetObjectFlags(flags | qe::CBaseSceneObject::ObjectFlagHidden);
    app.Render();
    const std::vector<uint32_t> without = sink.GetFrame();
    object.SetObjectFlags(flags);
    const auto sum = [](uint32_t p) { return int(p & 255) + int((p >> 8) & 255) + int((p >> 16) & 255); };
    Look look;
    constexpr int kReach = 80;
    for (int y = std::max(int(at.y) - kReach, 0); y < std::min(int(at.y) + kReach, 640); ++y)
        for (int x = std::max(int(at.x) - kReach, 0); x < std::min(int(at.x) + kReach, 1024); ++x)
        {
            if (qe::CSceneWidget::HitTest(scene, misc::FloatVector(float(x), float(y))) != &object) continue;
            ++look.area;
            const size_t i = size_t(y) * 1024 + size_t(x);
            // A clear part's faint fill changes a pixel by a step at most.
            if (std::abs(sum(frame[i]) - sum(without[i])) > 6) look.Add(frame[i]);
        }
    return look;
}

// Every object of the list, as drawn now, lies in the light and the palette of the clutter within 150 pixels
// of its middle: its mean luminance and saturation within the range of those pieces', its area below the
// largest's.
void ExpectBlendingIn(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink,
                      const std::vector<Placed>& objects, const std::vector<tools::demo::Thing>& things)
{
    qe::CScene* scene = SceneOf(player);
    ASSERT_NE(scene, nullptr);
    // The list of the objects to find is drawn over the scene's corner: not measured.
    const auto list = player.Main()->GetWidget(StringA88("objects"));
    ASSERT_NE(list, nullptr);
    const int listFlags = list->GetFlags();
    list->SetFlags(listFlags | gui::CBaseWidget::FlagHidden);
    player.Move(kAway);
    app.Render();
    const std::vector<uint32_t> frame = sink.GetFrame();
    std::vector<std::pair<qe::CBaseSceneObject*, int>> shown;
    for (const qe::CBaseSceneObjectPtrT& object : scene->GetChildList())
        if (object->GetId() != StringA88("background"))
        {
            shown.emplace_back(object.get(), object->GetObjectFlags());
            object->SetObjectFlags(object->GetObjectFlags() | qe::CBaseSceneObject::ObjectFlagHidden);
        }
    app.Render();
    const std::vector<uint32_t> bare = sink.GetFrame();
    for (const auto& [object, flags] : shown) object->SetObjectFlags(flags);
    const std::vector<Piece> pieces = PiecesAsShown(things, frame, bare);

    for (const Placed& placed : objects)
    {
        SCOPED_TRACE(placed.id);
        qe::CBaseSceneObject* object = ObjectOf(*scene, placed.id);
        ASSERT_NE(object, nullptr);
        const Look look = ObjectAsShown(app, sink, *scene, *object, placed.at, frame);
        ASSERT_GT(look.shown, 100) << "it shows";
        std::ostringstream near;
        double lowL = 1e9, highL = -1, lowS = 1e9, highS = -1;
        int largest = 0, count = 0;
        for (size_t p = 0; p < pieces.size(); ++p)
        {
            const Piece& piece = pieces[p];
            const bool isNear = std::any_of(piece.pixels.begin(), piece.pixels.end(),
                                            [&](size_t i)
                                            {
                                                const float dx = float(i % 1024) + 0.5f - placed.at.x,
                                                            dy = float(i / 1024) + 0.5f - placed.at.y;
                                                return dx * dx + dy * dy <= 150.0f * 150.0f;
                                            });
            if (!isNear) continue;
            ++count;
            lowL = std::min(lowL, piece.look.MeanLuminance());
            highL = std::max(highL, piece.look.MeanLuminance());
            lowS = std::min(lowS, piece.look.MeanSaturation());
            highS = std::max(highS, piece.look.MeanSaturation());
            largest = std::max(largest, piece.look.area);
            near << "\n  piece " << p << " (" << piece.x0 << ", " << piece.y0 << ")-(" << piece.x1 << ", "
                 << piece.y1 << "): " << piece.look.Text();
        }
        SCOPED_TRACE("the object: " + look.Text() + "; the clutter near it:" + near.str());
        EXPECT_GE(count, 2);
        EXPECT_GE(look.MeanLuminance(), lowL) << "darker than all";
        EXPECT_LE(look.MeanLuminance(), highL) << "brighter than all";
        EXPECT_GE(look.MeanSaturation(), lowS) << "greyer than all";
        EXPECT_LE(look.MeanSaturation(), highS) << "more vivid than all";
        EXPECT_LT(look.area, largest) << "the largest";
    }
    list->SetFlags(listFlags);
}

// In both scenes, each object to find shares its neighbourhood's light and palette and is not the largest
// thing there: those in plain sight at the start, the ring in the chest opened, the letter in the drawer.
TEST_F(DemoSearchTest, EveryObjectBlendsIntoTheClutterAboutIt)
{
    CopyDemo(folder.Path(), "1");
    LogCapture log;
    {
        DemoRun run(clock, platform);
        ASSERT_NO_FATAL_FAILURE(run.Start(clock, platform));
        auto& [sink, app, player, menu] = run;
        ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
        {
            SCOPED_TRACE("the attic");
            ExpectBlendingIn(player, app, *sink, kAttic, tools::demo::AtticThings());
        }
        player.Click(kKey);
        player.Click(BoxCell(1)); // the key, onto the cursor, and onto the chest
        player.Click(kChest);
        {
            SCOPED_TRACE("the attic's chest open");
            ExpectBlendingIn(player, app, *sink, {{"ring", {560, 512}, true}}, tools::demo::AtticThings());
        }
        EvalIn("main", "OnLevelDone('attic')");
        player.Frames(2);
        ASSERT_NO_FATAL_FAILURE(LeaveLevelDone(player));
        ASSERT_EQ(EvalIn("qe_level", "quest.id"), "study");
        {
            SCOPED_TRACE("the study");
            ExpectBlendingIn(player, app, *sink, kStudy, tools::demo::StudyThings());
        }
        EvalIn("qe_level", "study.DrawerOpened()");
        player.Frames(25);
        {
            SCOPED_TRACE("the study's drawer open");
            ExpectBlendingIn(player, app, *sink, {{"letter", {780, 424}, false}}, tools::demo::StudyThings());
        }
        app.DoShutdown();
    }
    EXPECT_EQ(log.Count("Lua Error"), 0u);
}

} // namespace

// The demo's list and cues as a player of the genre meets them, played headless through window messages:
// each listed word names one thing in view that a click finds and no look-alike of the scene, the items
// locked away shown apart in the list until they can be found, a sound for a find, a hint, a lock opening
// and a level done, the level's closing moment before its word, and the slips of the scenes mended (the
// chest's lifted lid, the teapot's foot, the pause's word clear of the box, the miss's broad mark).
#include "DemoFixture.h"
#include "DemoGameClutter.h"
#include "GameFixture.h"

#include "sound/AudioManager.h"
#include "sound/SoundType.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ko;
using namespace ko::test;

namespace
{

using DemoCuesTest = ko::test::GameAppFixture;

const misc::FloatVector kAway(512, 762);

// Whether the sound of sounds.xml is playing now.
bool Playing(const char* id)
{
    const sound::CSoundType* type = core::CAudioManager::Instance().FindSoundType(id);
    return type && type->GetPlaying() > 0;
}

// A row of the list of objects to find, as the level shows it.
struct Entry
{
    std::string name;
    bool found = false, locked = false;
};

std::vector<Entry> Listed()
{
    std::istringstream rows(EvalIn("qe_level",
                                   "(function() local rows = {} for _, e in ipairs(quest.ObjectList()) do "
                                   "rows[#rows + 1] = tostring(e.name) .. '|' .. tostring(e.found) .. '|' "
                                   ".. tostring(e.locked) end return table.concat(rows, '\\n') end)()"));
    std::vector<Entry> list;
    for (std::string row; std::getline(rows, row);)
    {
        const size_t a = row.find('|'), b = row.rfind('|');
        list.push_back(
            {row.substr(0, a), row.substr(a + 1, b - a - 1) == "true", row.substr(b + 1) == "true"});
    }
    return list;
}

// The objects of the scene in view (neither hidden nor found) with the word their name reads as.
std::vector<std::pair<std::string, std::string>> InView()
{
    std::istringstream rows(EvalIn(
        "qe_level",
        "(function() local rows = {} local O = qe.CBaseSceneObject local it = quest.scene.GetObjects() "
        "while not it.IsEnd() do local o = it.Get().get() if not o.ReadObjectFlag(O.ObjectFlagHidden) and "
        "not o.ReadObjectFlag(O.ObjectFlagRemoved) then rows[#rows + 1] = tostring(o.GetId()) .. '|' .. "
        "tostring(screens.Localized(o.GetHint()) or '') end it.Next() end "
        "return table.concat(rows, '\\n') end)()"));
    std::vector<std::pair<std::string, std::string>> objects;
    for (std::string row; std::getline(rows, row);)
    {
        const size_t bar = row.find('|');
        objects.emplace_back(row.substr(0, bar), row.substr(bar + 1));
    }
    return objects;
}

std::set<std::string> Words(const std::string& phrase)
{
    std::set<std::string> words;
    std::string word;
    for (char c : phrase + " ")
        if (std::isalpha(static_cast<unsigned char>(c)))
            word += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!word.empty())
        {
            words.insert(word);
            word.clear();
        }
    return words;
}

// A listed word names a thing of that kind when each of its words is one of the kind's ("Candle" names a
// short candle, "Tall candle" does not).
bool Names(const std::string& listed, const std::string& kind)
{
    const std::set<std::string> want = Words(listed), have = Words(kind);
    for (const std::string& word : want)
        if (!have.count(word)) return false;
    return !want.empty();
}

// A point where a click finds the object: its middle when it shows there, else the first shown point
// about it.
bool ClickPoint(qe::CScene& scene, qe::CBaseSceneObject& object, misc::FloatVector& at)
{
    const misc::FloatVector middle = object.GetPos();
    for (int r = 0; r <= 48; r += 4)
        for (int dy = -r; dy <= r; dy += 4)
            for (int dx = -r; dx <= r; dx += 4)
            {
                at = middle + misc::FloatVector(float(dx), float(dy));
                if (qe::CSceneWidget::HitTest(scene, at) == &object) return true;
            }
    return false;
}

// The list's row of text (from 0) in the frame: its brightest pixel's brightness, and how many of its
// pixels are of a cool grey (blue above red).
struct RowLook
{
    int brightest = 0, cool = 0;
};

RowLook ListRow(const std::vector<uint32_t>& frame, size_t row)
{
    RowLook look;
    const int top = 8 + 36 + 24 * int(row);
    for (int y = top; y < top + 20; ++y)
        for (int x = 866 + 16; x < 866 + 146; ++x)
        {
            const uint32_t p = PixelAt(frame, x, y);
            const int r = int((p >> 16) & 255), b = int(p & 255);
            look.brightest = std::max(look.brightest, Brightness(p));
            look.cool += b > r + 25 && Brightness(p) > 250;
        }
    return look;
}

// The listed words against the scene as drawn now: those locked away, in a cool grey, are exactly the
// expected ones; every other one in the light colour names exactly one object in view, and no thing of
// the scene's clutter is of a listed kind.
void ExpectListAsShown(DemoPlayer& player, game::CApp& app, CMemoryPresentSink& sink,
                       const std::vector<tools::demo::Thing>& things, const std::set<std::string>& locked)
{
    player.Move(kAway);
    app.Render();
    const std::vector<uint32_t> frame = sink.GetFrame();
    const std::vector<Entry> list = Listed();
    ASSERT_FALSE(list.empty());
    std::set<std::string> shownApart;
    const auto inView = InView();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Entry& entry = list[i];
        SCOPED_TRACE(entry.name);
        for (const tools::demo::Thing& thing : things)
            EXPECT_FALSE(Names(entry.name, thing.kind)) << "a look-alike: " << thing.kind;
        if (entry.found) continue;
        const RowLook look = ListRow(frame, i);
        if (entry.locked)
        {
            shownApart.insert(entry.name);
            EXPECT_LT(look.brightest, 520) << "drawn dim";
            EXPECT_GT(look.cool, 15) << "drawn in a cool grey";
            continue;
        }
        EXPECT_GT(look.brightest, 650) << "drawn light";
        EXPECT_EQ(look.cool, 0);
        int named = 0;
        for (const auto& [id, name] : inView) named += name == entry.name;
        EXPECT_EQ(named, 1) << "objects in view of that name";
    }
    EXPECT_EQ(shownApart, locked);
}

// Every object in view of a listed word not yet found, clicked where it shows: each is found with the
// sound of a find, none is a miss.
void FindEveryListedInView(DemoPlayer& player, game::CApp& app)
{
    qe::CScene* scene = SceneOf(player);
    ASSERT_NE(scene, nullptr);
    const std::vector<Entry> list = Listed();
    for (const auto& [id, name] : InView())
    {
        bool listed = false;
        for (const Entry& entry : list) listed |= !entry.found && !entry.locked && entry.name == name;
        if (!listed) continue;
        SCOPED_TRACE(id);
        app.Render(); // the scene's textures, whose pixels the clicks are tested against
        qe::CBaseSceneObject* object = ObjectOf(*scene, id.c_str());
        ASSERT_NE(object, nullptr);
        misc::FloatVector at;
        ASSERT_TRUE(ClickPoint(*scene, *object, at));
        player.Click(at, 0);
        EXPECT_TRUE(object->ReadObjectFlag(qe::CBaseSceneObject::ObjectFlagRemoved));
        EXPECT_TRUE(Playing("find"));
        EXPECT_FALSE(Playing("miss"));
        player.Frames(25);
    }
}

// The attic from a new player's start to its word that it is done: the list with the ring locked away
// until the key opens the chest (heard), a hint (heard), every find (heard), the chest's lid lifted, and
// the level's own moment (heard, sparkling, the scene taking no click) before its word.
TEST_F(DemoCuesTest, TheAtticsListWordsNameOneThingInViewAndItsCuesAreHeard)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
                app.Render();
                {
                    SCOPED_TRACE("the attic at its start");
                    ExpectListAsShown(player, app, *sink, tools::demo::AtticThings(), {"Garnet ring"});
                }
                player.Click(kHint, 1); // a button acts on its release
                EXPECT_TRUE(Playing("hint"));
                player.Frames(25);
                ASSERT_NO_FATAL_FAILURE(FindEveryListedInView(player, app));
                EXPECT_EQ(EvalIn("qe_level", "quest.box.EnumObjects()"), "6");

                // The key, the sixth found, from the box onto the chest: the lock is heard, the lid lifts.
                player.Click(BoxCell(6));
                player.Click(kChest, 0);
                EXPECT_TRUE(Playing("unlock"));
                player.Frames(25);
                player.Move(kAway);
                app.Render();
                {
                    // The lid's lining stands above the chest's body, a light paper, not the red wood.
                    long r = 0, g = 0, b = 0, n = 0;
                    for (int y = 445 + 10; y < 445 + 36; ++y)
                        for (int x = 480 + 30; x < 480 + 130; ++x, ++n)
                        {
                            const uint32_t p = PixelAt(sink->GetFrame(), x, y);
                            r += (p >> 16) & 255, g += (p >> 8) & 255, b += p & 255;
                        }
                    EXPECT_GT(g * 10, r * 8) << "not red";
                    EXPECT_GT((r + g + b) / n, 240) << "light";
                }
                {
                    SCOPED_TRACE("the attic with the chest open");
                    ExpectListAsShown(player, app, *sink, tools::demo::AtticThings(), {});
                }

                // The last find: the level's cue and sparkle; its word only after a moment without clicks.
                ASSERT_NO_FATAL_FAILURE(FindEveryListedInView(player, app));
                EXPECT_TRUE(Playing("level_done"));
                EXPECT_EQ(EvalIn("qe_level", "tostring(IsClikThread())"), "true")
                    << "the scene takes no click";
                player.Frames(25);
                EXPECT_EQ(ChildDialog(*player.Main()), nullptr) << "no word yet";
                EXPECT_EQ(EvalIn("qe_level", "tostring(quest.done_sparkle ~= nil)"), "true");
                player.Frames(40);
                ASSERT_NE(ChildDialog(*player.Main()), nullptr);
                EXPECT_EQ(DialogId(*player.Main()), "level_done");
            });
}

// The study: the letter locked away in the drawer until the lock opens (heard); the teapot stands on the
// desk once the cup before it is taken.
TEST_F(DemoCuesTest, TheStudysListWordsNameOneThingInViewAndItsLockIsHeard)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayStudyFromANewProfile(player, *menu));
                app.Render();
                {
                    SCOPED_TRACE("the study at its start");
                    ExpectListAsShown(player, app, *sink, tools::demo::StudyThings(), {"Sealed letter"});
                }
                ASSERT_NO_FATAL_FAILURE(FindEveryListedInView(player, app));
                player.Move(kAway);
                app.Render();
                // Under the teapot's body, down to the desk's top where the cup stood: porcelain.
                for (int y = 371; y <= 375; ++y)
                    for (int x = 928; x <= 944; x += 4)
                    {
                        const uint32_t p = PixelAt(sink->GetFrame(), x, y);
                        const int r = int((p >> 16) & 255), b = int(p & 255);
                        EXPECT_GT(Brightness(p), 330) << x << ", " << y;
                        EXPECT_LT(std::abs(r - b), 45) << x << ", " << y << ": grey";
                    }

                EvalIn("qe_level", "study.DrawerOpened()");
                player.Frames(1);
                EXPECT_TRUE(Playing("unlock"));
                player.Frames(25);
                {
                    SCOPED_TRACE("the study with the drawer open");
                    ExpectListAsShown(player, app, *sink, tools::demo::StudyThings(), {});
                }
                ASSERT_NO_FATAL_FAILURE(FindEveryListedInView(player, app));
                EXPECT_TRUE(Playing("level_done"));
            });
}

// A run of misses: each mark is a broad cross, and the word on the pause leaves the found objects in the
// box in view.
TEST_F(DemoCuesTest, AMissIsMarkedBroadlyAndThePausesWordLeavesTheBoxInView)
{
    RunDemo(folder.Path(), clock, platform,
            [&](DemoRun& run)
            {
                auto& [sink, app, player, menu] = run;
                ASSERT_NO_FATAL_FAILURE(PlayAtticFromANewProfile(player, *menu));
                app.Render();
                player.Click(kCandle);
                player.Move(kNothing);
                app.Render();
                const std::vector<uint32_t> before = sink->GetFrame();
                player.Click(kNothing, 0);
                app.Render();
                // The light core of the cross, over a few pixels' width along both arms.
                int light = 0;
                for (const uint32_t p : Patch(sink->GetFrame(), kNothing - misc::FloatVector(12, 12), 12, 12))
                    light += Brightness(p) > 550;
                EXPECT_GT(light, 60);
                player.Frames(110);

                const std::vector<uint32_t> box = Patch(before, BoxCell(4), 4 * 96 - 48, 52);
                for (int i = 0; i < 5; ++i) player.Click(kNothing + misc::FloatVector(float(i * 20), 0), 5);
                ASSERT_EQ(EvalIn("qe_level", "tostring(quest.IsBusy())"), "true");
                ASSERT_EQ(Said(), "Too many clicks at random: wait a moment.");
                player.Move(kAway);
                app.Render();
                EXPECT_EQ(Patch(sink->GetFrame(), BoxCell(4), 4 * 96 - 48, 52), box) << "the box as it was";
            });
}

} // namespace

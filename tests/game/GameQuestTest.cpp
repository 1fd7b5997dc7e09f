// The level list: levels of "properties/quest.xml" built one by one as they are asked for, slots that a
// level without an id leaves looking free, and levels that scripts still view after a new load or after
// the list is collected.
#include "game/GameQuest.h"

#include "GameLuaFixture.h"

#include "core/files/GamePack.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace ko::test
{
namespace
{

// "a" twice, one level without an id (two scenes), "b"; a "level" nested in a level is not one of them.
const char kQuest[] = R"(<?xml version="1.0"?>
<Quest>
  <level id="a" s1="a_runs = 1" s2="">
    <level id="nested"/>
    <scene id="a1" size="10 10" offset="0 0" flags="1" script="" group_id=""/>
  </level>
  <other id="b"/>
  <level id="a" s1="second_a" s2=""/>
  <level s1="" s2="">
    <scene id="n1" size="10 10" offset="0 0" flags="1" script="" group_id=""/>
    <scene id="n2" size="10 10" offset="0 0" flags="1" script="" group_id=""/>
  </level>
  <level id="b" s1="" s2="s2 of b"/>
</Quest>)";

class GameQuestTest : public ::testing::Test
{
protected:
    void SetUp() override { core::CGamePack::ResetForTests(); }
    void TearDown() override { core::CGamePack::ResetForTests(); }
    void WriteQuest(const std::string& text) { folder.Write("properties/quest.xml", text); }

    TempFolder folder;
    ScopedCurrentDir here{folder.Path()};
    LogCapture log;
};

TEST_F(GameQuestTest, LevelsAreBuiltOnceOnTheirFirstRequest)
{
    WriteQuest(kQuest);
    game::CGameQuest quest;
    EXPECT_EQ(quest.GetLevelCount(), 0);
    qe::CLevel* a = quest.GetLevelById(StringA88("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(quest.GetLevelCount(), 4);
    // The first element with the id, built whole.
    EXPECT_EQ(a->GetLuaScript(qe::CLevel::ScriptLevel), "a_runs = 1");
    EXPECT_EQ(a->EnumScenes(), 1u);
    EXPECT_EQ(quest.GetLevelById(StringA88("a")), a);
    qe::CLevel* b = quest.GetLevelById(StringA88("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->GetLuaScript(qe::CLevel::ScriptStart), "s2 of b");
    EXPECT_EQ(quest.GetLevelById(StringA88("a")), a);
    EXPECT_EQ(quest.GetLevelById(StringA88("b")), b);
    EXPECT_EQ(log.Count("CGameQuest::Load(): start"), 1u);
    EXPECT_EQ(log.Count("CGameQuest::Load(): done"), 1u);
}

TEST_F(GameQuestTest, UnknownIdsBuildNothing)
{
    WriteQuest(kQuest);
    game::CGameQuest quest;
    for (const char* id : {"nested", "other", "A", "c"})
        EXPECT_EQ(quest.GetLevelById(StringA88(id)), nullptr) << id;
    // The first slot is still free: "b" lands there and "a" next to it.
    qe::CLevel* b = quest.GetLevelById(StringA88("b"));
    qe::CLevel* a = quest.GetLevelById(StringA88("a"));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(quest.GetLevelById(StringA88("b")), b);
}

// A level without an id leaves its slot looking free: asking again builds it afresh in the same slot, and
// the next level asked for takes that slot too. The earlier builds stay whole for whoever holds them.
TEST_F(GameQuestTest, ALevelWithoutAnIdLeavesItsSlotFree)
{
    WriteQuest(kQuest);
    game::CGameQuest quest;
    qe::CLevelPtrT first(quest.GetLevelById(StringA88("")));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetId().empty());
    EXPECT_EQ(first->EnumScenes(), 2u);
    qe::CLevelPtrT second(quest.GetLevelById(StringA88("")));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->EnumScenes(), 2u);
    EXPECT_EQ(second->EnumScenes(), 2u);
    qe::CLevelPtrT a(quest.GetLevelById(StringA88("a")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(second->EnumScenes(), 2u);
    EXPECT_EQ(quest.GetLevelById(StringA88("a")), a.get());
}

// Every quest loader cuts a level's id at a zero byte and at the id's capacity: the list finds a level by
// that cut id, the first of the levels whose id cuts to it, and reports the cut once, as the level is built.
TEST_F(GameQuestTest, LevelsAreFoundByTheirCutIds)
{
    const std::string full(87, 'x');
    WriteQuest("<?xml version=\"1.0\"?>\n<Quest>\n  <level id=\"" + full +
               "yyy\" s1=\"long\" s2=\"\"/>\n  <level id=\"" + full +
               "\" s1=\"whole\" s2=\"\"/>\n  <level id=\"z" + std::string(1, '\0') +
               "tail\" s1=\"zero\" s2=\"\"/>\n  <level id=\"z\" s1=\"plain z\" s2=\"\"/>\n</Quest>");
    game::CGameQuest quest;
    struct Case
    {
        std::string id;
        const char* script;
    };
    const Case cases[] = {{full, "long"}, {"z", "zero"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        qe::CLevel* level = quest.GetLevelById(StringA88(c.id.c_str()));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetLuaScript(qe::CLevel::ScriptLevel), c.script);
        EXPECT_EQ(std::string(level->GetId().c_str()), c.id);
        EXPECT_EQ(quest.GetLevelById(StringA88(c.id.c_str())), level) << "built once";
    }
    EXPECT_EQ(log.Count("string of 90 characters cut to the capacity 87"), 1u);
}

TEST_F(GameQuestTest, MissingOrEmptyQuestHasNoLevels)
{
    struct Case
    {
        const char* name;
        const char* xml; // nullptr: no file
    } cases[] = {
        {"NoFile", nullptr},
        {"NoElement", "<?xml version=\"1.0\"?>\n"},
        {"NoLevels", "<?xml version=\"1.0\"?><Quest><scene id=\"a\"/></Quest>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "properties/quest.xml");
        if (c.xml) WriteQuest(c.xml);
        core::CGamePack::ResetForTests();
        game::CGameQuest quest;
        quest.Load();
        EXPECT_EQ(quest.GetLevelCount(), 0);
        EXPECT_EQ(quest.GetLevelById(StringA88("a")), nullptr);
        EXPECT_EQ(quest.GetLevelById(StringA88("")), nullptr);
    }
}

// A new load drops the built levels: asking again builds anew from the file as it is now.
TEST_F(GameQuestTest, ANewLoadDropsTheBuiltLevels)
{
    WriteQuest(kQuest);
    game::CGameQuest quest;
    qe::CLevelPtrT a(quest.GetLevelById(StringA88("a")));
    WriteQuest("<?xml version=\"1.0\"?><Quest><level id=\"a\" s1=\"changed\" s2=\"\"/></Quest>");
    core::CGamePack::ResetForTests();
    quest.Load();
    EXPECT_EQ(quest.GetLevelCount(), 1);
    qe::CLevel* again = quest.GetLevelById(StringA88("a"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a.get());
    EXPECT_EQ(again->GetLuaScript(qe::CLevel::ScriptLevel), "changed");
    EXPECT_EQ(a->GetLuaScript(qe::CLevel::ScriptLevel), "a_runs = 1");
    EXPECT_EQ(quest.GetLevelById(StringA88("b")), nullptr);
}

// A script's level view stays usable after a new load and after the list itself is collected.
class GameQuestLuaTest : public GameLuaTest
{
};

TEST_F(GameQuestLuaTest, ALevelViewOutlivesANewLoadAndTheList)
{
    ScopedCurrentDir here(m_Folder.Path());
    core::CGamePack::ResetForTests();
    m_Folder.Write("properties/quest.xml", kQuest);
    EXPECT_EQ(Run(R"(
        local quest = game.CGameQuest()
        check_eq(quest.GetLevelById('c'), nil)
        a = quest.GetLevelById('a')
        check_eq(a.GetId().c_str(), 'a')
        quest.Load()
        collectgarbage()
        check_eq(a.GetId().c_str(), 'a')
        check_eq(a.EnumScenes(), 1)
        b = quest.GetLevelById('b')
        quest = nil
        collectgarbage()
        check_eq(a.EnumScenes(), 1)
        check_eq(b.GetId().c_str(), 'b')
    )"),
              "");
    core::CGamePack::ResetForTests();
}

} // namespace
} // namespace ko::test

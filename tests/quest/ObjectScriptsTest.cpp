// The object-script runner: each row of the chunk table, started as a script thread through the
// fixture's thread machinery and resumed frame by frame; hover waits for a running click thread; a
// group's script runs with the group as self; a broken chunk never runs the last object's function;
// self outlives its object's removal.
#include "QuestFixture.h"

#include "quest/threads/LuaThreadManager.h"
#include "quest/threads/ObjectScripts.h"

#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"

namespace ko::test
{
namespace
{

using ko::lua::CLua;
using ko::lua::test::Eval;
using qe::CBaseSceneObject;
using qe::CLuaThreadManager;

qe::CLevel* g_Level = nullptr;

const char* IdOf(const CBaseSceneObject& object)
{
    return object.GetId().c_str();
}
void RemoveFromLevel(const char* id)
{
    if (g_Level && id) g_Level->RemoveObject(StringA88(id));
}

class ObjectScriptsTest : public QuestTest
{
protected:
    void SetUp() override
    {
        QuestTest::SetUp();
        m_Capture = std::make_unique<ko::lua::test::ReportCapture>();
        CLuaThreadManager::ResetForTests();
        LoadFixtureQuest();
        g_Level = &Hall();
        m_Level = std::make_unique<CLua>("qe_level", false);
        ko::lua::BindKO(*m_Level);
        // What the scripts see of an object here: its id, and a holder that keeps it alive.
        using namespace mluabind;
        m_Level->BeginRegistration();
        m_Level->RegisterNamespace(
            DeclareNamespace("qe")
                .AddClass(Class<qe::CTreeNode>("CTreeNode").Counted())
                .AddClass(
                    Class<CBaseSceneObject>("CBaseSceneObject").Base<qe::CTreeNode>().Method("GetId", &IdOf))
                .AddFunction(Function("RemoveFromLevel", &RemoveFromLevel)));
        m_Level->EndRegistration();
        const std::string threads = ReadTextFile(FixturesFolder() / "quest" / "quest.lua");
        ASSERT_TRUE(m_Level->Run(threads));
        // Every thread start is noted with its function and self.
        ASSERT_TRUE(m_Level->Run(std::string(
            "local create = CreateScript "
            "function CreateScript(name, self) table.insert(log, 'create ' .. name .. ' ' .. self.GetId()) "
            "create(name, self) end")));
        CLuaThreadManager::Instance().SetLua(*m_Level);
    }
    void TearDown() override
    {
        CLuaThreadManager::ResetForTests();
        m_Level.reset();
        g_Level = nullptr;
        m_Capture.reset();
        QuestTest::TearDown();
    }

    // One frame of the game's update, in its order: the script threads, then the fades.
    void Frame()
    {
        CLuaThreadManager::Instance().ManageThreads();
        qe::CEffectsList::Instance().Update();
    }
    std::string Log() { return Eval(*m_Level, "table.concat(log, ', ')"); }
    void ClearLog() { ASSERT_TRUE(m_Level->Run(std::string("log = {}"))); }

    std::unique_ptr<CLua> m_Level;
    // Made after the harness's set-up, which takes the log's capture for itself.
    std::unique_ptr<ko::lua::test::ReportCapture> m_Capture;
};

TEST_F(ObjectScriptsTest, ChunksAreTheTablesText)
{
    EXPECT_EQ(qe::detail::BuildObjectChunk("__object_script", "x = 1", true, true),
              "function __object_script(self)\npre_click_event()\nx = "
              "1\nwrone_item_click()\npost_click_event()\nend");
    EXPECT_EQ(qe::detail::BuildObjectChunk("__object_script", "x = 1", false, false),
              "function __object_script(self)\nx = 1\nend");
    EXPECT_EQ(qe::detail::BuildObjectChunk("__object_script", "x = 1", true, false),
              "function __object_script(self)\npre_click_event()\nx = 1\npost_click_event()\nend");
}

TEST_F(ObjectScriptsTest, EachRowOfTheChunkTable)
{
    const struct
    {
        const char* object;
        int index;
        bool click, wrongItem;
        const char* log;   // what the start and the thread's first run leave
        const char* owner; // quest.SetScriptObject's object, when set
    } rows[] = {
        {"key", CBaseSceneObject::ScriptMouseClick, true, true,
         "create __object_script key, pre, wrong item, post", "key"},
        {"key", CBaseSceneObject::ScriptMouseEnter, false, false, "create __object_script key", ""},
        {"key", CBaseSceneObject::ScriptMouseLeave, false, false, "create __object_script key", ""},
        {"key", CBaseSceneObject::ScriptInventoryClick, true, false, "create __object_script key, pre, post",
         "key"},
        {"vase", CBaseSceneObject::ScriptMouseClick, true, true, "create empty_script_function vase, empty",
         "vase"},
        {"vase", CBaseSceneObject::ScriptMouseEnter, false, false, "", ""},
        {"vase", CBaseSceneObject::ScriptMouseLeave, false, false, "", ""},
        {"vase", CBaseSceneObject::ScriptInventoryClick, true, false, "", ""},
        {"exit", CBaseSceneObject::ScriptMouseClick, true, true,
         "create __object_script exit, pre, wrong item, post", "exit"},
    };
    const char* const globals[] = {"clicked", "entered", "left", "used"};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.object) + " " + std::to_string(row.index));
        ClearLog();
        ASSERT_TRUE(m_Level->Run(std::string("clicked, entered, left, used, exit_clicked = nil "
                                             "quest.script_object = nil")));
        CBaseSceneObject* object = HallObject(row.object);
        if (!object) object = HallScene().FindObjectById(StringA88(row.object), true, true);
        if (!object)
            for (const qe::CAreaPtrT& area : HallScene().GetAreaList())
                if (area->GetId() == row.object) object = area.get();
        ASSERT_NE(object, nullptr);
        qe::RunObjectScript(row.index, object, row.click, row.wrongItem);
        EXPECT_EQ(Log(), row.log);
        EXPECT_EQ(Eval(*m_Level, "quest.script_object and quest.script_object.GetId() or ''"), row.owner);
        if (std::string(row.object) == "key")
        {
            EXPECT_EQ(Eval(*m_Level, globals[row.index]), "key");
        }
    }
    EXPECT_EQ(Eval(*m_Level, "exit_clicked"), "true");
    EXPECT_TRUE(m_Capture->Reports().empty());
}

TEST_F(ObjectScriptsTest, AClickThreadRunsAcrossFramesAndHoldsOffHover)
{
    CBaseSceneObject* key = HallObject("key");
    key->SetLuaScript("wait_frames(3) clicked = 'key'", CBaseSceneObject::ScriptMouseClick);
    ClearLog();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, key, true, true);
    EXPECT_TRUE(qe::IsClickThreadRunning());
    EXPECT_EQ(Log(), "create __object_script key, pre");
    for (int frame = 1; frame <= 3; ++frame)
    {
        // Hovering runs nothing while the click thread lives.
        qe::RunMouseEnterScript(key);
        qe::RunMouseLeaveScript(key);
        EXPECT_EQ(Eval(*m_Level, "#threads"), "1");
        Frame();
        EXPECT_EQ(qe::IsClickThreadRunning(), frame < 3) << frame;
    }
    EXPECT_EQ(Log(), "create __object_script key, pre, wrong item, post");
    EXPECT_EQ(Eval(*m_Level, "clicked"), "key");
    qe::RunMouseEnterScript(key);
    EXPECT_EQ(Eval(*m_Level, "entered"), "key");
}

TEST_F(ObjectScriptsTest, AGroupsScriptRunsWithTheGroupAsSelfUnlessTheGroupIsDisabled)
{
    CBaseSceneObject* door = HallObject("door");
    ASSERT_NE(door, nullptr);
    door->SetLuaScript("who = self.GetId()", CBaseSceneObject::ScriptMouseClick);
    CBaseSceneObject* state = HallScene().FindObjectById(StringA88("a"), true, true);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->GetParentGroup(), door);
    ClearLog();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, state, true, true);
    EXPECT_EQ(Eval(*m_Level, "who"), "door");
    EXPECT_EQ(Eval(*m_Level, "quest.script_object.GetId()"), "door");
    EXPECT_EQ(Log(), "create __object_script door, pre, wrong item, post");

    // A disabled group runs nothing: neither its own script nor its children's.
    door->RaiseObjectFlag(CBaseSceneObject::ObjectFlagDisable);
    state->SetLuaScript("who = 'child'", CBaseSceneObject::ScriptMouseClick);
    ClearLog();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, state, true, true);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Eval(*m_Level, "who"), "door");
}

TEST_F(ObjectScriptsTest, ABrokenChunkNeverRunsTheLastObjectsFunction)
{
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, HallObject("key"), true, true);
    ASSERT_EQ(Eval(*m_Level, "clicked"), "key");
    ASSERT_TRUE(m_Level->Run(std::string("clicked = nil")));
    CBaseSceneObject* lamp = HallObject("lamp");
    lamp->SetLuaScript("x = = 1", CBaseSceneObject::ScriptMouseClick);
    lamp->SetLuaScript("y = = 2", CBaseSceneObject::ScriptMouseEnter);
    ClearLog();
    // A click goes on as for an empty script; a hover starts nothing.
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, lamp, true, true);
    qe::RunMouseEnterScript(lamp);
    for (int frame = 0; frame < 2; ++frame) Frame();
    EXPECT_EQ(Log(), "create empty_script_function lamp, empty");
    EXPECT_EQ(Eval(*m_Level, "clicked"), "nil");
    EXPECT_EQ(Eval(*m_Level, "tostring(__object_script)"), "nil");
    EXPECT_EQ(m_Capture->Reports().size(), 2u); // each compile error, reported by the state
}

// The last object's function is cleared past whatever a level script put in place of rawset.
TEST_F(ObjectScriptsTest, TheLastFunctionIsClearedWhateverTheScriptsRawsetIs)
{
    CBaseSceneObject* lamp = HallObject("lamp");
    lamp->SetLuaScript("x = = 1", CBaseSceneObject::ScriptMouseClick);
    ASSERT_TRUE(m_Level->Run(std::string("saved_rawset = rawset")));
    for (const char* replacement : {"rawset = function() end", "rawset = nil"})
    {
        SCOPED_TRACE(replacement);
        qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, HallObject("key"), true, true);
        ASSERT_EQ(Eval(*m_Level, "type(__object_script)"), "function");
        ASSERT_TRUE(m_Level->Run(std::string(replacement)));
        m_Capture->Clear();
        qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, lamp, true, true);
        EXPECT_EQ(Eval(*m_Level, "tostring(__object_script)"), "nil");
        EXPECT_EQ(m_Capture->Reports().size(), 1u); // the compile error alone
        ASSERT_TRUE(m_Level->Run(std::string("rawset = saved_rawset")));
    }
}

// Globals guarded by a script that raises on every write: the chunk's failure is reported, and the
// last object's function is still never run in its place.
TEST_F(ObjectScriptsTest, GuardedGlobalsRaiseOnlyInsideProtectedRuns)
{
    CBaseSceneObject* lamp = HallObject("lamp");
    lamp->SetLuaScript("clicked = 'lamp'", CBaseSceneObject::ScriptMouseClick);
    ASSERT_TRUE(m_Level->Run(
        std::string("setmetatable(_G, { __newindex = function(t, k) error('guarded ' .. k) end })")));
    m_Capture->Clear();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, lamp, true, true);
    for (int frame = 0; frame < 2; ++frame) Frame();
    ASSERT_FALSE(m_Capture->Reports().empty());
    ASSERT_TRUE(m_Level->Run(std::string("setmetatable(_G, nil)")));
    EXPECT_EQ(Eval(*m_Level, "clicked"), "nil");
    EXPECT_NE(m_Capture->Reports().front().find("guarded __object_script"), std::string::npos);
}

// The usual click script removes its own object; the thread still holds it.
TEST_F(ObjectScriptsTest, SelfOutlivesItsObjectsRemoval)
{
    qe::CBaseSceneObjectPtrT key(HallObject("key"));
    key->SetLuaScript("qe.RemoveFromLevel('key') coroutine.yield() collectgarbage() collectgarbage() "
                      "kept = self.GetId()",
                      CBaseSceneObject::ScriptMouseClick);
    const qe::CBaseSceneObject* raw = key.get();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, key.get(), true, true);
    key.reset();
    EXPECT_EQ(HallScene().FindObjectById(StringA88("key"), true, true), nullptr);
    EXPECT_GT(raw->GetRefCount(), 0u);
    Frame();
    EXPECT_EQ(Eval(*m_Level, "kept"), "key");
    ASSERT_TRUE(m_Level->Run(std::string("threads = {} click_thread = nil quest.script_object = nil")));
    lua_gc(m_Level->GetState(), LUA_GCCOLLECT, 0);
}

TEST_F(ObjectScriptsTest, NothingRunsWithoutEitherState)
{
    CBaseSceneObject* key = HallObject("key");
    CLuaThreadManager::Instance().Clear();
    ClearLog();
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, key, true, true);
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, nullptr, true, true);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Eval(*m_Level, "clicked"), "nil");

    // The manager's state without "qe_level": nothing either, and no click thread.
    CLua other("threads_only", false);
    CLuaThreadManager::Instance().SetLua(*m_Level);
    m_Level.reset();
    EXPECT_FALSE(qe::IsClickThreadRunning());
    qe::RunObjectScript(CBaseSceneObject::ScriptMouseClick, key, true, true);
    qe::RunMouseEnterScript(key);
    EXPECT_EQ(CLuaThreadManager::Instance().GetLua(), nullptr);
}

} // namespace
} // namespace ko::test

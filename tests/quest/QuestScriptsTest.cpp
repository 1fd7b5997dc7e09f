// Level and scene scripts run as Lua functions of the level state, and the quest tree as scripts
// reach it through the table "qe": lists, searches, states, fades, and links that read nil once their
// target is gone.
#include "quest/QuestFixture.h"

namespace ko::test
{
namespace
{
using qe::CLevel;

class QuestScripts : public QuestTest
{
};

TEST_F(QuestScripts, LevelAndSceneScriptsRunAsFunctions)
{
    LoadFixtureQuest();
    Lua("quest = {}");
    Hall().RunLevelScript();
    Hall().RunLevelScript();
    EXPECT_EQ(LuaValue<int>("hall_runs"), 2);
    Hall().RunStartLevelScript();
    EXPECT_TRUE(LuaValue<bool>("hall_started"));
    HallScene().RunSceneScript();
    EXPECT_EQ(LuaValue<std::string>("shown_scene"), "hall");

    // The exact chunks: the script between "()\n" (or the scene's parameter) and "\nend".
    Lua("function quest.probe() end");
    Hall().SetLuaScript("src = debug.getinfo(1, 'S').source -- a comment to the end", CLevel::ScriptLevel);
    Hall().RunLevelScript();
    EXPECT_EQ(
        LuaValue<std::string>("src"),
        "function quest.runlevelscript()\nsrc = debug.getinfo(1, 'S').source -- a comment to the end\nend");
    Hall().SetLuaScript("src = debug.getinfo(1, 'S').source", CLevel::ScriptStart);
    Hall().RunStartLevelScript();
    EXPECT_EQ(LuaValue<std::string>("src"),
              "function quest.on_box_take()\nsrc = debug.getinfo(1, 'S').source\nend");
    HallScene().SetScript("src = debug.getinfo(1, 'S').source seen = _current_scene.GetId().c_str");
    HallScene().RunSceneScript();
    EXPECT_EQ(LuaValue<std::string>("src"),
              "function quest.on_show_scene(_current_scene)\nsrc = debug.getinfo(1, 'S').source seen = "
              "_current_scene.GetId().c_str\nend");
}

// An empty script calls nothing; a script that does not compile calls nothing either, so the
// function it would have replaced never runs in its place.
TEST_F(QuestScripts, EmptyOrBrokenScriptsCallNothing)
{
    LoadFixtureQuest();
    Lua("quest = {} calls = 0 "
        "function quest.runlevelscript() calls = calls + 1 end "
        "function quest.on_box_take() calls = calls + 10 end "
        "function quest.on_show_scene() calls = calls + 100 end");
    CLevel& hall = Hall();
    for (const char* script : {"", "this is not lua (", "end"})
    {
        LogCapture log;
        hall.SetLuaScript(script, CLevel::ScriptLevel);
        hall.SetLuaScript(script, CLevel::ScriptStart);
        HallScene().SetScript(script);
        hall.RunLevelScript();
        hall.RunStartLevelScript();
        HallScene().RunSceneScript();
        EXPECT_EQ(LuaValue<int>("calls"), 0) << script;
        EXPECT_EQ(log.Count("[lua][3]") > 0, *script != 0) << script; // a broken chunk is reported
    }
}

// A level script may drop its own state while its chunk runs (here its text closes the function early
// and asks the owner to let the state go): the call after the chunk still finds the state open, and
// the state closes when it is done.
TEST_F(QuestScripts, AScriptThatDropsItsStateFinishesFirst)
{
    LoadFixtureQuest();
    LevelState();
    lua::CLua owner("level_owner", false);
    lua::BindKO(owner);
    ASSERT_TRUE(owner.Run(std::string("g_Level = ko.lua.CLua('qe_level', false)")));
    lua::CLua* level = lua::CLua::GetLua("qe_level");
    ASSERT_NE(level, m_Lua.get());
    lua::BindKO(*level);
    ASSERT_TRUE(
        level->Run(std::string("quest = {} "
                               "function drop() ko.lua.CLua.GetLua('level_owner').Run(std.string('g_Level = "
                               "nil collectgarbage()')) end")));
    const ko::misc::CLifeHandle<lua::CLua> object = level->GetObjectHandle();
    Hall().SetLuaScript("end drop() function __after_drop()", CLevel::ScriptLevel);
    Hall().RunLevelScript();
    EXPECT_TRUE(object.Expired());
    EXPECT_EQ(lua::CLua::GetLua("qe_level"), m_Lua.get());
}

TEST_F(QuestScripts, WithoutTheLevelStateNothingRuns)
{
    LoadFixtureQuest();
    LogCapture log;
    Hall().RunLevelScript();
    Hall().RunStartLevelScript();
    HallScene().RunSceneScript();
    EXPECT_EQ(lua::CLua::GetLua("qe_level"), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(QuestScripts, TheTreeThroughTheTable)
{
    LoadFixtureQuest();
    Lua("function __set_quest(q) quest_ = q end");
    LevelState().CallLuaFunction<void>("__set_quest", m_Quest.get());
    Lua("hall = quest_.GetLevelById(ko.StringA88('hall')) "
        "scene = hall.GetSceneById(ko.StringA88('hall')) "
        "ids = '' "
        "local it = scene.GetObjects() "
        "while not it.IsEnd() do ids = ids .. it.Get().get().GetId().c_str() .. ' ' it.Next() end");
    EXPECT_EQ(LuaValue<std::string>("ids"), "key vase gone door lamp floor ");
    EXPECT_EQ(LuaValue<int>("scene.EnumChilds()"), 8);
    EXPECT_EQ(LuaValue<std::string>("scene.FindObjectById(ko.StringA88('__inv'), true, false).GetFullId()"),
              "hall/__inv");
    EXPECT_EQ(LuaValue<int>("qe.CBaseSceneObject.ObjectFlagSavePos"), 32);
    EXPECT_EQ(LuaValue<int>("qe.CScene.FlagSceneInNewWindow"), 2);
    EXPECT_EQ(LuaValue<int>("qe.CLevel.ScriptStart"), 1);
}

TEST_F(QuestScripts, ScriptsBuildAndChangeTrees)
{
    Lua("scene = qe.CScene() scene.SetId(ko.StringA88('s')) "
        "g = qe.CSceneGroup() g.SetId(ko.StringA88('g')) "
        "a = qe.CImageObject() a.SetId(ko.StringA88('a')) "
        "b = qe.CImageObject() b.SetId(ko.StringA88('b')) "
        "b.RaiseObjectFlag(qe.CBaseSceneObject.ObjectFlagHidden) "
        "g.InsertChild(qe.CBaseSceneObjectPtrT(a), nil) g.InsertChild(qe.CBaseSceneObjectPtrT(b), a) "
        "a.SetParentGroup(g) b.SetParentGroup(g) "
        "scene.InsertObject(qe.CBaseSceneObjectPtrT(g), nil) scene.UpdateTotalChildList() "
        "g.SetCurrent(ko.StringA88('b'), false, 500, nil) "
        "area = qe.CArea() area.SetId(ko.StringA88('z')) "
        "area.InsertPoint(qe.CAreaPointPtrT(qe.CAreaPoint(ko.misc.FloatVector(0, 0))), nil) "
        "scene.InsertArea(qe.CBaseSceneObjectPtrT(area), nil) "
        "scene.InsertArea(qe.CBaseSceneObjectPtrT(a), nil) "
        "copy = scene.Clone()");
    EXPECT_EQ(LuaValue<int>("scene.EnumChilds()"), 2);
    EXPECT_EQ(LuaValue<std::string>("g.GetFirstVisibleState().c_str()"), "b");
    EXPECT_EQ(qe::CEffectsList::Instance().EnumEffects(), 2u);
    EXPECT_EQ(LuaValue<int>("scene.EnumAreas()"), 1); // only areas go into the areas list
    EXPECT_EQ(LuaValue<int>("copy.EnumChilds()"), 2);
    EXPECT_EQ(LuaValue<std::string>("a.GetFullId()"), "s/a");
    {
        LogCapture log;
        EXPECT_TRUE(LevelState().Run("g.InsertChild(qe.CBaseSceneObjectPtrT(g), nil)")); // a cycle: refused
        EXPECT_EQ(log.Count("group \"g\" cannot go into \"g\""), 1u);
    }
    EXPECT_EQ(LuaValue<int>("g.EnumChilds()"), 2);
    Lua("qe.g_EffectsList.Instance().Clear()");
    EXPECT_EQ(qe::CEffectsList::Instance().EnumEffects(), 0u);
}

// The first visible state is a copy: the child it came from may go before the script reads it.
TEST_F(QuestScripts, TheFirstVisibleStateOutlivesItsChild)
{
    Lua("g = qe.CSceneGroup() "
        "local a = qe.CImageObject() a.SetId(ko.StringA88('state_a')) "
        "g.InsertChild(qe.CBaseSceneObjectPtrT(a), nil) a = nil collectgarbage() "
        "id = g.GetFirstVisibleState() "
        "local child = g.GetStateById(id) g.RemoveChild(child) child = nil collectgarbage()");
    EXPECT_EQ(LuaValue<int>("g.EnumChilds()"), 0);
    EXPECT_EQ(LuaValue<std::string>("id.c_str()"), "state_a");
}

// Groups nest at most 256 deep, whichever way a script builds the chain; what is refused is logged,
// and the chain copies and goes without running out of stack.
TEST_F(QuestScripts, GroupChainsStopAtTheirDepth)
{
    Lua(R"(
        function down()
            local root = qe.CSceneGroup()
            local bottom, depth = root, 1
            for i = 2, 100000 do
                local g = qe.CSceneGroup()
                bottom.InsertChild(qe.CBaseSceneObjectPtrT(g), nil)
                if bottom.EnumChilds() == 0 then break end
                bottom, depth = g, depth + 1
            end
            return root, depth, bottom
        end
        function up()
            local bottom = qe.CSceneGroup()
            local top, depth = bottom, 1
            for i = 2, 100000 do
                local g = qe.CSceneGroup()
                g.InsertChild(qe.CBaseSceneObjectPtrT(top), nil)
                if g.EnumChilds() == 0 then break end
                top, depth = g, depth + 1
            end
            return top, depth, bottom
        end)");
    for (const char* build : {"down", "up"})
    {
        {
            LogCapture log;
            EXPECT_TRUE(
                LevelState().Run(std::string("chain, depth, bottom = ") + build + "() copy = chain.Clone()"));
            EXPECT_EQ(log.Count("groups would nest deeper than 256"), 1u) << build;
        }
        EXPECT_EQ(LuaValue<int>("depth"), 256) << build;
        {
            // A group already in the chain cannot go under its own bottom either.
            LogCapture log;
            EXPECT_TRUE(
                LevelState().Run(std::string("bottom.InsertChild(qe.CBaseSceneObjectPtrT(chain), nil)")));
            EXPECT_EQ(log.Count("which it holds"), 1u) << build;
        }
        EXPECT_EQ(LuaValue<int>("bottom.EnumChilds()"), 0) << build;
        Lua("chain, copy, bottom = nil, nil, nil collectgarbage()");
    }
}

// A group reachable along very many paths (each level holding the one below twice) would have every
// frame walk all of them: an insertion that would take a frame's walk from one group past 100,000
// objects is refused as the script's error, whichever way the script builds the levels and whatever it
// inserts, and a frame over what stands ends.
TEST_F(QuestScripts, SharedGroupsStopBeforeAFrameWalksTooMany)
{
    LoadFixtureQuest();
    Lua(R"(
        function doubled(way)
            local top = qe.CSceneGroup()
            local bottom, depth = top, 1
            for i = 2, 30 do
                local g = qe.CSceneGroup()
                local holder, held = bottom, g
                if way == 'up' then holder, held = g, top end
                for k = 1, 2 do holder.InsertChild(qe.CBaseSceneObjectPtrT(held), nil) end
                if holder.EnumChilds() ~= 2 then
                    holder.RemoveChild(held)
                    break
                end
                if way == 'up' then top = g else bottom = g end
                depth = depth + 1
            end
            return top, depth, bottom
        end
        function fill(group, count)
            for i = 1, count do
                local before = group.EnumChilds()
                group.InsertChild(qe.CBaseSceneObjectPtrT(qe.CImageObject()), nil)
                if group.EnumChilds() == before then return i - 1 end
            end
            return count
        end
        function show(scene)
            scene.InsertObject(qe.CBaseSceneObjectPtrT(top), nil)
            scene.UpdateTotalChildList()
            scene.Update()
        end)");
    const std::string walkTooMany = "a frame would walk more than 100000 objects";
    for (const char* way : {"down", "up"})
    {
        {
            // 16 levels: 65,535 walked from the top; the 17th level's second entry would make 131,071.
            LogCapture log;
            EXPECT_TRUE(LevelState().Run(std::string("top, depth, bottom = doubled('") + way + "')"));
            // The script's error: its line and its message box.
            EXPECT_EQ(log.Count(walkTooMany), 2u) << way;
            EXPECT_EQ(log.Count("[lua][3]"), 1u) << way;
            EXPECT_EQ(log.Lines().size(), 2u) << way;
        }
        EXPECT_EQ(LuaValue<int>("depth"), 16) << way;
        {
            // The bottom is reached along 32,768 paths: one picture there adds as many to a frame.
            LogCapture log;
            EXPECT_TRUE(LevelState().Run("pictures = fill(bottom, 5)"));
            EXPECT_EQ(log.Count(walkTooMany), 2u) << way;
        }
        EXPECT_EQ(LuaValue<int>("pictures"), 1) << way;
        // A group of its own takes many pictures.
        EXPECT_EQ(LuaValue<int>("fill(qe.CSceneGroup(), 1000)"), 1000) << way;
        Lua("bottom = nil collectgarbage()");
    }
    LevelState().CallLuaFunction<void>("show", &HallScene());
    ASSERT_TRUE(m_Renderer->BeginScene());
    HallScene().DrawGame(m_Renderer.get());
    m_Renderer->EndScene();
    Lua("top = nil collectgarbage()");
}

// A walk-bound refusal that a script's call meets is the script's error, said as the host says a misuse
// of a call (naming what was refused and the bound), and the script plays on: a group's insert, a
// scene's insert, a settings group's AddChild, and a group's Load from a settings tree the script made
// (whose line the log says as well, once for its place).
TEST_F(QuestScripts, WalkBoundRefusalsAreTheScriptsError)
{
    LoadFixtureQuest();
    Lua(R"(
        local function ptr(o) return qe.CBaseSceneObjectPtrT(o) end
        local function id(s) return ko.StringA88(s) end
        -- levels groups, each holding the next twice: the top is walked 2^levels - 1 times.
        function doubled(levels)
            local top = qe.CSceneGroup()
            local bottom = top
            for i = 2, levels do
                local g = qe.CSceneGroup()
                for k = 1, 2 do bottom.InsertChild(ptr(g), nil) end
                bottom = g
            end
            return top, bottom
        end
        function picture() return ptr(qe.CImageObject()) end
        function settings_doubled(levels)
            local top = ko.core.CSettingsGroup(id('top'))
            local bottom = top
            for i = 2, levels do
                local g = ko.core.CSettingsGroup(id('level'))
                for k = 1, 2 do bottom.AddChild(ko.core.SettingsGroupPtrT(g), id('')) end
                bottom = g
            end
            return top, bottom
        end
        function pictures(count)
            local node = ko.core.CSettingsGroup(id('group'))
            for i = 1, count do
                local o = ko.core.CSettingsGroup(id('object'))
                o.AddValue('type', 'image')
                o.AddValue('id', 'spare' .. i)
                o.AddValue('image_id', 'qt_a')
                node.AddChild(ko.core.SettingsGroupPtrT(o), id(''))
            end
            return node
        end)");
    struct Case
    {
        const char* chunk; // sets taken: how many of the objects tried went in
        const char* said;
        int dataLines; // the log's own lines for it
    };
    const Case cases[] = {
        // 65,535 walked from the top; one picture at the bottom adds 32,768, a second would pass 100,000.
        {"local top, bottom = doubled(16) "
         "for i = 1, 2 do bottom.InsertChild(picture(), nil) end taken = bottom.EnumChilds()",
         "\"\" cannot go into group \"\": a frame would walk more than 100000 objects through it", 0},
        {"local top = doubled(16) local scene = qe.CScene() scene.SetId('room') "
         "for i = 1, 2 do scene.InsertObject(ptr_of(top), nil) end taken = scene.EnumObjects()",
         "\"\" cannot go into scene \"room\": a frame would walk more than 100000 objects over it", 0},
        {"local top, bottom = settings_doubled(16) local g = ko.core.CSettingsGroup(ko.StringA88('extra')) "
         "for i = 1, 2 do bottom.AddChild(ko.core.SettingsGroupPtrT(g), ko.StringA88('')) end "
         "taken = bottom.EnumChildren(ko.StringA88(''))",
         "settings group \"extra\" would take a walk over its tree past 100000 groups; refused", 0},
        {"local top, bottom = doubled(16) bottom.Load(pictures(3), false) taken = bottom.EnumChilds()",
         "object \"spare2\" id=\"spare2\" is refused: \"spare2\" cannot go into group \"\": a frame would "
         "walk "
         "more than 100000 objects through it; it and the objects after it stay out",
         1},
    };
    Lua("function ptr_of(o) return qe.CBaseSceneObjectPtrT(o) end");
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_TRUE(LevelState().Run(std::string(c.chunk) + " played_on = true")) << c.chunk;
        EXPECT_EQ(LuaValue<int>("taken"), 1) << c.chunk;
        EXPECT_TRUE(LuaValue<bool>("played_on")) << c.chunk;
        // The script's error is its line and its message box.
        EXPECT_EQ(log.Count(c.said), size_t(2 + c.dataLines)) << c.chunk;
        EXPECT_EQ(log.Count("[lua][3]"), 1u) << c.chunk;
        EXPECT_EQ(log.Lines().size(), size_t(2 + c.dataLines)) << c.chunk;
        Lua("played_on = nil collectgarbage()");
    }
}

// An object a script holds outlives its scene and group; its links then read nil. A group a script
// set as parent, once collected, reads nil too.
TEST_F(QuestScripts, ObjectsHeldByScriptsOutliveTheirTree)
{
    LoadFixtureQuest();
    Lua("function __hold(o) held = o end");
    LevelState().CallLuaFunction<void>("__hold", HallObject("__cur"));
    m_Quest.reset();
    Lua("collectgarbage()");
    EXPECT_TRUE(LuaValue<bool>("held.GetParentScene() == nil"));
    EXPECT_TRUE(LuaValue<bool>("held.GetParentGroup() == nil"));
    EXPECT_EQ(LuaValue<std::string>("held.GetFullId()"), "__cur");
    Lua("do local g = qe.CSceneGroup() held.SetParentGroup(g) end");
    EXPECT_FALSE(LuaValue<bool>("held.GetParentGroup() == nil"));
    Lua("collectgarbage() collectgarbage()");
    EXPECT_TRUE(LuaValue<bool>("held.GetParentGroup() == nil"));
    EXPECT_TRUE(LuaValue<bool>("held.IsParentGroupVisible()"));
    Lua("held = nil collectgarbage()");
}

} // namespace
} // namespace ko::test

// Every native caller of scripts, walked from one table, with a script-made state whose only owner is a
// Lua holder in "main" dropped from inside the caller's use of it (the owner let go and collected): the
// caller finishes on the open state, and the state closes once, when the caller is done with it.
#include "GameLuaFixture.h"

#include "core/files/GamePack.h"
#include "game/luaapi/GameLuaApi.h"
#include "game/minigames/MiniGamesLuaApi.h"
#include "gui/LuaEventDispatcher.h"
#include "gui/widgets/LuaWidget.h"
#include "gui/widgets/TreeWidget.h"
#include "lua/host/LuaLuaApi.h"
#include "luaapi/CoreLuaApi.h"
#include "luaapi/DiagLuaApi.h"
#include "luaapi/FrameworkLuaApi.h"
#include "luaapi/GraphicsLuaApi.h"
#include "luaapi/GuiLuaApi.h"
#include "luaapi/MiscLuaApi.h"
#include "luaapi/ReplayLuaApi.h"
#include "luaapi/SoundLuaApi.h"
#include "quest/luaapi/QuestFunctions.h"
#include "quest/luaapi/QuestLuaApi.h"
#include "quest/model/LevelScripts.h"
#include "quest/model/ImageObject.h"
#include "quest/threads/LuaThreadManager.h"
#include "quest/threads/ObjectScripts.h"
#include "lua/host/FileWatcher.h"
#include "lua/LuaTestSupport.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace ko::test
{
namespace
{

using lua::CLua;
using Ev = gui::CLuaEventDispatcher;

// drop() in the dropped state: "main" lets its only holder go and collects it.
int DropFromMain(lua_State*)
{
    if (CLua* main = CLua::GetLua("main"))
        main->Run(std::string("g_Owned = nil collectgarbage() collectgarbage()"));
    return 0;
}

// Counts the closes of the states that carry it: its finalizer runs when the state closes.
int g_Closes = 0;
void PlantCloseSentinel(lua_State* L)
{
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L,
                      [](lua_State*) -> int
                      {
                          ++g_Closes;
                          return 0;
                      });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "close_sentinel");
}

// Arms a finalizer left by the case's script (collector stopped) to run at the state's next allocation.
void CollectAtNextAllocation(CLua& state)
{
    lua_gc(state.GetState(), LUA_GCSETSTEPMUL, 1000000);
    lua_gc(state.GetState(), LUA_GCRESTART, 0);
}

// Binds the framework with a finalizer of the case's script armed at the start of one step, so the state
// is dropped inside that step's registration; the framework's steps are put back after.
template <lua::BindStep Slot, void (*Step)(CLua&)> void DropInsideStep(CLua& state)
{
    lua::SetBindStep(Slot,
                     [](CLua& s)
                     {
                         CollectAtNextAllocation(s);
                         Step(s);
                     });
    lua::BindKO(state);
    lua::SetBindStep(Slot, nullptr);
    luaapi::InstallFrameworkLuaApi();
}

// A finalizer that drops the state, left for CollectAtNextAllocation.
const char* const kDropWhenCollected =
    "collectgarbage('stop') do local p = newproxy(true) getmetatable(p).__gc = function() drop() end end";

class StatePinsTest : public GameLuaTest
{
public:
    gui::CWidgetPtr LoadLuaWidget(const std::string& element)
    {
        gui::CWidgetPtr widget = gui::WidgetFactory::Instance().Create(StringA88("lua_widget"));
        if (widget) widget->Load(Xml(element), Xml("<GUITemplates/>"));
        return widget;
    }
};

// One row a caller; a new native caller of scripts gets a row here.
struct Caller
{
    const char* name;
    // The sources of the caller, as the scan below finds them.
    const char* files;
    const char* stateName;
    // Runs in the state before the drive; drop() lets the state go. A script "placing:<key>" drops the
    // state when the global <key> is first set (a registration placing its table).
    const char* script;
    void (*drive)(StatePinsTest& test, CLua& state);
    bool watchFiles = false;
};

const Caller kCallers[] = {
    {"CLua::LoadLuaScripts: the first script drops the state, the next one still loads",
     "src/lua/host/Lua.cpp", "pinned", "",
     [](StatePinsTest&, CLua& state) { state.LoadLuaScripts("pins/"); }},
    {"CLua::CheckFileChanges: the first reloaded script drops the state", "src/lua/host/Lua.cpp", "pinned",
     "",
     [](StatePinsTest&, CLua& state)
     {
         for (const char16_t* file : {u"pins/a.lua", u"pins/b.lua"})
             ASSERT_TRUE(state.GetWatcher()->WatchFile(file, true)); // seen changed at once
         state.CheckFileChanges();
     },
     true},
    {"BindKO: a placement of the framework drops the state", "src/lua/host/Lua.cpp", "pinned", "placing:ko",
     [](StatePinsTest&, CLua& state) { lua::BindKO(state); }},
    {"QEBindGame: a placement of the game drops the state", "src/game/luaapi/GameLuaApi.cpp", "pinned",
     "placing:game",
     [](StatePinsTest&, CLua& state)
     {
         lua::BindKO(state);
         game::QEBindGame(state);
     }},
    {"BindQuestEngine: a placement of the quest engine drops the state", "src/quest/luaapi/QuestLuaApi.cpp",
     "pinned", "placing:qe",
     [](StatePinsTest&, CLua& state)
     {
         lua::BindKO(state);
         qe::BindQuestEngine(state);
     }},
    {"BindMiniGames: a placement drops the state before the table's hook",
     "src/game/minigames/MiniGamesLuaApi.cpp", "pinned", "placing:kominigames",
     [](StatePinsTest&, CLua& state)
     {
         lua::BindKO(state);
         kominigames::BindMiniGames(state);
     }},
    {"CLuaWidget::Load: the look-up of Load drops the state", "src/gui/widgets/LuaWidget.cpp", "pinned",
     "H = setmetatable({ __CreateInstance = function() return '' end }, "
     "{ __index = function(t, k) if k == 'Load' then drop() return function() end end end })",
     [](StatePinsTest& test, CLua&)
     { EXPECT_TRUE(test.LoadLuaWidget("<lua_widget id='lw' lua='pinned' lua_overload_table='H'/>")); }},
    {"CLuaEventDispatcher::Call: the look-up of Has drops the state",
     "src/gui/LuaEventDispatcher.h src/gui/LuaEventDispatcher.cpp", "pinned",
     "H = setmetatable({}, { __index = function(t, k) if k == 'OnMouseDown' then drop() "
     "return function() return true end end end })",
     [](StatePinsTest&, CLua& state)
     {
         Ev events;
         events.SetLua(&state);
         events.SetTable("H");
         bool called = true;
         EXPECT_FALSE(events.Call<bool>(Ev::EventOnMouseDown, called, 1));
         EXPECT_FALSE(called);
     }},
    {"CLuaEventDispatcher::Call: the quiet look-up of a gone handler drops the state",
     "src/gui/LuaEventDispatcher.h", "pinned",
     "H = setmetatable({ OnKeyDown = function() end }, { __index = function(t, k) "
     "if k == 'OnKeyDown' and armed then drop() return function() end end end })",
     [](StatePinsTest&, CLua& state)
     {
         Ev events;
         events.SetLua(&state);
         events.SetTable("H");
         ASSERT_TRUE(events.Has(Ev::EventOnKeyDown));
         ASSERT_TRUE(state.Run(std::string("H.OnKeyDown = nil")));
         bool called = false;
         events.Call<void>(Ev::EventOnKeyDown, called); // found gone, reported once
         ASSERT_TRUE(state.Run(std::string("armed = true")));
         events.Call<void>(Ev::EventOnKeyDown, called);
     }},
    {"CLuaThreadManager::ManageThreads: the look-up of a missing ManageThreads drops the state",
     "src/quest/threads/LuaThreadManager.cpp", "pinned",
     "setmetatable(_G, { __index = function(t, k) if k == 'ManageThreads' and rawget(t, 'armed') then "
     "drop() return function() end end end })",
     [](StatePinsTest&, CLua& state)
     {
         qe::CLuaThreadManager& threads = qe::CLuaThreadManager::Instance();
         threads.SetLua(state);
         threads.ManageThreads(); // missing, reported once
         ASSERT_TRUE(state.Run(std::string("armed = true")));
         threads.ManageThreads();
         EXPECT_EQ(threads.GetLua(), nullptr);
     }},
    {"qe::RunObjectScript: a level finalizer drops the state before the chunk runs",
     "src/quest/threads/ObjectScripts.cpp", "qe_level",
     "collectgarbage('stop') "
     "do local p = newproxy(true) getmetatable(p).__gc = function() drop() end end",
     [](StatePinsTest&, CLua& state)
     {
         qe::CLuaThreadManager::Instance().SetLua(state);
         qe::CBaseSceneObjectPtrT object(new qe::CImageObject());
         object->SetLuaScript("clicked = true", qe::CBaseSceneObject::ScriptMouseClick);
         CollectAtNextAllocation(state);
         qe::RunObjectScript(qe::CBaseSceneObject::ScriptMouseClick, object.get(), true, true);
     }},
    {"qe::RunScriptAsFunction: the level script drops the state before its call",
     "src/quest/model/LevelScripts.h", "qe_level", "",
     [](StatePinsTest&, CLua&)
     { qe::RunScriptAsFunction("level_script", "", "end drop() function later()"); }},
    {"qe::StartLevel: binding the level drops the state", "src/quest/luaapi/QuestFunctions.cpp", "qe_level",
     "placing:qe",
     [](StatePinsTest&, CLua& state)
     { qe::StartLevel(&state, nullptr, nullptr, StringA88("hall"), nullptr, "", u"", u"", false); }},
    {"LuaTreeEventHandler: a tree's Lua handler drops the state",
     "src/lua/host/LuaTreeEventHandler.h src/gui/widgets/TreeWidget.cpp", "pinned",
     "function OnTree() drop() return true end",
     [](StatePinsTest&, CLua& state)
     {
         gui::CTreeWidgetPtr tree(new gui::CTreeWidget());
         tree->SetEventHandler(state, "OnTree");
         EXPECT_NE(tree->AddNode(graphics::CImage(), u"node", 0, 0), nullptr);
         EXPECT_NE(tree->AddNode(graphics::CImage(), u"after the drop", 0, 0), nullptr);
     }},
    {"RegisterCoreLuaApi: the state is dropped inside the step", "src/luaapi/CoreLuaApi.cpp", "pinned",
     kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Core, &luaapi::RegisterCoreLuaApi>(state); }},
    {"RegisterGraphicsLuaApi: the state is dropped inside the step", "src/luaapi/GraphicsLuaApi.cpp",
     "pinned", kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Graphics, &luaapi::RegisterGraphicsLuaApi>(state); }},
    {"RegisterMiscLuaApi: the state is dropped inside the step (with the std table)",
     "src/luaapi/MiscLuaApi.cpp src/luaapi/StringLuaApi.cpp", "pinned", kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Misc, &luaapi::RegisterMiscLuaApi>(state); }},
    {"RegisterLuaLuaApi: the state is dropped inside the step", "src/lua/host/LuaLuaApi.cpp", "pinned",
     kDropWhenCollected,
     [](StatePinsTest&, CLua& state) { DropInsideStep<lua::BindStep::Lua, &lua::RegisterLuaLuaApi>(state); }},
    {"RegisterGuiLuaApi: the state is dropped inside the step", "src/luaapi/GuiLuaApi.cpp", "pinned",
     kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Gui, &luaapi::RegisterGuiLuaApi>(state); }},
    {"RegisterSoundLuaApi: the state is dropped inside its protected call", "src/luaapi/SoundLuaApi.cpp",
     "pinned", kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Sound, &luaapi::RegisterSoundLuaApi>(state); }},
    {"RegisterReplayLuaApi: the state is dropped inside the step", "src/luaapi/ReplayLuaApi.cpp", "pinned",
     kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Replay, &luaapi::RegisterReplayLuaApi>(state); }},
    {"RegisterDiagLuaApi: the state is dropped inside the step", "src/luaapi/DiagLuaApi.cpp", "pinned",
     kDropWhenCollected,
     [](StatePinsTest&, CLua& state)
     { DropInsideStep<lua::BindStep::Diag, &luaapi::RegisterDiagLuaApi>(state); }},
};

TEST_F(StatePinsTest, EachNativeCallerFinishesOnAStateDroppedDuringItsUse)
{
    m_Folder.Write("pins/a.lua", "drop()");
    m_Folder.Write("pins/b.lua", "loaded_after_drop = true");
    ScopedCurrentDir here(m_Folder.Path());
    core::CGamePack::ResetForTests();
    for (const Caller& c : kCallers)
    {
        SCOPED_TRACE(c.name);
        lua::test::ReportCapture reports;
        g_Closes = 0;
        ASSERT_EQ(Run(std::string("g_Owned = ko.lua.CLua('") + c.stateName + "', " +
                      (c.watchFiles ? "true" : "false") + ")"),
                  "");
        CLua* state = CLua::GetLua(c.stateName);
        ASSERT_NE(state, nullptr);
        PlantCloseSentinel(state->GetState());
        lua_register(state->GetState(), "drop", &DropFromMain);
        const std::string script = c.script;
        if (script.rfind("placing:", 0) == 0)
        {
            ASSERT_TRUE(state->Run("setmetatable(_G, { __newindex = function(t, k, v) rawset(t, k, v) "
                                   "if k == '" +
                                   script.substr(8) + "' then drop() end end })"));
        }
        else
        {
            ASSERT_TRUE(state->Run(script));
        }
        const misc::CLifeHandle<CLua> life(state);
        c.drive(*this, *state);
        // Gone for everyone at once, and closed exactly once, after the caller let go.
        EXPECT_TRUE(life.Expired());
        EXPECT_EQ(CLua::GetLua(c.stateName), nullptr);
        EXPECT_EQ(g_Closes, 1);
        qe::CLuaThreadManager::ResetForTests();
        EXPECT_EQ(Run("assert(g_Owned == nil)"), "");
    }
    core::CGamePack::ResetForTests();
}

// Sources that call into a state once a use, finding it anew each time (by name or by its life handle):
// nothing to pin across.
const char* const kOneCallEach[] = {"src/game/App.cpp", "src/game/minigames/MiniGameWidget.cpp",
                                    "src/quest/widgets/SceneWidget.cpp"};

// A new native caller of scripts is caught here until it has its row above (or is one call a use).
TEST(StatePinsScan, EveryNativeCallerOfScriptsHasItsRow)
{
    std::set<std::string> known(std::begin(kOneCallEach), std::end(kOneCallEach));
    for (const Caller& c : kCallers)
    {
        std::istringstream files(c.files);
        for (std::string file; files >> file;)
        {
            EXPECT_TRUE(std::filesystem::exists(SourceRoot() / file)) << file;
            known.insert(file);
        }
    }
    static const char* const kEntries[] = {"CallLuaFunction", "IsExist(", "RunProtected(", "LoadScript(",
                                           "LoadLuaScripts(", "CheckFileChanges(", "lua_pcall(", "lua_call(",
                                           "lua_cpcall(", "BindKO(", "RegisterNamespace(",
                                           // a caller through a tree's Lua handler
                                           "LuaTreeEventHandler<"};
    // A chunk run on a state: Run with an argument, on an object, in a source that names a state (other
    // classes have their own Run).
    static const std::regex kRun(R"((\.|->)Run\([^)])");
    // The host itself, where the entries are made: the binding (with the fences on Lua's libraries, which
    // run inside Lua's own calls), the heap, the named state's header and the binders' mark, run under
    // their pins.
    static const char* const kHost[] = {"src/lua/binding/", "src/lua/heap/", "src/lua/host/Lua.h",
                                        "src/lua/host/BindOnce.cpp"};
    const auto inHost = [](const std::string& file)
    {
        return std::any_of(std::begin(kHost), std::end(kHost),
                           [&](const char* h) { return file.rfind(h, 0) == 0; });
    };
    const std::filesystem::path root = SourceRoot();
    int scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src"))
    {
        const std::string file = std::filesystem::relative(entry.path(), root).generic_string();
        if (!entry.is_regular_file() || inHost(file)) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++scanned;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string found;
        for (const char* call : kEntries)
            if (text.find(call) != std::string::npos)
            {
                found = call;
                break;
            }
        const bool namesState =
            text.find("CLua") != std::string::npos || text.find("lua_State") != std::string::npos;
        if (found.empty() && namesState && std::regex_search(text, kRun)) found = "Run(";
        if (!found.empty())
        {
            EXPECT_TRUE(known.count(file)) << file << " calls into a state (" << found << ") and has no row";
        }
    }
    EXPECT_GT(scanned, 100);
}

} // namespace
} // namespace ko::test

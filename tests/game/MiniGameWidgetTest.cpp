// The mini-game widget: its handlers by group and name in its Lua state, their answers (nothing
// returned is "not handled", without a report), the preferred size, forwarded actions, the load
// handler, a state that goes away, and the table kominigames.
#include "ApiManifest.h"
#include "ApiSweep.h"

#include "game/minigames/MiniGamesLuaApi.h"
#include "game/minigames/MiniGameWidget.h"

#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"
#include "support/GuiHarness.h"

#include <cmath>
#include <limits>

namespace ko::test
{
namespace
{

using kominigames::CMiniGameWidget;
using lua::test::Eval;

const char* const kHandlers = R"(
g = {}
calls = {}
local function note(s) table.insert(calls, s) end
function g.Down(w, pos, button, modifiers, broadcast)
    note(string.format('down %d,%d %d %d %s', pos.X, pos.Y, button, modifiers, tostring(broadcast)))
    return answer
end
function g.Update(w) note('update') end
function g.Size(w) return ko.misc.FloatVector(10, 500) end
function g.Action(w, action, sender) note('action ' .. action) end
function loaded(w) note('loaded ' .. tostring(w.GetGroupScriptName())) end
)";

class MiniGameWidgetTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        kominigames::RegisterMiniGameWidget();
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("qe_level", false);
        lua::BindKO(*m_Lua);
        kominigames::BindMiniGames(*m_Lua);
        ASSERT_TRUE(m_Lua->Run(kHandlers));
        m_Log = new ActionLog();
        m_Log->SetSize(1024, 768);
        m_Root->AddWidget(m_Log);
        m_Widget = new CMiniGameWidget(u"game");
        m_Widget->SetSize(200, 100);
        m_Widget->SetOffset(100, 100);
        m_Log->AddWidget(m_Widget);
        m_Child = new ProbeWidget("child");
        m_Child->SetSize(50, 50);
        m_Child->handles = true;
        m_Widget->AddWidget(m_Child);
    }
    void TearDown() override
    {
        m_Child.reset();
        m_Widget.reset();
        m_Log.reset();
        m_Lua.reset();
        GuiTest::TearDown();
    }
    std::string Calls()
    {
        const std::string text = Eval(*m_Lua, "table.concat(calls, ' | ')");
        m_Lua->Run("calls = {}");
        return text;
    }

    std::unique_ptr<lua::CLua> m_Lua;
    boost::intrusive_ptr<ActionLog> m_Log;
    boost::intrusive_ptr<CMiniGameWidget> m_Widget;
    boost::intrusive_ptr<ProbeWidget> m_Child;
};

TEST_F(MiniGameWidgetTest, HandlersAreCalledByGroupAndNameAndNothingReturnedGoesOnToTheChildren)
{
    lua::test::ReportCapture reports;
    m_Widget->SetGroupScriptName("g.");
    m_Widget->SetOnMouseDownScriptName("Down");
    m_Widget->SetOnLoadScriptName("", "qe_level");
    ASSERT_EQ(m_Widget->GetLua(), m_Lua.get());
    struct Case
    {
        const char* answer;
        bool childSees;
    } cases[] = {{"nil", true}, {"false", true}, {"true", false}};
    for (const Case& c : cases)
    {
        m_Lua->Run(std::string("answer = ") + c.answer);
        m_Child->events.clear();
        Deliver(Down, 110, 120, gui::CBaseWidget::RightButton);
        EXPECT_EQ(Calls(), "down 10,20 1 0 false") << c.answer;
        EXPECT_EQ(!m_Child->events.empty(), c.childSees) << c.answer;
    }
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports()[0];
    // Without a handler name, or another group, the Lua side is not asked.
    m_Widget->SetOnMouseDownScriptName("");
    Deliver(Down, 110, 120);
    EXPECT_EQ(Calls(), "");
}

TEST_F(MiniGameWidgetTest, UpdatePreferredSizeActionsAndTheEndOfTheGame)
{
    m_Widget->SetGroupScriptName("g.");
    m_Widget->SetOnUpdateScriptName("Update");
    m_Widget->SetOnPreferredSizeScriptName("Size");
    m_Widget->SetOnChildActionScriptName("Action");
    m_Widget->SetOnLoadScriptName("", "qe_level");
    Tick();
    EXPECT_EQ(Calls(), "update");
    // Per component the larger of the base's (0, 0) and the handler's.
    EXPECT_EQ(m_Widget->GetPreferredSize(), misc::FloatVector(10, 500));
    m_Widget->OnChildAction("pressed", m_Child.get());
    EXPECT_EQ(Calls(), "action pressed");
    m_Widget->OnEndGame();
    EXPECT_EQ(m_Log->actions, (std::vector<std::string>{"pressed child", "end_game game"}));
    EXPECT_EQ(m_Widget->GetGameResult(), 0.0f);
    m_Widget->SetGameResult(2.5f);
    EXPECT_EQ(m_Widget->GetGameResult(), 2.5f);
}

// What a script stores reads back as a number the game can compare: an infinity the largest float of its
// sign, NaN the result a new widget has; any finite value as given.
TEST_F(MiniGameWidgetTest, GameResultIsHeldFinite)
{
    const float largest = std::numeric_limits<float>::max();
    const std::pair<float, float> cases[] = {{INFINITY, largest}, {-INFINITY, -largest}, {NAN, 0.0f},
                                             {-1e30f, -1e30f},    {largest, largest},    {-0.5f, -0.5f}};
    for (const auto& [stored, read] : cases)
    {
        SCOPED_TRACE(stored);
        m_Widget->SetGameResult(stored);
        EXPECT_EQ(m_Widget->GetGameResult(), read);
    }
}

TEST_F(MiniGameWidgetTest, TableNameDropsTheSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"g.", "g"}, {"game.", "game"}, {"g", "g"}, {"", ""}};
    for (const auto& [group, table] : cases)
    {
        m_Widget->SetGroupScriptName(group);
        EXPECT_EQ(m_Widget->GetLuaTableName(), table) << group;
    }
}

TEST_F(MiniGameWidgetTest, LoadedFromXmlItRunsItsLoadHandlerWithoutTheGroup)
{
    gui::CWidgetPtr w =
        Load("<minigame_widget id='mg' script_name_group='g.' on_load_script='loaded' lua='qe_level'/>");
    auto* game = dynamic_cast<CMiniGameWidget*>(w.get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Calls(), "loaded g.");
    EXPECT_EQ(game->GetOnLoadScriptName(), "loaded");
    // A state name that names no state leaves it without one: input goes to the base.
    game->SetOnLoadScriptName("loaded", "nowhere");
    EXPECT_EQ(game->GetLua(), nullptr);
    EXPECT_EQ(Calls(), "");
}

// The look-up of the load handler runs the globals' __index, which grows the name given (a std.string)
// and names another handler: the failed call still names the function it looked for.
TEST_F(MiniGameWidgetTest, LoadHandlerNameChangedDuringItsLookUp)
{
    lua::test::ReportCapture reports;
    ASSERT_TRUE(m_Lua->Run(R"(
        mg = kominigames.CMiniGameWidget()
        name = std.string('an_onload_function_no_script_defines')
        local busy = false
        setmetatable(_G, { __index = function()
            if busy then return end
            busy = true
            name.assign(string.rep('y', 300))
            mg.SetOnLoadScriptName('another_' .. string.rep('z', 300), 'qe_level')
            busy = false
        end })
        mg.SetOnLoadScriptName(name, 'qe_level')
        setmetatable(_G, nil)
    )"));
    ASSERT_FALSE(reports.Reports().empty());
    EXPECT_EQ(reports.Last(),
              "CallLuaFunction: error - can't find function an_onload_function_no_script_defines.");
}

TEST_F(MiniGameWidgetTest, AStateThatGoesAwayIsNeverCalled)
{
    m_Widget->SetGroupScriptName("g.");
    m_Widget->SetOnMouseDownScriptName("Down");
    m_Widget->SetOnUpdateScriptName("Update");
    m_Widget->SetOnLoadScriptName("", "qe_level");
    m_Lua.reset();
    EXPECT_EQ(m_Widget->GetLua(), nullptr);
    m_Child->events.clear();
    Deliver(Down, 110, 120);
    Tick();
    EXPECT_EQ(m_Child->events.size(), 1u);
}

TEST_F(MiniGameWidgetTest, MainLuaIsTheLevelStateWhenRead)
{
    lua::CLua main("main", false);
    lua::BindKO(main);
    kominigames::BindMiniGames(main);
    kominigames::BindMiniGames(main); // a second binding adds nothing
    EXPECT_EQ(Eval(main, "kominigames.g_MainLua.GetId()"), "qe_level");
    EXPECT_EQ(Eval(main, "kominigames.g_MainLua == nil"), "false");
    m_Lua.reset();
    EXPECT_EQ(Eval(main, "kominigames.g_MainLua"), "nil");
    EXPECT_EQ(Eval(main, "kominigames.CMiniGameWidget('w').GetGameResult()"), "0");
}

TEST_F(MiniGameWidgetTest, TheTableEqualsItsManifest)
{
    EXPECT_EQ(CompareWithManifest(*m_Lua, "kominigames"), "");
    lua::CLua main("main", false);
    lua::BindKO(main);
    kominigames::BindMiniGames(main);
    EXPECT_EQ(CompareWithManifest(main, "kominigames"), "");
    // Without a level state g_MainLua reads as nil, and the listing shows it is gone.
    m_Lua.reset();
    EXPECT_EQ(CompareWithManifest(main, "kominigames"), "missing: const g_MainLua = CLua view\n");
}

TEST_F(MiniGameWidgetTest, SweepCallsEveryMemberWithHostileArguments)
{
    SweepOptions options;
    // A widget whose handlers exist in this state.
    options.samples = R"(
        local function widget()
            local w = kominigames.CMiniGameWidget('w')
            w.SetGroupScriptName('g.')
            w.SetOnMouseDownScriptName('Down')
            w.SetOnUpdateScriptName('Update')
            w.SetOnPreferredSizeScriptName('Size')
            w.SetOnChildActionScriptName('Action')
            w.SetOnLoadScriptName('loaded', 'qe_level')
            return w
        end
        return {
            CMiniGameWidget = widget,
            CMiniGameWidgetPtrT = function() return kominigames.CMiniGameWidgetPtrT(widget()) end,
        }
    )";
    options.stale = {CommonStaleSamples()};
    const SweepResult result = SweepTable(*m_Lua, "kominigames", options);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    // Every counted or engine-owned class is pushed while a finalizer frees its object.
    std::string unfreed;
    for (const std::string& c : result.unfreed) unfreed += c + " ";
    EXPECT_EQ(unfreed, "") << "kominigames";
    EXPECT_EQ(problems, "");
    EXPECT_EQ(result.unsampled, std::vector<std::string>());
    EXPECT_GT(result.calls, 100);
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
}

} // namespace
} // namespace ko::test

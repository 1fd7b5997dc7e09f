// Windows handing their events to Lua: the event table and its cache, the child-action script, the
// Super calls back into the base window, states that go away, names too long, and the GUI table the
// handlers use.
#include "support/GuiHarness.h"

#include "gui/Window.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CWindow;
using gui::CWindowPtr;
using lua::test::Eval;
using misc::FloatVector;
using misc::IntVector;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;
typedef std::vector<std::string> Events;

class WindowLua : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*m_Lua);
        Texture("back", 48, 48, 0xFF102030u);
    }
    void TearDown() override
    {
        m_Window.reset();
        m_Probe.reset();
        m_App->SetMainWindow(core::MainWindowPtr());
        Manager().Clear();
        m_Lua.reset();
        GuiAppTest::TearDown();
    }

    // A 400 x 300 main window at (100, 100) loaded from the attributes, with a probe child at (10, 10)
    // 50 x 50 that takes presses.
    void Open(const std::string& attributes)
    {
        const core::CSettingsGroup& templates =
            Xml("<GUITemplates><window_template id='t' background='back'/></GUITemplates>");
        m_Window = new CWindow();
        m_Window->Load(Xml("<window window_template='t' x='100' y='100' " + attributes + "/>"), templates);
        m_Window->SetSize(400, 300);
        m_Probe = new ProbeWidget("probe");
        m_Probe->SetOffset(10, 10);
        m_Probe->SetSize(50, 50);
        m_Probe->handles = true;
        m_Window->AddWidget(m_Probe);
        Show(m_Window);
        Frame();
    }
    bool Run(const std::string& chunk) { return m_Lua->Run(chunk); }
    // Reports of the Lua host that hold the text (each is also logged with its message box).
    int Reports(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : m_Log)
            n += line.find("[lua][3]") != std::string::npos && line.find(text) != std::string::npos;
        return n;
    }
    std::string Get(const std::string& expression) { return Eval(*m_Lua, expression); }

    std::unique_ptr<lua::CLua> m_Lua;
    CWindowPtr m_Window;
    ProbePtr m_Probe;
};

// A table without "OnMouseDown": presses are routed to the children, and an unhandled one starts a drag.
TEST_F(WindowLua, TableWithoutTheHandlerRoutesAndDrags)
{
    ASSERT_TRUE(Run("handlers = { OnKeyDown = function() return true end }"));
    Open("lua='main' lua_overload_table='handlers'");
    Press(115, 115);
    Frame();
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5"}));
    EXPECT_FALSE(m_Window->IsDragging());
    Press(300, 300);
    Frame();
    EXPECT_TRUE(m_Window->IsDragging());
}

// A Lua "OnMouseDown" that answers false keeps the press from the children, yet the drag starts; its
// arguments are the window, the point in the window's space, the button, modifiers and the pass.
TEST_F(WindowLua, HandlerAnsweringFalseSuppressesRoutingButNotTheDrag)
{
    ASSERT_TRUE(
        Run("calls = {}\n"
            "handlers = { OnMouseDown = function(w, pos, button, modifiers, broadcast)\n"
            "  calls[#calls + 1] = string.format('%s %d,%d %d %d %s', w.GetId().c_str(), pos.X, pos.Y,\n"
            "    button, modifiers, tostring(broadcast))\n"
            "  return false end }"));
    Open("id='win' lua='main' lua_overload_table='handlers'");
    Press(115, 115, 1);
    Frame();
    EXPECT_TRUE(m_Probe->events.empty());
    EXPECT_TRUE(m_Window->IsDragging());
    EXPECT_EQ(Get("table.concat(calls, ';')"), "win 15,15 1 0 false;win 15,15 1 0 true");
}

// The Super calls reach the base window's routing once and answer its result.
TEST_F(WindowLua, HandlersCallTheSuperMethods)
{
    ASSERT_TRUE(Run("handlers = {}\n"
                    "function handlers.OnMouseDown(w, pos, button, modifiers, broadcast)\n"
                    "  return w.SuperOnMouseDown(pos, button, modifiers, broadcast) end\n"
                    "function handlers.OnKeyDown(w, key, modifiers, data, broadcast)\n"
                    "  keys = (keys or 0) + 1\n"
                    "  superResult = w.SuperOnKeyDown(key, modifiers, data, broadcast)\n"
                    "  return superResult end\n"
                    "function handlers.OnChar(w, ch, modifiers, data, broadcast)\n"
                    "  return w.SuperOnChar(ch, modifiers, data, broadcast) end\n"));
    Open("lua='main' lua_overload_table='handlers'");
    m_Probe->SetChildFocused(m_Probe.get());
    Press(115, 115);
    Key('K');
    Char(u'k');
    Frame();
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5", "keydown 75,0", "char 107,0"}));
    EXPECT_EQ(Get("keys"), "1");
    EXPECT_EQ(Get("superResult"), "true");
    // A press the child took is no drag.
    EXPECT_FALSE(m_Window->IsDragging());
}

// With only "on_action_script" every child action goes to that function; an event table takes over.
TEST_F(WindowLua, ActionScriptUntilAnEventTableIsGiven)
{
    ASSERT_TRUE(
        Run("actions = {}\n"
            "function onAction(w, action, sender) actions[#actions + 1] = action .. ' from ' ..\n"
            "  sender.GetId().c_str() end\n"
            "handlers = { OnChildAction = function(w, action, sender) actions[#actions + 1] = 'table ' ..\n"
            "  action end }"));
    Open("lua='main' on_action_script='onAction'");
    m_Probe->OnChildAction("poked", m_Probe.get());
    m_Probe->OnChildAction("nudged", m_Probe.get());
    m_Window->SetLuaTable("handlers");
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Get("table.concat(actions, ';')"), "poked from probe;nudged from probe;table poked");
}

// The look-up of the action script runs the globals' __index, which reloads the window with another
// action script: the failed call still names the function it looked for.
std::function<void()> g_Reload;
TEST_F(WindowLua, ActionScriptReloadedDuringItsLookUp)
{
    const std::string first = "an_action_function_no_script_defines";
    Open("lua='main' on_action_script='" + first + "'");
    g_Reload = [this]
    {
        m_Window->Load(
            Xml("<window window_template='t' lua='main' on_action_script='" + std::string(200, 'x') + "'/>"),
            Xml("<GUITemplates><window_template id='t' background='back'/></GUITemplates>"));
    };
    lua_State* L = m_Lua->GetState();
    lua_pushcfunction(L,
                      [](lua_State*) -> int
                      {
                          g_Reload();
                          return 0;
                      });
    lua_setglobal(L, "reload");
    ASSERT_TRUE(Run("local busy = false\n"
                    "setmetatable(_G, { __index = function()\n"
                    "  if busy then return end busy = true reload() busy = false end })"));
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Reports("can't find function " + first + "."), 1);
    g_Reload = nullptr;
}

// Without a "lua" key no Lua function is ever called, whatever the other keys say.
TEST_F(WindowLua, NoStateNoCalls)
{
    ASSERT_TRUE(Run("called = 0\n"
                    "function onAction() called = called + 1 end\n"
                    "handlers = { OnMouseDown = function() called = called + 1 return true end,\n"
                    "  DoUpdate = function() called = called + 1 end }"));
    Open("lua_overload_table='handlers' on_action_script='onAction'");
    Press(115, 115);
    Frame();
    m_Probe->OnChildAction("x", m_Probe.get());
    EXPECT_EQ(Get("called"), "0");
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5"}));
    // A state name that names no state: the same, with one warning.
    Open("lua='nobody' lua_overload_table='handlers'");
    Frame();
    EXPECT_EQ(Get("called"), "0");
    EXPECT_EQ(CountLog("lua \"nobody\" names no Lua state"), 1);
}

// A handler removed after its first look-up is still called: the failed call is reported once, answers
// false, and the base window does not route the event in its place.
TEST_F(WindowLua, RemovedHandlerIsReportedOnce)
{
    ASSERT_TRUE(Run("moves = 0\n"
                    "handlers = { OnMouseMove = function() moves = moves + 1 return true end }"));
    Open("lua='main' lua_overload_table='handlers'");
    Move(115, 115);
    Frame();
    EXPECT_EQ(Get("moves"), "2");
    EXPECT_TRUE(m_Probe->events.empty());
    ASSERT_TRUE(Run("handlers.OnMouseMove = nil"));
    for (int i = 0; i < 4; ++i) Move(115, 116 + i);
    Frame();
    EXPECT_EQ(Reports("can't find function handlers.OnMouseMove"), 1);
    EXPECT_TRUE(m_Probe->events.empty());
    // Put back, it is called again as it stands.
    ASSERT_TRUE(Run("function handlers.OnMouseMove() moves = moves + 10 return true end"));
    Move(115, 115);
    Frame();
    EXPECT_EQ(Get("moves"), "22");
    EXPECT_TRUE(m_Probe->events.empty());
    EXPECT_EQ(Reports("can't find function handlers.OnMouseMove"), 1);
}

// The window's state is destroyed by the scripts: nothing is called any more, and nothing breaks.
TEST_F(WindowLua, DestroyedStateIsNotCalled)
{
    auto level = std::make_unique<lua::CLua>("qe_level", false);
    lua::BindKO(*level);
    ASSERT_TRUE(level->Run(std::string("handlers = { OnMouseDown = function() return true end,\n"
                                       "  DoUpdate = function() end }")));
    Open("lua='qe_level' lua_overload_table='handlers'");
    Press(115, 115);
    Frame();
    EXPECT_TRUE(m_Probe->events.empty());
    level.reset();
    EXPECT_EQ(m_Window->GetLua(), nullptr);
    Press(115, 115);
    Frame();
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5"}));
}

// Handler names longer than 127 characters are refused with one log line; the base window goes on.
TEST_F(WindowLua, OverLongNamesAreRefusedOnce)
{
    const std::string table(122, 't'); // "t...t.OnChar" is 129 characters, every event name longer
    ASSERT_TRUE(Run(table + " = { OnMouseDown = function() return true end,\n"
                            "  OnChar = function() return true end }"));
    Open("lua='main' lua_overload_table='" + table + "'");
    Press(115, 115);
    Char(u'a');
    Frame();
    EXPECT_EQ(m_Probe->events.size(), 1u);
    EXPECT_EQ(CountLog("handler names longer than 127 characters"), 1);
    // 120 characters still fit the shortest events.
    const std::string fits(120, 'f');
    ASSERT_TRUE(Run(fits + " = { OnChar = function() charCalled = true return true end }"));
    m_Window->SetLuaTable(fits);
    Char(u'b');
    Frame();
    EXPECT_EQ(Get("charCalled"), "true");
}

// DoDraw and DoUpdate run the Lua function first, then the built-in behaviour; DoDraw gets the renderer.
TEST_F(WindowLua, DrawAndUpdateHandlersRunFirst)
{
    ASSERT_TRUE(
        Run("order = {}\n"
            "handlers = { DoDraw = function(w, r) order[#order + 1] = 'draw ' .. __get_typeex(r) end,\n"
            "  DoUpdate = function(w) order[#order + 1] = 'update' end }"));
    Open("lua='main' lua_overload_table='handlers'");
    m_Probe->onUpdate = [&](ProbeWidget&) { Run("order[#order + 1] = 'child update'"); };
    ASSERT_TRUE(Run("order = {}"));
    Frame();
    EXPECT_EQ(Get("table.concat(order, ';')"), "child update;update;draw ko.graphics.CRenderer");
    EXPECT_EQ(m_Probe->draws, 2);
    EXPECT_EQ(CountLog("[lua][3]"), 0);
}

// A Lua error in a handler is reported and counts as not handled.
TEST_F(WindowLua, FailingHandlerCountsAsUnhandled)
{
    ASSERT_TRUE(Run("handlers = { OnKeyDown = function() error('broken handler') end }"));
    Open("lua='main' lua_overload_table='handlers'");
    EXPECT_FALSE(m_Window->OnKeyDown('A', 0, 0, false));
    EXPECT_EQ(Reports("broken handler"), 1);
}

// The GUI table as handlers use it: widgets found by id and cast, labels and buttons changed, windows
// reached from their widgets, pointer classes and constants.
TEST_F(WindowLua, GuiTableForHandlers)
{
    Open("id='win' lua='main'");
    gui::CLabelWidgetPtr label(new gui::CLabelWidget());
    label->SetText(u"before");
    m_Probe->AddWidget(label);
    ASSERT_TRUE(
        Run("function find(w)\n"
            "  local label = __cast(w.GetWidget('probe').GetWidget('', false), 'ko.gui.CLabelWidget')\n"
            "  label.SetText('after \\195\\169')\n"
            "  return label end"));
    m_Lua->CallLuaFunction("find", static_cast<CWindow*>(m_Window.get()));
    EXPECT_EQ(label->GetText(), u"after \u00e9");
    EXPECT_EQ(CountLog("[lua][3]"), 0);

    struct Case
    {
        const char* expression;
        const char* value;
    } cases[] = {
        {"ko.gui.KO_F12", "10026"},
        {"ko.gui.KO_OEM_2", "10027"},
        {"ko.gui.JustifyLeft", "-1"},
        {"ko.gui.JustifyTop", "-1"},
        {"ko.gui.CWidget.LayerAlwaysOnTop", "-1"},
        {"ko.gui.CBaseWidget.FlagDead", "8"},
        {"ko.gui.CButtonWidget.StatePressed", "2"},
        {"ko.gui.CCursor.CursorHand", "1"},
        {"ko.gui.g_Cursor.Instance().GetCursor() >= 0", "true"},
        {"ko.gui.CToolTipHelperWidget() ~= nil", "true"},
        {"ko.gui.CWindow().GetId().c_str()", ""},
        {"ko.misc.IntVector(3, 4).Y", "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.expression), c.value) << c.expression;

    // A button made in Lua, its state read both ways.
    ASSERT_TRUE(
        Run("button = ko.gui.CButtonWidgetPtrT(__cast(ko.gui.CWidget('x', 0, 0), 'ko.gui.CWidget'))"));
    ASSERT_TRUE(Run("w = ko.gui.CWindow()\n"
                    "child = ko.gui.CWidgetPtrT(ko.gui.CWidget('kid', 0, 0))\n"
                    "w.AddWidget(child)\n"
                    "found = w.GetWidget('kid').GetId().c_str()\n"
                    "deep = w.GetWidget('kid', true) ~= nil\n"
                    "w.RemoveWidget(child)"));
    EXPECT_EQ(Get("found"), "kid");
    EXPECT_EQ(Get("deep"), "true");

    // The one-argument GetWidget looks at the direct children only.
    ASSERT_TRUE(Run("outer = ko.gui.CWindow()\n"
                    "middle = ko.gui.CWidgetPtrT(ko.gui.CWidget('middle', 0, 0))\n"
                    "outer.AddWidget(middle)\n"
                    "middle.AddWidget(ko.gui.CWidgetPtrT(ko.gui.CWidget('grandchild', 0, 0)))"));
    EXPECT_EQ(Get("outer.GetWidget('grandchild').get() == nil"), "true");
    EXPECT_EQ(Get("outer.GetWidget('grandchild', true).GetId().c_str()"), "grandchild");

    // A widget made in Lua and given to a pointer object outlives the collection of its first holder.
    ASSERT_TRUE(Run("kept = ko.gui.CWidgetPtrT(ko.gui.CWidget('adopted', 0, 0))\n"
                    "collectgarbage('collect')"));
    EXPECT_EQ(Get("kept.GetId().c_str()"), "adopted");
}

// A press handler opens a dialog (a nested loop inside the press), a click queued behind the press ends
// it, and the handler then closes its own window, which the manager drops while the handler still runs.
TEST_F(WindowLua, HandlerRunsADialogAndClosesItsWindow)
{
    ASSERT_TRUE(Run("handlers = {}\n"
                    "function handlers.OnMouseDown(w, pos, button, modifiers, broadcast)\n"
                    "  if broadcast or w.GetChildWindow().get() ~= nil then\n"
                    "    return w.SuperOnMouseDown(pos, button, modifiers, broadcast) end\n"
                    "  result = w.DoModal(dialog)\n"
                    "  w.AddFlags(ko.gui.CBaseWidget.FlagDead)\n"
                    "  after = w.GetId().c_str()\n"
                    "  return true end\n"
                    "function setDialog(d) dialog = d end"));
    Open("id='main' lua='main' lua_overload_table='handlers'");
    CWindowPtr dialog(new CWindow());
    dialog->SetOffset(500, 400);
    dialog->SetSize(100, 100);
    ProbePtr ok(new ProbeWidget("ok"));
    ok->SetSize(20, 20);
    ok->onEvent = [&](ProbeWidget&, const std::string& e)
    {
        if (e == "up 5,5") dialog->EndModal(5);
    };
    dialog->AddWidget(ok);
    m_Lua->CallLuaFunction("setDialog", static_cast<CWindow*>(dialog.get()));
    gui::CBaseWindow* raw = m_Window.get();
    m_Window.reset();
    m_Probe.reset();
    Press(300, 300);
    Click(605, 505); // the dialog stands at (500, 400) in the window at (100, 100)
    Frame();
    EXPECT_EQ(Get("result"), "5");
    EXPECT_EQ(Get("after"), "main");
    Frame();
    EXPECT_EQ(m_App->GetMainWindow(), nullptr);
    EXPECT_EQ(dialog->GetParentWindow(), nullptr);
    (void)raw;
    ASSERT_TRUE(Run("dialog = nil"));
}

// GetButtonState and GetButtonStateInt agree in every state.
TEST_F(WindowLua, ButtonStateReadBothWays)
{
    Open("lua='main'");
    graphics::CImage strip(Texture("strip", 40, 10, 0xFF808080u));
    gui::CButtonWidgetPtr button(new gui::CButtonWidget(strip, gui::CLabelWidgetPtr(), StringA88("b"), 0, 0));
    ASSERT_TRUE(Run("function states(b) return b.GetButtonState() .. ',' .. b.GetButtonStateInt() end"));
    auto states = [&] { return m_Lua->CallLuaFunction<std::string>("states", button.get()); };
    EXPECT_EQ(states(), "0,0");
    button->OnMouseMove(IntVector(1, 1), 0, false);
    EXPECT_EQ(states(), "1,1");
    button->OnMouseDown(IntVector(1, 1), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(states(), "2,2");
    button->DisableButton(true);
    EXPECT_EQ(states(), "3,3");
    ASSERT_TRUE(Run("function enable(b) b.DisableButton(false) return b.GetButtonStateInt() end"));
    EXPECT_EQ(m_Lua->CallLuaFunction<int>("enable", button.get()), 0);
}

// A script loading a window 3,000 times, each time from a group of its own with a position past a screen
// position's reach, another every time: held each time, and said in one line for each place (its x, its
// y), whatever the text.
TEST_F(WindowLua, ThousandsOfLoadsWithNewPositionsPastTheirReachSayEachPlaceOnce)
{
    ASSERT_TRUE(Run(R"(
        local window = ko.gui.CWindow()
        local templates = ko.core.CSettingsGroup('GUITemplates')
        for i = 1, 3000 do
            local element = ko.core.CSettingsGroup('window')
            element.AddValue('id', 'w')
            element.AddValue('x', tostring(40000 + i))
            element.AddValue('y', tostring(-1e30 * i))
            window.Load(element, templates)
        end
        last = window
    )"));
    EXPECT_EQ(Get("last.GetOffset().X"), "32767");
    EXPECT_EQ(Get("last.GetOffset().Y"), "-32767");
    int said = 0, x = 0, y = 0;
    for (const std::string& line : m_Log)
    {
        said += line.find("is not within") != std::string::npos;
        x += line.find("window \"w\" x=\"40001\" is not within -32767..32767; 32767 is used") !=
             std::string::npos;
        y += line.find("window \"w\" y=\"-1e+30\" is not within -32767..32767; -32767 is used") !=
             std::string::npos;
    }
    EXPECT_EQ(said, 2) << "one line for each of the two places";
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

} // namespace
} // namespace ko::test

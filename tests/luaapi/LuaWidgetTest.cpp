// Lua widgets: handler answers deciding whether the built-in behaviour runs, drawing handlers and
// BaseDoDraw, __CreateInstance, the look-up cache, "Load" on every load, no state, handlers that go
// away, states that go away, over-long table names, handlers that drop their own widget, and the class
// in ko.gui.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LuaWidget.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"

namespace ko::test
{
namespace
{
using gui::CBaseWidget;
using gui::CLuaWidget;
using gui::CLuaWidgetPtr;
using gui::CWidget;
using lua::test::Eval;
typedef boost::intrusive_ptr<ProbeWidget> ProbePtr;
typedef std::vector<std::string> Events;

const uint32_t kRed = 0xFFFF0000u;

class LuaWidgets : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("main", false);
        lua::BindKO(*m_Lua);
        // Every overload table used with a state has its __CreateInstance; plain{...} gives one that
        // keeps the table's own name.
        ASSERT_TRUE(Run("function plain(t) t.__CreateInstance = function() return '' end return t end"));
        OpenWindow();
    }
    void TearDown() override
    {
        m_Probe.reset();
        log.reset();
        window.reset();
        m_App->SetMainWindow(core::MainWindowPtr());
        Manager().Clear();
        m_Lua.reset();
        LoggedWindowTest::TearDown();
    }

    bool Run(const std::string& chunk) { return m_Lua->Run(chunk); }
    std::string Get(const std::string& expression) { return Eval(*m_Lua, expression); }
    int Reports(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : m_Log)
            n += line.find("[lua][3]") != std::string::npos && line.find(text) != std::string::npos;
        return n;
    }

    // A Lua widget made by the factory and loaded from the attributes, 200 x 100 at (x, 100), with a
    // probe child at (10, 10) 50 x 50 that takes presses and listens to characters.
    CLuaWidgetPtr Make(const std::string& attributes, float x = 100)
    {
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("lua_widget"));
        CLuaWidgetPtr w = boost::dynamic_pointer_cast<CLuaWidget>(made);
        EXPECT_TRUE(w);
        if (!w) return w;
        w->Load(Xml("<lua_widget id='lw' " + attributes + "/>"), Xml("<GUITemplates/>"));
        w->SetOffset(x, 100);
        w->SetSize(200, 100);
        m_Probe = new ProbeWidget("probe", CWidget::LayerTop, CWidget::BroadcastOnChar);
        m_Probe->SetOffset(10, 10);
        m_Probe->SetSize(50, 50);
        m_Probe->handles = true;
        w->AddWidget(m_Probe);
        log->AddWidget(w);
        return w;
    }

    std::unique_ptr<lua::CLua> m_Lua;
    ProbePtr m_Probe;
};

// A handler that answers true claims its event; absent, false, no answer or an error (reported) let the
// built-in behaviour run: presses reach the children, actions the parent, characters the listeners.
TEST_F(LuaWidgets, OnlyATrueAnswerKeepsTheBaseFromRunning)
{
    const struct
    {
        const char* name;
        const char* body; // nullptr: no handlers at all
        bool base;
        int reports;
    } cases[] = {
        {"absent", nullptr, true, 0}, {"true", "return true", false, 0},   {"false", "return false", true, 0},
        {"no answer", "", true, 0},   {"error", "error('boom')", true, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string body = c.body ? c.body : "";
        ASSERT_TRUE(Run("calls = {}\nhandlers = plain{}\n"));
        if (c.body)
        {
            ASSERT_TRUE(Run("local function h(name) return function(w, a, b)\n"
                            "  calls[#calls + 1] = name .. ' ' .. w.GetOverloadTable()\n  " +
                            body +
                            " end end\n"
                            "handlers.OnMouseDown = h('down')\n"
                            "handlers.OnChildAction = h('action')\n"
                            "handlers.OnChar = h('char')"));
        }
        const int before = Reports("boom");
        log->actions.clear();
        CLuaWidgetPtr w = Make("lua='main' lua_overload_table='handlers'");
        Press(115, 115);
        Char(u'x');
        Frame();
        m_Probe->OnChildAction("poked", m_Probe.get());
        const Events heard = m_Probe->events;
        EXPECT_EQ(heard, c.base ? (Events{"down 5,5", "char 120,0 b"}) : Events{});
        EXPECT_EQ(log->actions, c.base ? Events{"poked probe"} : Events{});
        EXPECT_EQ(Get("table.concat(calls, ';')"),
                  c.body ? "down handlers;char handlers;action handlers" : "");
        EXPECT_EQ(Reports("boom") - before, c.reports);
        log->RemoveWidget(w.get());
        Frame();
    }
}

// The handlers' arguments: the widget as its class, the point in its space, the button, modifiers,
// the pass; the key and its data; the wheel's steps; the action and its sender.
TEST_F(LuaWidgets, HandlersGetTheirArguments)
{
    ASSERT_TRUE(
        Run("seen = {}\n"
            "local function note(s) seen[#seen + 1] = s end\n"
            "handlers = plain{\n"
            "  OnMouseDown = function(w, pos, button, mods, b)\n"
            "    note(string.format('down %s %d,%d %d %d %s', __get_typeex(w), pos.X, pos.Y, button, mods,\n"
            "      tostring(b))) return true end,\n"
            "  OnMouseWheel = function(w, pos, steps, mods, b) note('wheel ' .. steps) return true end,\n"
            "  OnKeyDown = function(w, key, mods, data, b) note('key ' .. key) return true end,\n"
            "  OnChildAction = function(w, action, sender)\n"
            "    note('action ' .. action .. ' ' .. sender.GetId().c_str()) return true end }"));
    CLuaWidgetPtr w = Make("lua='main' lua_overload_table='handlers'");
    m_Probe->handles = false;
    Press(115, 115, 1);
    Wheel(150, 150, 240);
    Frame();
    EXPECT_TRUE(w->OnKeyDown('Q', 0, 0, true));
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Get("table.concat(seen, ';')"),
              "down ko.gui.CLuaWidget 15,15 1 0 false;wheel 2;key 81;action poked probe");
}

// DoDraw answering true hides the children unless it draws them itself with BaseDoDraw; DoUpdate runs
// every frame.
TEST_F(LuaWidgets, GoldenDrawHandlers)
{
    Texture("red", 8, 8, kRed);
    ASSERT_TRUE(
        Run("updates = 0\n"
            "plainTable = plain{ DoUpdate = function(w) updates = updates + 1 end }\n"
            "hides = plain{ DoDraw = function(w, r) return true end }\n"
            "draws = plain{ DoDraw = function(w, r) w.BaseDoDraw(r) w.BaseDoUpdate() return true end }"));
    const char* tables[] = {"plainTable", "hides", "draws"};
    std::vector<ProbePtr> probes;
    for (int i = 0; i < 3; ++i)
    {
        CLuaWidgetPtr w =
            Make(std::string("lua='main' lua_overload_table='") + tables[i] + "'", 100 + 40.0f * i);
        w->SetSize(30, 30);
        boost::intrusive_ptr<gui::CImageWidget> picture(
            new gui::CImageWidget(StringA88("red"), StringA88(), CWidget::LayerTop, 0));
        picture->SetOffset(5, 5);
        picture->SetSize(20, 20);
        w->AddWidget(picture);
        m_Probe->SetSize(0, 0);
        probes.push_back(m_Probe);
    }
    Frame();
    Frame();
    EXPECT_EQ(Get("updates"), "2");
    EXPECT_EQ(probes[0]->draws, 2);
    EXPECT_EQ(probes[1]->draws, 0);
    EXPECT_EQ(probes[2]->draws, 2);
    EXPECT_EQ(LitBox(kRed, 100, 100, 130, 130), misc::IntRect(105, 105, 20, 20));
    EXPECT_EQ(LitBox(kRed, 140, 100, 170, 130).width, 0);
    EXPECT_EQ(LitBox(kRed, 180, 100, 210, 130), misc::IntRect(185, 105, 20, 20));
    ExpectGolden("lua_widget_draw_handlers", 96, 96, 120, 40);
}

// __CreateInstance may name another table, whose handlers are then called; an empty answer keeps the
// given name; a table without it is reported once per call and keeps its name; without a state it is
// not called.
TEST_F(LuaWidgets, CreateInstanceNamesTheTable)
{
    ASSERT_TRUE(Run("made = 0\n"
                    "Button = {}\n"
                    "function Button.__CreateInstance()\n"
                    "  made = made + 1\n"
                    "  local name = 'button' .. made\n"
                    "  _G[name] = { OnMouseDown = function() clicked = name return true end }\n"
                    "  return name end\n"
                    "Kept = plain{}\n"
                    "Bare = {}"));
    CLuaWidgetPtr first = Make("lua='main' lua_overload_table='Button'");
    EXPECT_STREQ(first->GetOverloadTable(), "button1");
    CLuaWidgetPtr second = Make("lua='main' lua_overload_table='Button'", 400);
    EXPECT_STREQ(second->GetOverloadTable(), "button2");
    Press(115, 115);
    Frame();
    EXPECT_EQ(Get("clicked"), "button1");

    first->SetOverloadTable("Kept");
    EXPECT_STREQ(first->GetOverloadTable(), "Kept");
    first->SetOverloadTable("Bare");
    first->SetOverloadTable("Bare");
    EXPECT_STREQ(first->GetOverloadTable(), "Bare");
    EXPECT_EQ(Reports("can't find function Bare.__CreateInstance"), 2);

    CLuaWidgetPtr stateless = Make("", 700);
    stateless->SetOverloadTable("Button");
    EXPECT_STREQ(stateless->GetOverloadTable(), "Button");
    EXPECT_EQ(Get("made"), "2");
}

// A handler found missing is not looked up again until SetOverloadTable or SetLua; "Load" is looked up
// on every load, after the children exist.
TEST_F(LuaWidgets, LookUpsAreCachedButLoadIsNot)
{
    ASSERT_TRUE(Run("handlers = plain{}"));
    CLuaWidgetPtr w = Make("lua='main' lua_overload_table='handlers'");
    Press(115, 115);
    Release(115, 115);
    Frame();
    ASSERT_TRUE(Run("handlers.OnMouseDown = function() return true end"));
    Press(115, 115);
    Frame();
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5", "up 5,5", "down 5,5"}));
    w->SetOverloadTable("handlers");
    Press(115, 115);
    Frame();
    EXPECT_EQ(m_Probe->events.size(), 3u);

    DoubleClick(115, 115);
    Frame();
    ASSERT_TRUE(Run("handlers.OnDoubleClick = function() doubles = (doubles or 0) + 1 return true end"));
    DoubleClick(115, 115);
    Frame();
    EXPECT_EQ(Get("doubles"), "nil");
    w->SetLua("main");
    DoubleClick(115, 115);
    Frame();
    EXPECT_EQ(Get("doubles"), "1");

    const std::string element =
        "<lua_widget lua='main' lua_overload_table='handlers'><label_widget id='kid'/>"
        "</lua_widget>";
    ASSERT_TRUE(Run("loads = 0\n"
                    "function handlers.Load(w, element, templates)\n"
                    "  loads = loads + 1\n"
                    "  kid = w.GetWidget('kid').get() ~= nil end"));
    w->Load(Xml(element), Xml("<GUITemplates/>"));
    EXPECT_EQ(Get("loads"), "1");
    EXPECT_EQ(Get("kid"), "true");
    ASSERT_TRUE(Run("handlers.Load = nil"));
    w->Load(Xml(element), Xml("<GUITemplates/>"));
    ASSERT_TRUE(Run("function handlers.Load() loads = loads + 10 end"));
    w->Load(Xml(element), Xml("<GUITemplates/>"));
    EXPECT_EQ(Get("loads"), "11");
    EXPECT_EQ(CountLog("[lua][3]"), 0);
}

// Without "lua", or with a name no state has (one warning), the widget is a plain widget: no handler
// is ever called, __CreateInstance included.
TEST_F(LuaWidgets, WithoutAStateItIsAPlainWidget)
{
    ASSERT_TRUE(Run("called = 0\n"
                    "handlers = { __CreateInstance = function() called = called + 1 return '' end,\n"
                    "  Load = function() called = called + 1 end,\n"
                    "  OnMouseDown = function() called = called + 1 return true end,\n"
                    "  DoUpdate = function() called = called + 1 end }"));
    for (const char* attributes :
         {"lua_overload_table='handlers'", "lua='nobody' lua_overload_table='handlers'",
          "lua='nobody' lua_overload_table='handlers'"})
    {
        SCOPED_TRACE(attributes);
        CLuaWidgetPtr w = Make(attributes);
        EXPECT_EQ(w->GetLua(), nullptr);
        EXPECT_STREQ(w->GetOverloadTable(), "handlers");
        Click(115, 115);
        Frame();
        EXPECT_EQ(m_Probe->events, (Events{"down 5,5", "up 5,5"}));
        log->RemoveWidget(w.get());
        Frame();
    }
    EXPECT_EQ(Get("called"), "0");
    EXPECT_EQ(CountLog("lua \"nobody\" names no Lua state"), 1);
    EXPECT_EQ(CountLog("[lua][3]"), 0);
}

// A handler removed after its look-up is reported once and the base runs from then on; a destroyed
// state is never called again.
TEST_F(LuaWidgets, HandlersAndStatesThatGoAway)
{
    ASSERT_TRUE(Run("handlers = plain{ OnMouseDown = function() return true end }"));
    CLuaWidgetPtr w = Make("lua='main' lua_overload_table='handlers'");
    Press(115, 115);
    Frame();
    EXPECT_TRUE(m_Probe->events.empty());
    ASSERT_TRUE(Run("handlers.OnMouseDown = nil"));
    for (int i = 0; i < 3; ++i) Press(115, 115);
    Frame();
    EXPECT_EQ(Reports("can't find function handlers.OnMouseDown"), 1);
    EXPECT_EQ(m_Probe->events, (Events{"down 5,5", "down 5,5", "down 5,5"}));

    auto level = std::make_unique<lua::CLua>("qe_level", false);
    lua::BindKO(*level);
    ASSERT_TRUE(level->Run(std::string("levelHandlers = { __CreateInstance = function() return '' end,\n"
                                       "  OnMouseDown = function() return true end,\n"
                                       "  DoDraw = function() return true end }")));
    CLuaWidgetPtr onLevel = Make("lua='qe_level' lua_overload_table='levelHandlers'", 500);
    Press(515, 115);
    Frame();
    EXPECT_TRUE(m_Probe->events.empty());
    EXPECT_EQ(m_Probe->draws, 0);
    level.reset();
    EXPECT_EQ(onLevel->GetLua(), nullptr);
    Press(515, 115);
    Frame();
    EXPECT_EQ(m_Probe->events, Events{"down 5,5"});
    EXPECT_EQ(m_Probe->draws, 1);
    onLevel->SetOverloadTable("levelHandlers");
    EXPECT_STREQ(onLevel->GetOverloadTable(), "levelHandlers");
}

// Table names up to 117 characters reach every handler, OnChildAction's 131-character name included; a
// longer one is refused with one log line and the widget calls no handler.
TEST_F(LuaWidgets, OverLongTableNamesAreRefused)
{
    const std::string fits(117, 'f');
    ASSERT_TRUE(Run(fits + " = plain{ OnChildAction = function() fitted = true return true end }"));
    CLuaWidgetPtr w = Make("lua='main' lua_overload_table='" + fits + "'");
    EXPECT_EQ(w->GetOverloadTable(), fits);
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Get("fitted"), "true");
    EXPECT_TRUE(log->actions.empty());

    const std::string tooLong(118, 't');
    ASSERT_TRUE(Run(tooLong + " = plain{ OnMouseDown = function() called = true return true end }"));
    w->SetOverloadTable(tooLong);
    EXPECT_STREQ(w->GetOverloadTable(), "");
    Press(115, 115);
    Frame();
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Get("called"), "nil");
    EXPECT_EQ(m_Probe->events, Events{"down 5,5"});
    EXPECT_EQ(log->actions, Events{"poked probe"});
    EXPECT_EQ(CountLog("is longer than 117 characters; refused"), 1);

    // An instance name that is too long is refused the same way.
    ASSERT_TRUE(Run("Maker = { __CreateInstance = function() return '" + tooLong + "' end }"));
    w->SetOverloadTable("Maker");
    EXPECT_STREQ(w->GetOverloadTable(), "");
    EXPECT_EQ(CountLog("is longer than 117 characters; refused"), 2);
}

// A handler that drops the last native holder of its own widget (its parent's list emptied) finishes on
// a widget that is still there, which goes when the collector frees the handler's views of it; one that
// removes its widget has it gone after the next update, the event's built-in handling done first.
TEST_F(LuaWidgets, HandlerDroppingItsOwnWidget)
{
    ASSERT_TRUE(Run("handlers = plain{\n"
                    "  OnChildAction = function(w, action, sender)\n"
                    "    w.GetParentWidget().RemoveAllWidgets()\n"
                    "    after = w.GetOverloadTable()\n"
                    "    return false end,\n"
                    "  OnMouseDown = function(w, pos, button, mods, broadcast)\n"
                    "    w.GetParentWidget().RemoveWidget(w)\n"
                    "    return false end }"));
    Make("lua='main' lua_overload_table='handlers'");
    m_Probe->OnChildAction("poked", m_Probe.get());
    EXPECT_EQ(Get("after"), "handlers");
    EXPECT_TRUE(log->GetWidgets().empty());
    EXPECT_TRUE(log->actions.empty());
    EXPECT_NE(m_Probe->GetParentWidget(), nullptr);
    ASSERT_TRUE(Run("collectgarbage() collectgarbage()"));
    EXPECT_EQ(m_Probe->GetParentWidget(), nullptr);

    CLuaWidgetPtr second = Make("lua='main' lua_overload_table='handlers'");
    Press(115, 115);
    Frame();
    EXPECT_EQ(m_Probe->events, Events{"down 5,5"});
    EXPECT_EQ(second->GetParentWidget(), nullptr);
}

// The class in ko.gui: its constructor and members; no pointer class; the factory's widget has no state
// and no table.
TEST_F(LuaWidgets, ClassInTheGuiTable)
{
    ASSERT_TRUE(Run("t = plain{}\n"
                    "made = ko.gui.CLuaWidget('scripted', 3, 0)\n"
                    "made.SetLua('main')\n"
                    "made.SetOverloadTable('t')\n"
                    "table = made.GetOverloadTable()\n"
                    "id = made.GetId().c_str()\n"
                    "made.BaseDoUpdate()\n"
                    "made.BaseDoDraw(nil)\n"
                    "held = ko.gui.CWidgetPtrT(made)"));
    EXPECT_EQ(Get("table"), "t");
    EXPECT_EQ(Get("id"), "scripted");
    EXPECT_EQ(Get("ko.gui.CLuaWidgetPtrT == nil"), "true");
    // The nil renderer is reported, once however often it comes.
    ASSERT_TRUE(Run("made.BaseDoDraw(nil)"));
    EXPECT_EQ(CountLog("[lua][3]"), 1);
    EXPECT_EQ(CountLog("[lua][3]: CLuaWidget.BaseDoDraw: no renderer given"), 1);

    gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("lua_widget"));
    auto* w = dynamic_cast<CLuaWidget*>(made.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->GetLua(), nullptr);
    EXPECT_STREQ(w->GetOverloadTable(), "");
    EXPECT_TRUE(w->GetId().empty());
    EXPECT_EQ(w->GetLayer(), 0u);
    EXPECT_EQ(w->GetBroadcastMask(), 0);
}

} // namespace
} // namespace ko::test

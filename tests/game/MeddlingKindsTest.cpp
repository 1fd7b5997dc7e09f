// Every widget kind the factory makes (the game's and the quest engine's registered as the game registers
// them), loaded in a window, from a template and as a named child, and the demo's windows, each driven
// through its load, layout, update, drawing and input with the meddler at the doors into Lua: whatever a
// load or a handler reads after a call into Lua must be its own, for the meddler takes the groups out of
// their trees, every widget off its parent, loads the window again and drops the scripts' states there.
// Each kind's element and templates carry a meddling Lua widget, so the meddler runs inside the kind's
// own load and inside the loads of the parts it makes from its templates. After the window's first frame
// each event goes to the kind itself (a tool-tip label is neither updated nor given input by its window),
// and the events through which the kind reached Lua are its row's. One table of kinds: a kind the factory
// makes without a row fails.
#include "game/EntryPoint.h"
#include "game/LoadWindow.h"
#include "game/minigames/MiniGameWidget.h"
#include "game/minigames/MiniGamesLuaApi.h"
#include "quest/widgets/QuestWidgets.h"

#include "gui/Window.h"
#include "gui/widgets/LabelWidget.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"
#include "support/GuiHarness.h"
#include "support/Meddler.h"
#include "support/SourceTree.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace ko::test
{
namespace
{

// The handlers of the states the meddler makes: every table a window or a Lua widget names finds event
// handlers that answer nothing, and the mini-game its scripts. A window's input goes on to its widgets (a
// window's handler stands in for its routing; a Lua widget routes after a false answer).
const char* const kHandlers = R"(
local function none() return false end
Meddling = {}
for _, name in ipairs({'Load', 'DoUpdate', 'DoDraw', 'OnChildAction', 'OnLoad'}) do
    Meddling[name] = none
end
for _, name in ipairs({'OnMouseMove', 'OnMouseDown', 'OnMouseUp', 'OnDoubleClick', 'OnMouseWheel', 'OnChar',
                       'OnKeyDown', 'OnKeyUp'}) do
    Meddling[name] = function(w, ...)
        if __get_type(w) == 'ko.gui.CWindow' then return w['Super' .. name](...) end
        return false
    end
end
function Meddling.__CreateInstance() return 'Meddling' end
function Meddling.Loaded(w)
    for _, name in ipairs({'Update', 'MouseMove', 'MouseDown', 'MouseUp', 'DoubleClick', 'MouseWheel', 'Char',
                           'KeyDown', 'KeyUp', 'ChildAction'}) do
        w['SetOn' .. name .. 'ScriptName']('Meddling.Load')
    end
    w.SetOnPreferredSizeScriptName('Meddling.Size')
end
function Meddling.Size() return ko.misc.FloatVector(40, 30) end
setmetatable(_G, {__index = function() return Meddling end})
)";

// The meddling child of every element and template below.
const char* const kMeddling =
    "<lua_widget id='meddler' lua='meddled' lua_overload_table='Meddling' width='20' height='20'/>";

// The templates every placement may use; a kind's own come with its row.
const char* const kCommonTemplates =
    "<label_template id='label' font='blocks'>{M}</label_template>"
    "<tab_template id='tab' label_template='label'>{M}</tab_template>"
    "<window_template id='plain'/>"
    "<window_template id='tip' label_template='label'>{K}{M}</window_template>"
    "<scroll_template id='v'>{M}</scroll_template>"
    "<scroll_template id='h' vertical='false'>{M}</scroll_template>";

struct Kind
{
    const char* name;
    // The events that reach Lua through the kind when the test gives them to it, in the order given: its
    // update, drawing, a press and a release at its meddling child, the keys, and an action of that child.
    const char* events;
    // The kind's element ({M}: the meddling child).
    const char* element;
    // Its templates.
    const char* templates;
};

// Where a row lacks an event, the kind keeps it to itself: a radio group keeps presses to its buttons and
// ends its children's actions, a time line takes only its own parts' actions, a clip and an objects box draw
// only what they show, a transformation gizmo, an alpha image and an objects box answer presses themselves,
// and keys reach only the kinds that read them.
const Kind kKinds[] = {
    {"label_widget", "update draw down up action",
     "<label_widget label_template='label' text='a'>{M}</label_widget>", ""},
    {"image_widget", "update draw down up action", "<image_widget width='10' height='10'>{M}</image_widget>",
     ""},
    {"button_widget", "update draw down up action",
     "<button_widget button_template='button' text='b'>{M}</button_widget>",
     "<button_template id='button' label_template='label'>{M}</button_template>"},
    {"checkbox_widget", "update draw down up action",
     "<checkbox_widget checkbox_template='check' text='c'>{M}</checkbox_widget>",
     "<checkbox_template id='check' font='blocks'>{M}</checkbox_template>"},
    {"scroll_widget", "update draw down up action", "<scroll_widget scroll_template='v'>{M}</scroll_widget>",
     ""},
    {"list_widget", "update draw down up action",
     "<list_widget list_template='list'>{M}<named_object name='strings'><strings><string text='a'/>"
     "<string text='b'/></strings></named_object></list_widget>",
     "<list_template id='list' font='blocks' scroll_template='v'>{M}</list_template>"},
    {"combobox_widget", "update draw down up action",
     "<combobox_widget combobox_template='combo'>{M}<named_object name='strings'><strings><string text='a'/>"
     "</strings></named_object></combobox_widget>",
     "<combobox_template id='combo' font='blocks' label_template='label' scroll_template='v'>{M}"
     "</combobox_template>"},
    {"edit_widget", "update draw down up key action",
     "<edit_widget edit_template='edit' horz_scroll='true' vert_scroll='true'>{M}</edit_widget>",
     "<edit_template id='edit' font='blocks'>{M}"
     "<named_object name='horizontal_scroll'><scroll scroll_template='h'>{M}</scroll></named_object>"
     "<named_object name='vertical_scroll'><scroll scroll_template='v'>{M}</scroll></named_object>"
     "</edit_template>"},
    {"slider_widget", "update draw down up action",
     "<slider_widget slider_template='slider'>{M}</slider_widget>",
     "<slider_template id='slider'>{M}</slider_template>"},
    {"tab_widget", "update draw down up action",
     "<tab_widget tab_template='tab'>{M}<named_object name='tabs'><tabs><tab caption='a'>{M}</tab>"
     "<tab caption='b'>{M}</tab></tabs></named_object></tab_widget>",
     ""},
    {"table_widget", "update draw down up action",
     "<table_widget table_template='table'>{M}<named_object name='rows'><rows><row><cell>{M}</cell><cell/>"
     "</row><row><cell/><cell/></row></rows></named_object></table_widget>",
     "<table_template id='table' scroll_template='v'>{M}</table_template>"},
    {"image_box_widget", "update draw down up action",
     "<image_box_widget imagebox_template='box'>{M}</image_box_widget>",
     "<imagebox_template id='box'>{M}</imagebox_template>"},
    {"radio_group_widget", "update draw up",
     "<radio_group_widget checkbox_template='check'>{M}<buttons><b caption='a'/><b caption='b'/></buttons>"
     "</radio_group_widget>",
     "<checkbox_template id='check' font='blocks'>{M}</checkbox_template>"},
    {"progress_bar_widget", "update draw down up action",
     "<progress_bar_widget width='30' height='10'>{M}</progress_bar_widget>", ""},
    {"lua_widget", "update draw down up key action",
     "<lua_widget lua='meddled' lua_overload_table='Meddling'>{M}</lua_widget>", ""},
    {"clip_widget", "update down up action", "<clip_widget width='10' height='10'>{M}</clip_widget>", ""},
    {"toolbar_widget", "update draw down up action", "<toolbar_widget>{M}</toolbar_widget>", ""},
    {"time_line_widget", "update draw down up",
     "<time_line_widget width='500' height='200' length='6' frames_per_second='10'>{M}"
     "<named_object name='vertical_scroll'><scroll scroll_template='v'>{M}</scroll></named_object>"
     "<named_object name='horizontal_scroll'><scroll scroll_template='h'>{M}</scroll></named_object>"
     "<button_widget id='button_close' abs_pos='true'/><label_widget id='panel_labels' abs_pos='true'/>"
     "<label_widget id='panel_main' abs_pos='true' x='80'>"
     "<label_widget id='panel_scale' abs_pos='true' height='30'/>"
     "<label_widget id='panel_animations' abs_pos='true'/></label_widget>"
     "<label_widget id='panel_animation_bar' abs_pos='true' height='20'/></time_line_widget>",
     ""},
    {"transformation_widget", "update draw action",
     "<transformation_widget transformation_template='gizmo'>{M}</transformation_widget>",
     "<transformation_template id='gizmo'>{M}</transformation_template>"},
    {"tree_widget", "update draw down up action", "<tree_widget tree_template='tree'>{M}</tree_widget>",
     "<tree_template id='tree' font='blocks'>{M}"
     "<named_object name='vertical_scroll'><scroll scroll_template='v'>{M}</scroll></named_object>"
     "<named_object name='horizontal_scroll'><scroll scroll_template='h'>{M}</scroll></named_object>"
     "</tree_template>"},
    {"flash_widget", "update draw down up action", "<flash_widget width='10' height='10'>{M}</flash_widget>",
     ""},
    {"scene_widget", "update draw down up action",
     "<scene_widget show_border='true' scene_widget_template='scene'>{M}</scene_widget>",
     "<scene_widget_template id='scene' label_template='label'>{M}</scene_widget_template>"},
    {"objects_box_widget", "update up action",
     "<objects_box_widget width='40' height='20'>{M}</objects_box_widget>", ""},
    {"alpha_image_widget", "update draw action",
     "<alpha_image_widget width='10' height='10'>{M}</alpha_image_widget>", ""},
    {"minigame_widget", "update draw down up key action",
     "<minigame_widget lua='meddled' on_load_script='Meddling.Loaded' width='40' height='30'>{M}"
     "</minigame_widget>",
     ""},
};

// How often the meddler runs in the frames and the input: the whole table stays well within a minute.
constexpr int kEveryAfterLayout = 5;

// Rows the table leaves out, each with its reason; none may be left out silently.
struct Skipped
{
    const char* row;
    const char* reason;
};
const std::vector<Skipped> kSkipped = {};

// Where the kind's element stands ({K}): straight in the window, inside the window's template (its
// tool-tip label loads the template as its element), and inside a tab, a named child of a tab widget.
struct Placement
{
    const char* name;
    const char* window;
    const char* templateId;
};
const Placement kPlacements[] = {
    {"window", "{K}", "plain"},
    {"template", "", "tip"},
    {"named_child",
     "<tab_widget tab_template='tab'><named_object name='tabs'><tabs><tab caption='k'>{K}</tab></tabs>"
     "</named_object></tab_widget>",
     "plain"},
};

std::string Replace(std::string text, const std::string& mark, const std::string& with)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
        text.replace(at, mark.size(), with);
    return text;
}

// The GUI document of the window "w" with the kind placed in it.
std::string KindDocument(const Kind& kind, const Placement& placement)
{
    // The kind, named so the test finds it, under a Lua widget that hears its actions wherever it stands
    // (a tool-tip label passes them to no one).
    std::string element = kind.element;
    element.insert(1 + std::strlen(kind.name), " id='kind'");
    element =
        "<lua_widget id='holder' lua='meddled' lua_overload_table='Meddling' width='300' height='200'>" +
        element + "</lua_widget>";
    const bool inTemplate = placement.window[0] == 0;
    return Replace(std::string("<gui><window id='w' window_template='") + placement.templateId +
                       "' lua='meddled' lua_overload_table='Meddling'>" +
                       Replace(placement.window, "{K}", element) + "{M}</window><GUITemplates>" +
                       Replace(kCommonTemplates, "{K}", inTemplate ? element : "") + kind.templates +
                       "</GUITemplates></gui>",
                   "{M}", kMeddling);
}

// The game's widget kinds, as the game registers them.
void RegisterGameWidgets()
{
    gui::RegisterStandardWidgets();
    qe::RegisterQuestWidgets();
    kominigames::RegisterMiniGameWidget();
}

// One meddler, and the states it makes, serve a suite: binding the framework into a state takes long under
// the sanitizers.
class Meddled : public GuiTest
{
protected:
    static void SetUpSuite(const std::vector<const char*>& states)
    {
        luaapi::InstallFrameworkLuaApi();
        // The mini-game's class where its scripts run, as the game binds it into a level's state.
        lua::SetBindStep(lua::BindStep::Application,
                         [](lua::CLua& state) { kominigames::BindMiniGames(state); });
        s_Meddler = std::make_unique<Meddler>(1, 0);
        for (const char* name : states) s_Meddler->AddState(name, kHandlers);
    }
    static void TearDownTestSuite()
    {
        s_Meddler.reset();
        lua::SetBindStep(lua::BindStep::Application, nullptr);
    }
    void SetUp() override
    {
        GuiTest::SetUp();
        Font();
        RegisterGameWidgets();
    }
    void TearDown() override
    {
        s_Meddler->Reset();
        m_Window.reset();
        GuiTest::TearDown();
    }

    // Loads the window of that id from the element, with the tree's templates, under the meddler, and
    // drives it: a frame, then input (the window's own unless given), then a frame; the meddler ran in the
    // load and after it, and every time to its end. It meddles at every crossing of the load and the
    // layout, where what is read is most at stake, and at every kEveryAfterLayout-th after them; it drops
    // its states at its first meddling in the load and its first after the layout.
    void Drive(core::CSettings& tree, const char* id, const core::CSettingsGroup& element,
               const std::function<void()>& input = {})
    {
        Meddler& meddler = *s_Meddler;
        meddler.AddTree(tree);
        meddler.AddWindow(m_Window.get(), tree, "window", id);
        lua::test::ReportCapture reports;
        meddler.SetEvery(1);
        meddler.DropStatesNext();
        meddler.Start();
        m_Window->Load(element, tree.GetChild(StringA88("GUITemplates"), true));
        const int inLoad = meddler.Meddled();
        m_Window->UpdateLayout();
        m_Window->GetPreferredSize();
        m_Window->SetSize(300, 200);
        m_Window->UpdateLayout();
        meddler.SetEvery(kEveryAfterLayout);
        meddler.DropStatesNext();
        BeforeFrame();
        WidgetFrame(*m_Window);
        if (input)
            input();
        else
            WidgetInput(*m_Window, [this] { return MiddleOf(*m_Window, "meddler"); });
        BeforeFrame();
        WidgetFrame(*m_Window);
        meddler.Stop();
        EXPECT_GT(inLoad, 0) << "the meddler ran in the load; crossings by door: " << Crossings();
        EXPECT_GT(meddler.Meddled(), inLoad) << "the meddler ran after the load";
        EXPECT_EQ(meddler.Finished(), meddler.Meddled()) << "every meddling ran to its end";
    }

    // What the window needs before each of its frames.
    virtual void BeforeFrame() {}

    // The crossings met, by door.
    static std::string Crossings()
    {
        std::string text;
        for (int door = 0; door < int(Meddler::Door::Count); ++door)
            text += std::to_string(s_Meddler->Crossings(Meddler::Door(door))) + " ";
        return text;
    }

    static inline std::unique_ptr<Meddler> s_Meddler;
    boost::intrusive_ptr<gui::CWindow> m_Window;
};

// ---- the kinds ----

typedef std::tuple<Kind, Placement> Param;

class MeddledKind : public Meddled, public ::testing::WithParamInterface<Param>
{
protected:
    static void SetUpTestSuite() { SetUpSuite({"meddled"}); }

    // The kind under test as the window holds it now (a meddling loads the window again): in the window's
    // tree, or under its tool-tip label.
    gui::CWidgetPtr KindNow() const
    {
        if (gui::CWidgetPtr kind = m_Window->GetWidget(StringA88("kind"), true)) return kind;
        const gui::CLabelWidgetPtr& tip = m_Window->GetToolTipLabel();
        return tip ? tip->GetWidget(StringA88("kind"), true) : gui::CWidgetPtr();
    }
    // The window draws its tool-tip label, and so a kind loaded under it, only while it is shown.
    void BeforeFrame() override { m_Window->ShowToolTip(misc::IntVector(150, 100), u"tip"); }

    // Each event given to the kind under test itself (found again for each); the names of those in which
    // the kind reached Lua, in order.
    std::string GiveEvents()
    {
        using B = gui::CBaseWidget;
        typedef std::function<void(gui::CWidget&, const misc::IntVector&)> Give;
        const std::pair<const char*, Give> events[] = {
            {"update",
             [this](gui::CWidget& kind, const misc::IntVector&)
             {
                 m_Clock.Advance(16);
                 core::CTimeManager::Instance().Update();
                 kind.Update();
             }},
            {"draw",
             [this](gui::CWidget& kind, const misc::IntVector&)
             {
                 ASSERT_TRUE(m_Renderer->BeginScene());
                 kind.Draw(m_Renderer.get());
                 m_Renderer->EndScene();
             }},
            {"down",
             [](gui::CWidget& kind, const misc::IntVector& at)
             {
                 for (bool broadcast : {false, true}) kind.OnMouseDown(at, B::LeftButton, 0, broadcast);
             }},
            {"up",
             [](gui::CWidget& kind, const misc::IntVector& at)
             {
                 for (bool broadcast : {false, true}) kind.OnMouseUp(at, B::LeftButton, 0, broadcast);
             }},
            {"key",
             [](gui::CWidget& kind, const misc::IntVector&)
             {
                 for (bool broadcast : {false, true})
                 {
                     kind.OnChar(u'a', 0, 0, broadcast);
                     kind.OnKeyDown('A', 0, 0, broadcast);
                     kind.OnKeyUp('A', 0, 0, broadcast);
                 }
             }},
            {"action", [](gui::CWidget& kind, const misc::IntVector&)
             { kind.OnChildAction("meddled", kind.GetWidget(StringA88("meddler")).get()); }},
        };
        std::string reached;
        for (const auto& [name, give] : events)
        {
            const gui::CWidgetPtr kind = KindNow();
            if (!kind)
            {
                ADD_FAILURE() << "no kind to give " << name << " to";
                continue;
            }
            const int before = s_Meddler->Crossings();
            give(*kind, MiddleOfMeddling(*kind));
            if (s_Meddler->Crossings() > before) reached += std::string(reached.empty() ? "" : " ") + name;
        }
        return reached;
    }

    // The middle of the kind's own meddling child in the kind's space, else the kind's middle.
    static misc::IntVector MiddleOfMeddling(const gui::CWidget& kind)
    {
        const gui::CWidgetPtr child = kind.GetWidget(StringA88("meddler"));
        if (!child) return misc::IntVector(int(kind.GetSize().x / 2), int(kind.GetSize().y / 2));
        misc::FloatVector sum;
        for (const misc::FloatVector& p : child->GetPoly().points) sum = sum + p;
        return misc::IntVector(int(sum.x / 4), int(sum.y / 4));
    }
};

TEST_P(MeddledKind, LoadsLaysOutUpdatesDrawsAndTakesInputWhileScriptsPullEverythingAway)
{
    const Kind& kind = std::get<0>(GetParam());
    const Placement& placement = std::get<1>(GetParam());
    const std::string row = std::string(kind.name) + "_" + placement.name;
    for (const Skipped& skipped : kSkipped)
        if (row == skipped.row) GTEST_SKIP() << skipped.reason;

    Xml(KindDocument(kind, placement));
    core::CSettings& tree = *m_Trees.back();
    m_Window = new gui::CWindow();
    std::string reached;
    Drive(tree, "w", tree.GetChildByAttribute(StringA88("window"), StringA88("id"), "w", true),
          [&] { reached = GiveEvents(); });
    EXPECT_EQ(reached, kind.events) << "the events that reached Lua through " << kind.name;
}

std::string KindName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, MeddledKind,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kPlacements)),
                         KindName);

// ---- the other doors ----

// The doors into a state besides a window's own, each met with a window, its tree and the scripts' states
// at the meddler's mercy at every crossing (the states dropped at the first): the frame's collector step,
// binding a state (the registrations' placements, the mini-games' look-ups of the globals, the sound table),
// a compile, the collector's recovery after a finalizer raised, and a state's close.
struct OtherDoor
{
    const char* name;
    Meddler::Door door;
    // Run in a state of the test's own before the meddler starts; cross is given that state.
    const char* setUp;
    void (*cross)(lua::CLua& state);
};
const OtherDoor kOtherDoors[] = {
    {"collector_step", Meddler::Door::Protected, "",
     [](lua::CLua&)
     {
         lua::CLua::ResetGarbageStepForTests();
         lua::CLua::CollectGarbageStep(2000);
     }},
    {"binding", Meddler::Door::Protected, "",
     [](lua::CLua&)
     {
         lua::CLua bound("bound", false);
         lua::BindKO(bound);
     }},
    {"compile", Meddler::Door::Compile, "", [](lua::CLua& state) { state.Compile("return 1", "chunk"); }},
    {"recovery", Meddler::Door::Recovery, lua::test::RaisingFinalizerChunk,
     &lua::test::CallMeetingTheFinalizer},
    {"close", Meddler::Door::Close, "", [](lua::CLua&) { lua::CLua closing("closing", false); }},
};

class MeddledDoor : public Meddled, public ::testing::WithParamInterface<OtherDoor>
{
protected:
    static void SetUpTestSuite() { SetUpSuite({"meddled"}); }
};

TEST_P(MeddledDoor, MeetsTheMeddlerWhileScriptsPullEverythingAway)
{
    const OtherDoor& door = GetParam();
    Xml(KindDocument(kKinds[0], kPlacements[0]));
    core::CSettings& tree = *m_Trees.back();
    m_Window = new gui::CWindow();
    Meddler& meddler = *s_Meddler;
    meddler.AddTree(tree);
    meddler.AddWindow(m_Window.get(), tree, "window", "w");
    m_Window->Load(tree.GetChildByAttribute(StringA88("window"), StringA88("id"), "w", true),
                   tree.GetChild(StringA88("GUITemplates"), true));
    lua::CLua own("own", false);
    ASSERT_TRUE(own.Run(std::string(door.setUp)));
    lua::test::ReportCapture reports;
    meddler.SetEvery(1);
    meddler.DropStatesNext();
    meddler.Start();
    door.cross(own);
    meddler.Stop();
    EXPECT_GT(meddler.Crossings(door.door), 0) << "crossings by door: " << Crossings();
    EXPECT_EQ(meddler.Finished(), meddler.Meddled()) << "every meddling ran to its end";
}

INSTANTIATE_TEST_SUITE_P(Doors, MeddledDoor, ::testing::ValuesIn(kOtherDoors),
                         [](const ::testing::TestParamInfo<OtherDoor>& info) { return info.param.name; });

// A kind the factory makes without a row here goes undriven: it must get its row.
TEST(MeddledKinds, EveryKindTheFactoryMakesHasARow)
{
    RegisterGameWidgets();
    std::set<std::string> rows;
    for (const Kind& kind : kKinds) rows.insert(kind.name);
    for (const StringA88& name : gui::WidgetFactory::Instance().Names())
        EXPECT_EQ(rows.count(name.c_str()), 1u) << name.c_str() << " has no row in the table of kinds";
}

// ---- the demo's windows ----

// The ids of the demo's windows, in gui.xml's order.
std::vector<std::string> DemoWindowIds()
{
    std::ifstream in(DemoFolder() / "properties" / "gui.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> ids;
    const std::regex window("<window id=\"([a-z_]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), window), end; it != end; ++it)
        ids.push_back((*it)[1]);
    return ids;
}

class MeddledDemoWindow : public Meddled, public ::testing::WithParamInterface<std::string>
{
protected:
    // The demo's windows name these; the meddling children use the first.
    static void SetUpTestSuite() { SetUpSuite({"main", "qe_level"}); }
};

// The demo's windows and templates as the demo tests load them, each window and template given a meddling
// child; the loading window as the game loads it.
TEST_P(MeddledDemoWindow, LoadsLaysOutUpdatesDrawsAndTakesInputWhileScriptsPullEverythingAway)
{
    const std::string id = GetParam();
    m_Trees.push_back(std::make_unique<core::CSettings>());
    core::CSettings& settings = *m_Trees.back();
    for (const char* file : {"guitemplates.xml", "gui.xml"})
        ASSERT_TRUE(settings.LoadXmlDirect(Utf8ToWide((DemoFolder() / "properties" / file).string())));
    // The demo's own states serve the meddling children.
    const core::CSettingsGroup& meddling = Xml(Replace(kMeddling, "meddled", "main"));
    auto add = [&](const core::CSettingsGroup& group)
    {
        const core::SettingsGroupPtrT child = std::make_shared<core::CSettingsGroup>(meddling);
        const_cast<core::CSettingsGroup&>(group).AddChild(child, StringA88());
    };
    for (const core::SettingsGroupPtrT& t : settings.GetChild(StringA88("GUITemplates")).GetChildren())
        add(*t);
    for (const core::SettingsGroupPtrT& w : settings.GetChild(StringA88("gui")).GetChildren()) add(*w);

    if (id == "loading")
    {
        m_Window = new game::CLoadWindow(false);
        Drive(settings, id.c_str(), *game::FindLoadingWindow(settings));
        return;
    }
    m_Window = new gui::CWindow();
    Drive(settings, id.c_str(), settings.GetChildByAttribute(StringA88("window"), StringA88("id"), id, true));
}

INSTANTIATE_TEST_SUITE_P(Demo, MeddledDemoWindow, ::testing::ValuesIn(DemoWindowIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace ko::test

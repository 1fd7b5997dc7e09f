// Every standard container under a child that meddles: a Lua widget, and a mini-game widget, whose
// scripts add and remove the container's children, strip the container's element and load the
// container again from a copy, inside every handler the container calls (load, preferred size, update,
// drawing, input). A container that walks its children, its element or its own lists with iterators or
// references kept across those calls reads freed memory (seen under ASan). One table of containers:
// a new one goes in it.
#include "game/minigames/MiniGamesLuaApi.h"
#include "game/minigames/MiniGameWidget.h"

#include "gui/Window.h"
#include "gui/widgets/TableWidget.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"
#include "support/GuiHarness.h"
#include "support/Meddler.h"

#include <cstring>

namespace ko::test
{
namespace
{

using lua::test::Eval;

const char* const kMeddler = R"(
meddled = {}
local busy = false
-- Every group under the element goes (the script's holders of them are collected below), and junk takes
-- their place.
local function strip(group)
    meddler.StripGroups(group)
    for i = 1, 8 do group.AddChild(ko.core.SettingsGroupPtrT(ko.core.CSettingsGroup('junk')), 'junk' .. i) end
end
function meddle(handler)
    if busy or not container then return end
    busy = true
    meddled[handler] = true
    for i = 1, 40 do container.AddWidget(ko.gui.CWidgetPtrT(ko.gui.CWidget('sibling', 1, 0))) end
    container.RemoveAllWidgets()
    strip(element)
    local fresh = ko.core.CSettingsGroup('fresh')
    pristine.CopyTo(fresh)
    container.Load(fresh, templates)
    -- A table's rows are its children too: enough of them to move the list.
    if grid then
        local row = ko.core.CSettingsGroup('row')
        row.AddChild(ko.core.SettingsGroupPtrT(ko.core.CSettingsGroup('cell')), '')
        for i = 1, 20 do grid.LoadRow(row, templates) end
    end
    collectgarbage()
    busy = false
end
function Arm(c, e, p, t, rows) container, element, pristine, templates, grid = c, e, p, t, rows end

-- The Lua widget's handlers.
m = {}
function m.__CreateInstance() return 'm' end
for _, name in ipairs({'Load', 'DoUpdate', 'DoDraw', 'OnMouseMove', 'OnMouseDown', 'OnMouseUp',
                       'OnDoubleClick', 'OnMouseWheel', 'OnChar', 'OnKeyDown', 'OnKeyUp', 'OnChildAction'}) do
    m[name] = function() meddle(name) return false end
end

-- The mini-game widget's handlers, named by its load handler.
g = {}
function g.Loaded(w)
    w.SetOnUpdateScriptName('Update')
    w.SetOnPreferredSizeScriptName('Size')
    w.SetOnMouseMoveScriptName('Move')
    w.SetOnMouseDownScriptName('Down')
    w.SetOnMouseUpScriptName('Up')
    w.SetOnDoubleClickScriptName('Double')
    w.SetOnMouseWheelScriptName('Wheel')
    w.SetOnCharScriptName('Char')
    w.SetOnKeyDownScriptName('KeyDown')
    w.SetOnKeyUpScriptName('KeyUp')
    w.SetOnChildActionScriptName('Action')
    meddle('Load')
end
for _, name in ipairs({'Update', 'Move', 'Down', 'Up', 'Double', 'Wheel', 'Char', 'KeyDown', 'KeyUp',
                       'Action'}) do
    g[name] = function() meddle(name) end
end
function g.Size() meddle('Size') return ko.misc.FloatVector(40, 30) end
)";

const char* const kTemplates = "<GUITemplates>"
                               "<table_template id='table'/>"
                               "<checkbox_template id='radio'/>"
                               "<tab_template id='tab'/>"
                               "<list_template id='list' font='blocks'/>"
                               "<combobox_template id='combo' font='blocks'/>"
                               "<tree_template id='tree' font='blocks'/>"
                               "<window_template id='window'/>"
                               "</GUITemplates>";

// The meddler comes first in each list, so the walk goes on past it.
const char* const kSibling = "<image_widget width='10' height='10'/>";

struct Container
{
    const char* name;
    // The container's element around the child (a meddler, then a plain sibling).
    std::string (*xml)(const std::string& child);
    // Made by hand where the factory does not make it.
    boost::intrusive_ptr<gui::CBaseWidget> (*make)();
    // A radio group keeps mouse presses to its buttons, and lays out buttons, not its other children.
    bool pressesAndSizesChildren = true;
};

std::string Around(const char* open, const std::string& child, const char* close)
{
    return open + child + kSibling + close;
}

const Container kContainers[] = {
    {"layout_box",
     [](const std::string& c) { return Around("<box><vbox>", c, "<spacer height='5'/></vbox></box>"); },
     []() -> boost::intrusive_ptr<gui::CBaseWidget>
     { return new gui::CWidget(StringA88("box"), gui::CWidget::LayerTop, 0); }},
    {"table_widget",
     [](const std::string& c)
     {
         return Around("<table_widget table_template='table'><named_object name='rows'><rows><row><cell>", c,
                       "</cell><cell/></row><row><cell/><cell/></row></rows></named_object></table_widget>");
     },
     nullptr},
    {"radio_group_widget",
     [](const std::string& c)
     {
         return Around("<radio_group_widget checkbox_template='radio'>", c,
                       "<buttons><b caption='a'/><b caption='b'/></buttons></radio_group_widget>");
     },
     nullptr, false},
    {"tab_widget",
     [](const std::string& c)
     {
         return Around("<tab_widget tab_template='tab'><named_object name='tabs'><tabs><tab caption='a'>", c,
                       "</tab><tab caption='b'/></tabs></named_object></tab_widget>");
     },
     nullptr},
    {"list_widget",
     [](const std::string& c)
     {
         return Around("<list_widget list_template='list'>", c,
                       "<named_object name='strings'><strings><string text='a'/><string text='b'/></strings>"
                       "</named_object></list_widget>");
     },
     nullptr},
    {"combobox_widget",
     [](const std::string& c)
     { return Around("<combobox_widget combobox_template='combo'>", c, "</combobox_widget>"); },
     nullptr},
    {"tree_widget",
     [](const std::string& c) { return Around("<tree_widget tree_template='tree'>", c, "</tree_widget>"); },
     nullptr},
    {"toolbar_widget",
     [](const std::string& c) { return Around("<toolbar_widget>", c, "</toolbar_widget>"); }, nullptr},
    {"window",
     [](const std::string& c) { return Around("<window window_template='window'>", c, "</window>"); },
     []() -> boost::intrusive_ptr<gui::CBaseWidget> { return new gui::CWindow(); }},
};

struct Child
{
    const char* name;
    const char* xml;
    // The handlers a container is expected to reach in the drive below (sorted); the press's and the
    // preferred size's among them.
    const char* reached;
    const char* press;
    const char* size;
};

const Child kChildren[] = {
    {"lua_widget", "<lua_widget id='meddler' lua='qe_level' lua_overload_table='m' width='40' height='30'/>",
     "DoDraw DoUpdate Load OnDoubleClick OnMouseDown OnMouseMove OnMouseUp OnMouseWheel", "OnMouseDown", ""},
    {"minigame_widget",
     "<minigame_widget id='meddler' lua='qe_level' script_name_group='g.' "
     "on_load_script='g.Loaded' width='40' height='30'/>",
     "Double Down Load Move Size Up Update Wheel", "Down", "Size"},
};

typedef std::tuple<Container, Child> Param;

class MeddlingChild : public GuiTest, public ::testing::WithParamInterface<Param>
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Font(); // the lists' and the tree's
        kominigames::RegisterMiniGameWidget();
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("qe_level", false);
        lua::BindKO(*m_Lua);
        kominigames::BindMiniGames(*m_Lua);
        ASSERT_TRUE(m_Lua->Run(MeddlerScript()));
        ASSERT_TRUE(m_Lua->Run(kMeddler));
    }
    void TearDown() override
    {
        if (m_Lua) m_Lua->Run("container, element, pristine, templates = nil");
        m_Container.reset();
        m_Lua.reset();
        GuiTest::TearDown();
    }

    // A tree of its own, whose groups the script may change and free.
    core::SettingsGroupPtrT Tree(const std::string& text)
    {
        m_Trees.push_back(std::make_unique<core::CSettings>());
        const std::string document = "<?xml version=\"1.0\"?>" + text;
        EXPECT_TRUE(core::ParseSettingsXml(*m_Trees.back(), document.data(), document.size())) << text;
        return m_Trees.back()->GetChildren().front();
    }

    std::vector<std::unique_ptr<core::CSettings>> m_Trees;
    std::unique_ptr<lua::CLua> m_Lua;
    boost::intrusive_ptr<gui::CBaseWidget> m_Container;
};

TEST_P(MeddlingChild, EveryHandlerTheContainerCallsMayChangeItsChildrenAndReloadIt)
{
    const Container& container = std::get<0>(GetParam());
    const Child& child = std::get<1>(GetParam());
    const std::string xml = container.xml(child.xml);
    const core::SettingsGroupPtrT element = Tree(xml);
    const core::SettingsGroupPtrT pristine = Tree(xml);
    const core::SettingsGroupPtrT templates = Tree(kTemplates);
    m_Container = container.make ? container.make() : gui::WidgetFactory::Instance().Create(element->GetId());
    ASSERT_TRUE(m_Container) << container.name;
    m_Lua->CallLuaFunction("Arm", m_Container.get(), element.get(), pristine.get(), templates.get(),
                           dynamic_cast<gui::CTableWidget*>(m_Container.get()));

    lua::test::ReportCapture reports;
    m_Container->Load(*element, *templates);
    m_Container->UpdateLayout();
    m_Container->GetPreferredSize();
    m_Container->SetSize(300, 200);
    m_Container->UpdateLayout();
    // The frame and the input go to the container itself.
    WidgetFrame(*m_Container);
    WidgetInput(*m_Container, [this] { return MiddleOf(*m_Container, "meddler"); });
    WidgetFrame(*m_Container);

    // The meddler was reached in every handler the container calls (keys go to subscribers only).
    std::string expected = child.reached;
    if (!container.pressesAndSizesChildren)
        for (const std::string name : {child.press, child.size})
            if (!name.empty()) expected.erase(expected.find(name + " "), name.size() + 1);
    EXPECT_EQ(Eval(*m_Lua, R"((function()
        local names = {}
        for name in pairs(meddled) do names[#names + 1] = name end
        table.sort(names)
        return table.concat(names, ' ')
    end)())"),
              expected);
    // Every meddling ran to its end.
    EXPECT_EQ(reports.Reports(), std::vector<std::string>());
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Containers, MeddlingChild,
                         ::testing::Combine(::testing::ValuesIn(kContainers), ::testing::ValuesIn(kChildren)),
                         ParamName);

} // namespace
} // namespace ko::test

// A load reads its element, its template and its named children across the scripts it runs, and goes on
// working on the widget that is loading: a Lua widget among the children it loads takes one of them out
// of its tree and lets the last holder go, or loads the window again, which lets the loading label go.
// Each shape as a script on the real state (under ASan a load that does not hold what it reads reads
// freed memory). One table of shapes: a new one goes in it.
#include "game/EntryPoint.h"
#include "game/LoadWindow.h"

#include "core/settings/Settings.h"
#include "gui/Window.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"
#include "quest/widgets/QuestWidgets.h"
#include "support/GuiHarness.h"

#include <functional>

namespace ko::test
{
namespace
{

using lua::test::Eval;

// The Lua widget's Load runs the shape's meddling once, then collects fully.
const char* const kScript = R"(
done = false
m = {}
function m.__CreateInstance() return 'm' end
function m.Load()
    if done then return end
    done = true
    Meddle()
    collectgarbage()
    collectgarbage()
end
-- Takes the child of parent with that element name and id out of the tree.
function Drop(parent, name, id)
    parent.RemoveChild(parent.GetChildByAttributeRef(name, 'id', id, false))
end
function Arm(r, t, e, w) root, templates, element, widget = r, t, e, w end
)";

const char* const kMeddler = "<lua_widget lua='qe_level' lua_overload_table='m'/>";

struct Shape
{
    const char* name;
    // The groups under the root: the templates and the element loaded.
    std::string xml;
    // The element's name among the root's children ("window" is made by hand; the loading window is
    // found by FindLoadingWindow).
    const char* element;
    // What the Lua widget does during the load.
    const char* meddle;
    // Whether a group of the tree is freed by the meddling (else the widget is).
    bool freesGroup;
};

const Shape kShapes[] = {
    {"window_template_under_tool_tip_label",
     std::string("<GUITemplates><window_template id='w' label_template='l'>") + kMeddler +
         "</window_template><label_template id='l'/></GUITemplates><window window_template='w'/>",
     "window", "function Meddle() Drop(templates, 'window_template', 'w') end", true},
    {"tab_template_under_next_tab_button",
     std::string("<GUITemplates><tab_template id='t'>") + kMeddler +
         "</tab_template></GUITemplates><tab_widget tab_template='t'><named_object name='tabs'><tabs>"
         "<tab caption='a'/><tab caption='b'/></tabs></named_object></tab_widget>",
     "tab_widget", "function Meddle() Drop(templates, 'tab_template', 't') end", true},
    {"combobox_template_under_its_button",
     std::string("<GUITemplates><combobox_template id='c'>") + kMeddler +
         "</combobox_template></GUITemplates><combobox_widget combobox_template='c'/>",
     "combobox_widget", "function Meddle() Drop(templates, 'combobox_template', 'c') end", true},
    {"scene_template_under_close_button",
     std::string("<GUITemplates><scene_widget_template id='s'>") + kMeddler +
         "</scene_widget_template></GUITemplates><scene_widget show_border='true' "
         "scene_widget_template='s'/>",
     "scene_widget", "function Meddle() Drop(templates, 'scene_widget_template', 's') end", true},
    {"time_line_named_scroll_bar",
     std::string(
         "<GUITemplates/><time_line_widget length='6'><named_object name='vertical_scroll'><scroll>") +
         kMeddler +
         "</scroll></named_object><button_widget id='button_close'/><label_widget id='panel_labels'/>"
         "<label_widget id='panel_main'><label_widget id='panel_scale'/><label_widget "
         "id='panel_animations'/></label_widget><label_widget id='panel_animation_bar'/></time_line_widget>",
     "time_line_widget",
     "function Meddle() element.RemoveChild(element.GetNamedChildRef('vertical_scroll', false)) end", true},
    {"loading_window_element",
     std::string("<GUITemplates><window_template id='w' label_template='l'>") + kMeddler +
         "</window_template><label_template id='l'/></GUITemplates><window id='loading' "
         "window_template='w'/>",
     "loading", "function Meddle() element = nil Drop(root, 'window', 'loading') end", true},
    {"tool_tip_label_in_its_own_load",
     std::string("<GUITemplates><window_template id='w' label_template='l'>") + kMeddler +
         "</window_template><label_template id='l'/></GUITemplates><window window_template='w'/>",
     "window", "function Meddle() widget.Load(element, templates) end", false},
};

class LoadHolds : public GuiTest, public ::testing::WithParamInterface<Shape>
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        qe::RegisterQuestWidgets();
        luaapi::InstallFrameworkLuaApi();
        m_Lua = std::make_unique<lua::CLua>("qe_level", false);
        lua::BindKO(*m_Lua);
        ASSERT_TRUE(m_Lua->Run(kScript));
    }
    void TearDown() override
    {
        if (m_Lua) m_Lua->Run("root, templates, element, widget = nil");
        m_Lua.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<lua::CLua> m_Lua;
};

// Every group of the tree, to tell afterwards which of them the script freed.
void Observe(const core::SettingsGroupPtrT& group, std::vector<std::weak_ptr<core::CSettingsGroup>>& out)
{
    out.push_back(group);
    for (const core::SettingsGroupPtrT& child : group->GetChildren()) Observe(child, out);
}

TEST_P(LoadHolds, AScriptRunDuringTheLoadFreesNothingTheLoadStillReads)
{
    const Shape& shape = GetParam();
    core::CSettings settings;
    const std::string document = "<?xml version=\"1.0\"?><root>" + shape.xml + "</root>";
    ASSERT_TRUE(core::ParseSettingsXml(settings, document.data(), document.size()));
    const core::SettingsGroupPtrT root = settings.GetChildren().front();
    // Writable to the script, as a tree of its own is.
    core::CSettingsGroup* templates =
        const_cast<core::CSettingsGroup*>(root->GetChildRef(StringA88("GUITemplates")));
    ASSERT_TRUE(templates);
    std::vector<std::weak_ptr<core::CSettingsGroup>> groups;
    Observe(root, groups);

    const std::string name = shape.element;
    const bool loading = name == "loading";
    auto* element = const_cast<core::CSettingsGroup*>(loading ? &*game::FindLoadingWindow(settings)
                                                              : root->GetChildRef(StringA88(shape.element)));
    ASSERT_TRUE(element);
    boost::intrusive_ptr<gui::CBaseWidget> widget;
    if (loading)
        widget = new game::CLoadWindow(false);
    else if (name == "window")
        widget = new gui::CWindow();
    else
        widget = gui::WidgetFactory::Instance().Create(StringA88(shape.element));
    ASSERT_TRUE(widget);
    ASSERT_TRUE(m_Lua->Run(shape.meddle));
    m_Lua->CallLuaFunction("Arm", root.get(), templates, element, widget.get());

    lua::test::ReportCapture reports;
    if (loading)
        widget->Load(*game::FindLoadingWindow(settings), *templates);
    else
        widget->Load(*element, *templates);

    EXPECT_EQ(Eval(*m_Lua, "done"), "true");
    EXPECT_EQ(reports.Reports(), std::vector<std::string>());
    m_Lua->Run("root, templates, element, widget = nil");
    m_Lua->Run("collectgarbage()");
    size_t freed = 0;
    for (const auto& group : groups) freed += group.expired();
    EXPECT_EQ(freed > 0, shape.freesGroup);
}

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, LoadHolds, ::testing::ValuesIn(kShapes), ShapeName);

// The group every failed look-up shares stays empty: a script cannot make its view writable and fill it,
// which would hand its widget to every missing template of the engine's own windows.
TEST_F(LoadHolds, TheSharedEmptyGroupCannotBeMadeWritable)
{
    core::CSettings settings;
    const std::string document = "<?xml version=\"1.0\"?><root><GUITemplates/></root>";
    ASSERT_TRUE(core::ParseSettingsXml(settings, document.data(), document.size()));
    m_Lua->CallLuaFunction("Arm", settings.GetChildren().front().get(),
                           settings.GetChildren().front()->GetChildren().front().get());

    lua::test::ReportCapture reports;
    EXPECT_TRUE(m_Lua->Run(R"(
        local empty = templates.GetChild('window_template', false)
        pcall(function()
            __const(empty, false)
            empty.AddValue('label_template', 'filled')
            empty.AddChild(ko.core.SettingsGroupPtrT(ko.core.CSettingsGroup('lua_widget')), '')
        end)
        -- A group of a tree is still made writable as before.
        local own = __const(root, true)
        __const(own, false)
        own.AddValue('written', 'yes')
    )"));
    EXPECT_EQ(core::CSettingsGroup::Empty().EnumAttributes(), 0u);
    EXPECT_TRUE(core::CSettingsGroup::Empty().GetChildren().empty());
    EXPECT_EQ(settings.GetChildren().front()->GetValue(StringA88("written")), "yes");
    ASSERT_FALSE(reports.Reports().empty());
    EXPECT_NE(reports.Reports().front().find("stays const"), std::string::npos) << reports.Reports().front();
}

} // namespace
} // namespace ko::test

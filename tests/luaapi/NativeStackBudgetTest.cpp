// The native stack budget against the deepest paths between two doors, each started a few levels above
// the floor (as an attacker gets there through the doors): finalizers nested in Lua's buffer-holding
// library functions and the engine's loaders, a deep widget load under a Lua widget, the walks of a deep
// tree from a script and from the frame loop, a deep settings copy, states closing inside each other. The
// walks and the copy, which a script's bound call starts with no door on the way, also from below the
// floor, with little stack left. Each ends in a Lua error or a walk that goes no deeper, never a crash, and
// the state goes on. Then the bound itself: the deepest of these paths, measured, stays below the margin. The
// attack scripts are in tests/lua/native_stack.
#include "SceneScriptFixture.h"

#include "core/settings/SettingsGroup.h"
#include "gui/BaseWindow.h"
#include "gui/WalkDoor.h"
#include "support/NativeStackProbe.h"
#include "support/TestHooks.h"

#include <algorithm>
#include <cstdio>

namespace ko::test
{
namespace
{

namespace fs = std::filesystem;

fs::path AttackFolder()
{
    return SourceRoot() / "tests" / "lua" / "native_stack";
}

// Where the attacks start: a few levels of the costliest path above the floor.
constexpr std::size_t kAbove = 48 * 1024;
// Where a native walk starts when it is called below the floor: little room left above the stack's end.
constexpr std::size_t kLeft = 128 * 1024;

// The texts a path between two doors may end in.
bool EndsInTheBudget(const std::string& text)
{
    return text.find("native stack exhausted") != std::string::npos ||
           text.find("C stack overflow") != std::string::npos ||
           text.find("error in error handling") != std::string::npos;
}

// A settings tree of `levels` nested elements of that name, each placed over the whole of its parent.
core::SettingsGroupPtrT DeepElement(const char* name, int levels)
{
    auto root = std::make_shared<core::CSettingsGroup>(StringA88("window"));
    for (core::CSettingsGroup* at = root.get();;)
    {
        for (const char* key : {"x", "y"}) at->AddValue(key, "0");
        for (const char* key : {"width", "height"}) at->AddValue(key, "100");
        if (--levels == 0) break;
        auto child = std::make_shared<core::CSettingsGroup>(StringA88(name));
        at->AddChild(child);
        at = child.get();
    }
    return root;
}

class NativeStackBudget : public SceneScriptTest
{
protected:
    void SetUp() override
    {
        SceneScriptTest::SetUp();
        gui::ResetWalkStopsForTests();
    }

    // Runs the attack script, after the globals it is given, at the top of the stack: attack() is then
    // defined.
    void Prepare(const std::string& script, const std::string& globals = "")
    {
        ASSERT_EQ(RunLuaChunk(*m_Lua, globals + ReadTextFile(AttackFolder() / script), script), "");
    }
    // attack() run as the game runs a chunk, a few levels above the floor; whether it ran through.
    bool AttackNearFloor()
    {
        bool ran = false;
        RunNearFloor(kAbove, [&] { ran = m_Lua->Run("attack()"); });
        return ran;
    }
    std::size_t Said(const std::string& text) const
    {
        const auto& lines = m_Reports->Lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::string Lines() const
    {
        std::string text;
        for (const std::string& line : m_Reports->Lines()) text += line + "\n";
        return text;
    }
    bool EndedInTheBudget() const
    {
        const auto& lines = m_Reports->Lines();
        return std::any_of(lines.begin(), lines.end(), &EndsInTheBudget);
    }
    // The state goes on, and the reports were the path's own.
    void ExpectUsable()
    {
        EXPECT_EQ(lua::test::Eval(*m_Lua, "1 + 1"), "2");
        EXPECT_EQ(lua_gettop(m_Lua->GetState()), 0);
        m_Reports->Clear();
        m_Untaken.reset();
    }
};

TEST_F(NativeStackBudget, FinalizersNestedInLibraryCallsEndInALuaError)
{
    const std::string loadable = (AttackFolder() / "settings_copy.lua").string();
    const struct
    {
        const char* path;
        bool inHandler;
    } cases[] = {
        {"string.format", false}, {"string.upper", false}, {"string.rep", false},
        {"table.concat", false},  {"loadfile", false},     {"string.gsub", false},
        {"os.date", false},       {"std.string", false},   {"string.format", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.inHandler ? " in an error handler" : ""));
        Prepare("nested_finalizers.lua", std::string("path = '") + c.path + "' loadable = '" + loadable +
                                             "' in_handler = " + (c.inHandler ? "true" : "false") + "\n");
        EXPECT_FALSE(AttackNearFloor());
        EXPECT_TRUE(EndedInTheBudget());
        ExpectUsable();
    }
}

TEST_F(NativeStackBudget, ADeepLoadUnderALuaWidgetStopsAtTheFloor)
{
    Prepare("lua_widget_load.lua");
    // With room, the whole tree loads.
    ASSERT_TRUE(m_Lua->Run("attack()"));
    EXPECT_EQ(Said("native stack exhausted"), 0u);
    AttackNearFloor();
    // The handler's call was refused, or the load went no deeper than the floor.
    EXPECT_GE(Said("native stack exhausted"), 1u);
    ExpectUsable();
}

TEST_F(NativeStackBudget, WalksOfADeepTreeStopAtTheFloor)
{
    Prepare("tree_walks.lua");
    ASSERT_TRUE(m_Lua->Run("attack()")) << Lines();
    EXPECT_EQ(Said("native stack exhausted"), 0u);
    // From a script's calls: each walk goes down to the floor, stops there, and says so once.
    EXPECT_TRUE(AttackNearFloor());
    for (const char* walk : {"layout", "update", "drawing", "input"})
        EXPECT_EQ(Said(std::string("native stack exhausted: the widget tree's ") + walk), 1u) << walk;
    ExpectUsable();

    // From the frame loop, with no Lua call around the walks: the same, and nothing raised.
    gui::ResetWalkStopsForTests();
    const core::SettingsGroupPtrT element = DeepElement("label_widget", gui::CBaseWidget::MaxDepth);
    const boost::intrusive_ptr<gui::CBaseWindow> window(new gui::CBaseWindow(StringA88("frame")));
    window->Load(*element, Xml("<GUITemplates/>"));
    const auto walkAll = [&]
    {
        window->UpdateLayout();
        window->Update();
        ASSERT_TRUE(m_GfxRenderer->BeginScene());
        window->Draw(m_GfxRenderer);
        m_GfxRenderer->EndScene();
        window->OnMouseDown(misc::IntVector(5, 5), gui::CBaseWidget::LeftButton, 0, false);
        window->OnKeyDown(65, 0, 0, false);
    };
    RunNearFloor(kAbove, walkAll);
    for (const char* walk : {"layout", "update", "drawing", "input"})
        EXPECT_EQ(Said(std::string("native stack exhausted: the widget tree's ") + walk), 1u) << walk;
    ExpectUsable();

    // Started below the floor (a script's bound call at the innermost of a chain of finalizers): each walk
    // stops at once.
    gui::ResetWalkStopsForTests();
    RunNearStackEnd(kLeft, walkAll);
    for (const char* walk : {"layout", "update", "drawing", "input"})
        EXPECT_EQ(Said(std::string("native stack exhausted: the widget tree's ") + walk), 1u) << walk;
    ExpectUsable();
}

TEST_F(NativeStackBudget, ADeepSettingsCopyIsWholeNearTheFloor)
{
    Prepare("settings_copy.lua");
    EXPECT_TRUE(AttackNearFloor());
    EXPECT_EQ(lua::test::Eval(*m_Lua, "copied_levels"), "256");
    ExpectUsable();

    // Copied below the floor (the copy is a bound call, no door), with little room left: still whole.
    const core::SettingsGroupPtrT deep = DeepElement("n", gui::CBaseWidget::MaxDepth);
    core::CSettingsGroup copy;
    RunNearStackEnd(kLeft, [&] { deep->CopyTo(copy); });
    int levels = 0;
    for (const core::CSettingsGroup* g = &copy; g; g = g->GetFirstChildRef()) ++levels;
    EXPECT_EQ(levels, gui::CBaseWidget::MaxDepth);
}

// The attack as it reaches the floor in the game: through the doors, gsubs and new states, until one
// refuses; then a chain of finalizers in a fresh state there, which ends in Lua's count.
TEST_F(NativeStackBudget, TheFloorReachedThroughTheDoors)
{
    const std::string attack = "path = 'string.format' in_handler = false\n" +
                               ReadTextFile(AttackFolder() / "nested_finalizers.lua");
    lua_pushlstring(m_Lua->GetState(), attack.data(), attack.size());
    lua_setglobal(m_Lua->GetState(), "attack_source");
    EXPECT_TRUE(m_Lua->Run(ReadTextFile(AttackFolder() / "descend.lua"))) << Lines();
    EXPECT_GE(Said("C stack overflow"), 1u);
    ExpectUsable();
}

// A state closing runs its finalizers with Lua's count started anew; one that drops the next state at the
// innermost of its chain would close that one there, and so on, with no door between. Closed from near the
// floor, the states further down the chain close once the stack has room again.
TEST_F(NativeStackBudget, StatesClosingInsideEachOtherStayWithinTheStack)
{
    const int links = 4;
    ASSERT_TRUE(m_Lua->Run("links = " + std::to_string(links) + R"(
        link_source = [==[
            local depth = link_depth
            if depth < links then
                -- Made first, so its holder is finalized last, at the innermost of the chain below.
                next_link = ko.lua.CLua('link' .. depth, false)
                ko.lua.BindKO(next_link)
                next_link.Run(std.string('links = ' .. links .. ' link_depth = ' .. (depth + 1) ..
                    '\nlink_source = ' .. string.format('%q', link_source) .. '\n' .. link_source))
            end
            for _ = 1, 300 do
                local proxy = newproxy(true)
                getmetatable(proxy).__gc = function()
                    collectgarbage('restart')
                    string.format('%s', 0.5)
                end
            end
        ]==]
        link_depth = 0
        assert(loadstring(link_source))()
    )")) << Lines();
    const std::string last = "link" + std::to_string(links - 1);
    ASSERT_NE(lua::CLua::GetLua(last), nullptr);
    RunNearFloor(kAbove, [&] { m_Lua->Run("next_link = nil collectgarbage() collectgarbage()"); });
    // Closed, or named no more and closing once a call ends with room.
    EXPECT_EQ(lua::CLua::GetLua(last), nullptr);
    EXPECT_TRUE(m_Lua->Run(""));
    EXPECT_EQ(mluabind::TestAccess::PostponedCount(), 0u);
    ExpectUsable();
}

// The bound the margin is worked out from, measured in this build: Lua's count of nested C calls times the
// costliest level a finalizer can nest in (its own buffer-holding functions, the engine's loaders and
// calls), and the deepest native walk that has no door (the releases and searches of a tree at its
// deepest), with a level of the walks that have one.
TEST_F(NativeStackBudget, TheMarginHoldsTheDeepestPathBetweenTwoDoors)
{
    const auto figure = [](const char* what, std::size_t bytes)
    {
        std::printf("  %-40s %8zu bytes\n", what, bytes);
        return bytes;
    };
    const std::string loadable = (AttackFolder() / "settings_copy.lua").string();
    std::size_t chain = 0;
    for (const char* path :
         {"string.format", "string.upper", "string.lower", "string.rep", "string.reverse", "string.char",
          "string.gsub", "table.concat", "os.date", "loadfile", "loadstring", "std.string"})
        for (const bool inHandler : {false, true})
        {
            Prepare("nested_finalizers.lua", std::string("path = '") + path + "' loadable = '" + loadable +
                                                 "' in_handler = " + (inHandler ? "true" : "false") + "\n");
            const std::string name = std::string(path) + (inHandler ? " (in a handler)" : "");
            chain = std::max(chain, figure(name.c_str(), StackUsedBy([&] { m_Lua->Run("attack()"); })));
        }
    m_Reports->Clear();
    // The call-graph check takes a level of Lua's nesting as this (Lua's frames are not in its graph): 200
    // nested C calls and 25 more in an error handler.
    EXPECT_LT(chain, 225 * mluabind::i::LuaCallLevel);

    // The walks with a door: the deepest level of each, from the whole tree walked with room.
    const int levels = gui::CBaseWidget::MaxDepth;
    std::size_t level = 0;
    const boost::intrusive_ptr<gui::CBaseWindow> window(new gui::CBaseWindow(StringA88("deep")));
    core::SettingsGroupPtrT element;
    for (const char* kind : {"label_widget", "button_widget", "edit_widget", "list_widget", "lua_widget"})
    {
        element = DeepElement(kind, levels);
        level =
            std::max(level, StackUsedBy([&] { window->Load(*element, Xml("<GUITemplates/>")); }) / levels);
    }
    level = std::max(level, StackUsedBy([&] { window->UpdateLayout(); }) / levels);
    level = std::max(level, StackUsedBy([&] { window->Update(); }) / levels);
    level = std::max(level, StackUsedBy(
                                [&]
                                {
                                    ASSERT_TRUE(m_GfxRenderer->BeginScene());
                                    window->Draw(m_GfxRenderer);
                                    m_GfxRenderer->EndScene();
                                }) /
                                levels);
    level = std::max(
        level,
        StackUsedBy([&]
                    { window->OnMouseDown(misc::IntVector(5, 5), gui::CBaseWidget::LeftButton, 0, false); }) /
            levels);
    figure("a level of a walk with a door", level);

    // The walks without one, over the deepest trees.
    std::size_t walk = 0;
    walk = std::max(walk, figure("a search of a settings tree",
                                 StackUsedBy([&] { element->GetChildRef(StringA88("none"), true); })));
    walk = std::max(walk, figure("a search of a widget tree",
                                 StackUsedBy([&] { window->GetWidget(StringA88("none"), true); })));
    walk = std::max(walk,
                    figure("the release of a widget tree", StackUsedBy([&] { window->RemoveAllWidgets(); })));
    walk = std::max(walk, figure("the release of a settings tree", StackUsedBy([&] { element.reset(); })));
    boost::intrusive_ptr<gui::CBaseWindow> windows(new gui::CBaseWindow(StringA88("top")));
    gui::CBaseWindow* at = windows.get();
    for (int k = 0; k < 2 * levels; ++k)
    {
        boost::intrusive_ptr<gui::CBaseWindow> child(new gui::CBaseWindow(StringA88("child")));
        at->AddChildWindow(child);
        if (at->GetChildWindow() != child) break;
        at = child.get();
    }
    walk = std::max(walk,
                    figure("the release of a chain of child windows", StackUsedBy([&] { windows.reset(); })));

    const std::size_t bound = chain + walk + 2 * level;
    figure("the bound", bound);
    figure("the margin", mluabind::i::NativeStackMargin);
    EXPECT_LT(bound, mluabind::i::NativeStackMargin);
    m_Reports->Clear();
}

} // namespace
} // namespace ko::test

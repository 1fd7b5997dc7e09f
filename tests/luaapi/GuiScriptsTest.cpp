// The scripts of tests/lua/gui on the GUI harness: each runs in the bound state "main" with the prelude,
// take_reports(), the application's renderer as "renderer", the textures and the font "blocks" below,
// and a table "harness" that drives the real message path and the frames:
//   harness.Frame([n]), harness.Click(x, y[, button]), harness.Press, harness.Release,
//   harness.Move(x, y[, buttons]), harness.DoubleClick(x, y), harness.Drag(x0, y0, x1, y1),
//   harness.Wheel(x, y, delta), harness.Key(virtual key), harness.Char(text),
//   harness.SetKeyDown(virtual key, down), harness.Xml(text) -> the first element of the parsed text.
#include "ApiSweep.h"
#include "SceneScriptFixture.h"

#include "graphics/images/Texture.h"
#include "support/LogCapture.h"

namespace ko::test
{
namespace
{

class GuiScriptTest : public SceneScriptTest
{
protected:
    void SetUp() override
    {
        SceneScriptTest::SetUp();
        if (HasFatalFailure()) return;
        Font();
        // Buttons and scroll parts: strips of four 10 x 10 frames.
        Texture("strip", 40, 10, 0xFF808080u);
        Texture("box", 16, 16, 0xFF303030u);
        Texture("mark", 16, 16, 0xFF00FF00u);
        Texture("icon", 8, 8, 0xFF0000FFu);
        Texture("back", 48, 48, 0xFF202020u);
        Texture("vtrack", 10, 20, 0xFF404040u);
        Texture("htrack", 20, 10, 0xFF404040u);
        // The tree's expander: two 8 x 8 frames, expanded and collapsed.
        graphics::CTexture* expander = Texture("expander", 16, 8, 0xFFFF0000u);
        graphics::TextureFrameInfo* info = graphics::TextureFrameInfo::Allocate(2);
        info->width = 8;
        info->height = 8;
        info->cellCount = 2;
        info->Rects()[0] = graphics::UVRect{0.0f, 0.0f, 0.5f, 1.0f};
        info->Rects()[1] = graphics::UVRect{0.5f, 0.0f, 1.0f, 1.0f};
        expander->SetFrameInfo(info);
        // The time line's pictures.
        Texture("kp", 40, 12, 0xFFFFC000u);
        Texture("anim", 32, 8, 0xFF3060FFu);
        Texture("anim_as", 32, 8, 0xFF30FF60u);
        Texture("bar", 8, 8, 0xFF303030u);
        Texture("scale", 8, 8, 0xFF202040u);
        Texture("tl_thumb", 6, 30, 0xFFFF0000u);
        Install();
    }
    void TearDown() override
    {
        if (m_Lua)
        {
            lua_pushnil(m_Lua->GetState());
            lua_setglobal(m_Lua->GetState(), "harness");
        }
        SceneScriptTest::TearDown();
    }

    // The harness table of the scripts.
    void Install()
    {
        lua_State* L = m_Lua->GetState();
        lua_newtable(L);
        const luaL_Reg calls[] = {{"Frame", &Call<&GuiScriptTest::LuaFrame>},
                                  {"Click", &Call<&GuiScriptTest::LuaClick>},
                                  {"Press", &Call<&GuiScriptTest::LuaPress>},
                                  {"Release", &Call<&GuiScriptTest::LuaRelease>},
                                  {"Move", &Call<&GuiScriptTest::LuaMove>},
                                  {"DoubleClick", &Call<&GuiScriptTest::LuaDoubleClick>},
                                  {"Drag", &Call<&GuiScriptTest::LuaDrag>},
                                  {"Wheel", &Call<&GuiScriptTest::LuaWheel>},
                                  {"Key", &Call<&GuiScriptTest::LuaKey>},
                                  {"Char", &Call<&GuiScriptTest::LuaChar>},
                                  {"SetKeyDown", &Call<&GuiScriptTest::LuaSetKeyDown>},
                                  {"Xml", &Call<&GuiScriptTest::LuaXml>}};
        for (const luaL_Reg& call : calls)
        {
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, call.func, 1);
            lua_setfield(L, -2, call.name);
        }
        lua_setglobal(L, "harness");
    }

    template <int (GuiScriptTest::*M)(lua_State*)> static int Call(lua_State* L)
    {
        auto* self = static_cast<GuiScriptTest*>(lua_touserdata(L, lua_upvalueindex(1)));
        return (self->*M)(L);
    }
    static int Int(lua_State* L, int index, int otherwise = 0)
    {
        return lua_isnoneornil(L, index) ? otherwise : int(luaL_checknumber(L, index));
    }
    int LuaFrame(lua_State* L)
    {
        Frames(Int(L, 1, 1));
        return 0;
    }
    int LuaClick(lua_State* L)
    {
        Click(Int(L, 1), Int(L, 2), Int(L, 3));
        return 0;
    }
    int LuaPress(lua_State* L)
    {
        Press(Int(L, 1), Int(L, 2), Int(L, 3));
        return 0;
    }
    int LuaRelease(lua_State* L)
    {
        Release(Int(L, 1), Int(L, 2), Int(L, 3));
        return 0;
    }
    int LuaMove(lua_State* L)
    {
        Move(Int(L, 1), Int(L, 2), platform::WPARAM(Int(L, 3)));
        return 0;
    }
    int LuaDoubleClick(lua_State* L)
    {
        DoubleClick(Int(L, 1), Int(L, 2));
        return 0;
    }
    int LuaDrag(lua_State* L)
    {
        Drag(Int(L, 1), Int(L, 2), Int(L, 3), Int(L, 4));
        return 0;
    }
    int LuaWheel(lua_State* L)
    {
        Wheel(Int(L, 1), Int(L, 2), Int(L, 3));
        return 0;
    }
    int LuaKey(lua_State* L)
    {
        Key(Int(L, 1));
        return 0;
    }
    int LuaChar(lua_State* L)
    {
        for (char16_t c : Utf8ToWide(luaL_checkstring(L, 1))) Char(c);
        return 0;
    }
    int LuaSetKeyDown(lua_State* L)
    {
        SetKeyDown(Int(L, 1), lua_toboolean(L, 2) != 0);
        return 0;
    }
    int LuaXml(lua_State* L)
    {
        const core::CSettingsGroup& element = Xml(luaL_checkstring(L, 1));
        return mluabind::i::Ret<const core::CSettingsGroup&>::Push(m_Lua.get(), L, element);
    }
};

std::filesystem::path GuiScriptFolder()
{
    return SourceRoot() / "tests" / "lua" / "gui";
}

// Every member of ko.gui with hostile arguments, on objects of windows that are not the main one,
// empty pointer classes and nodes of other trees (tests/lua/gui/sweep/samples.lua), and on what closed
// states left behind and casts of collected iterators (stale.lua), drawn in the frames after.
TEST_F(GuiScriptTest, SweepCallsEveryMemberWithHostileArguments)
{
    SweepOptions options;
    // A modal loop waits for input nobody gives; the main window is the harness's.
    options.deny = {"DoModal", "SetMainWindow"};
    options.samples = ReadTextFile(GuiScriptFolder() / "sweep" / "samples.lua");
    options.stale = {CommonStaleSamples(), ReadTextFile(GuiScriptFolder() / "sweep" / "stale.lua")};
    const SweepResult result = SweepTable(*m_Lua, "ko.gui", options);
    std::string problems;
    for (const std::string& p : result.problems) problems += p + "\n";
    // Every counted or engine-owned class is pushed while a finalizer frees its object.
    std::string unfreed;
    for (const std::string& c : result.unfreed) unfreed += c + " ";
    EXPECT_EQ(unfreed, "") << "ko.gui";
    EXPECT_GE(result.freed, 20) << "widgets, effects, nodes";
    // Every text handed out by pointer or by reference (a Lua widget's overload table, ids) is changed
    // and let go during its push.
    std::string untexted;
    for (const std::string& c : result.untexted) untexted += c + " ";
    EXPECT_EQ(untexted, "") << "ko.gui";
    EXPECT_GE(result.texts, 4);
    EXPECT_EQ(problems, "");
    EXPECT_GT(result.calls, 3000);
    std::string unsampled;
    for (const std::string& c : result.unsampled) unsampled += c + " ";
    EXPECT_EQ(unsampled, "");
    Frames(2);
    m_Reports->Clear();
}

// Trees a script builds nest at most 256 deep, top down, bottom up, or down through nodes that went
// under a second parent and were taken back from it (each stays in the first parent's list, no longer
// linked to it): the insertion beyond is refused and logged, and the walks over the tree (a search, a
// frame, a copy, the release) stay within the stack.
TEST_F(GuiScriptTest, ScriptBuiltTreesStopAtTheirDepth)
{
    const char* const script = R"(
        local gui, core = ko.gui, ko.core
        local function id(s) return ko.StringA88(s) end
        local stray = gui.CWidget(id('stray'), 0, 0)
        local strayGroup = core.CSettingsGroup(id('stray'))
        local kinds = {
            widget = {
                make = function(i) return gui.CWidget(id('w' .. i), 0, 0) end,
                add = function(parent, child)
                    parent.AddWidget(gui.CWidgetPtrT(child))
                    return child.GetParentWidget() ~= nil
                end,
                -- Both ways a parent gives a child back: all at once, or marked dead and purged.
                detour = function(node, i)
                    stray.AddWidget(gui.CWidgetPtrT(node))
                    if i % 2 == 0 then
                        stray.RemoveAllWidgets()
                    else
                        stray.RemoveWidget(gui.CWidgetPtrT(node))
                        stray.Update()
                        node.RemFlags(gui.CBaseWidget.FlagDead)
                    end
                    check(node.GetParentWidget() == nil, 'taken back')
                end,
                walk = function(root)
                    check(root.GetWidget(id('missing'), true).get() == nil, 'nothing found')
                    root.Update()
                    root.Draw(renderer)
                end,
            },
            settings = {
                make = function(i) return core.CSettingsGroup(id('n')) end,
                add = function(parent, child)
                    parent.AddChild(core.SettingsGroupPtrT(child), id(''))
                    return parent.EnumChildren(id('n')) == 1
                end,
                detour = function(node)
                    strayGroup.AddChild(core.SettingsGroupPtrT(node), id(''))
                    strayGroup.RemoveChild(node)
                    check(strayGroup.EnumChildren(id('')) == 0, 'taken back')
                end,
                walk = function(root)
                    check(root.GetChildRef(id('missing'), true) == nil, 'nothing found')
                    local copy = core.CSettingsGroup(id('copy'))
                    root.CopyTo(copy)
                    check(copy.EnumChildren(id('n')) == 1, 'copied')
                end,
            },
        }
        depths = {}
        for name, kind in pairs(kinds) do
            for _, way in ipairs({ 'down', 'up', 'second parent' }) do
                local top = kind.make(1)
                local bottom, depth = top, 1
                for i = 2, 100000 do
                    local node = kind.make(i)
                    if way == 'up' then
                        if not kind.add(node, top) then break end
                        top = node
                    else
                        if not kind.add(bottom, node) then break end
                        if way == 'second parent' then kind.detour(node, i) end
                        bottom = node
                    end
                    depth = depth + 1
                end
                depths[name .. ' ' .. way] = depth
                kind.walk(top)
                top, bottom = nil, nil
                collectgarbage()
            end
        end
    )";
    LogCapture log;
    ASSERT_EQ(RunLuaChunk(*m_Lua, script, "deep trees"), "");
    for (const char* chain : {"widget down", "widget up", "widget second parent", "settings down",
                              "settings up", "settings second parent"})
        EXPECT_EQ(lua::test::Eval(*m_Lua, std::string("depths['") + chain + "']"), "256") << chain;
    EXPECT_EQ(log.Count("would nest widgets deeper than 256; refused"), 3u);
    EXPECT_EQ(log.Count("would nest groups deeper than 256; refused"), 3u);
}

class GuiScriptRun : public GuiScriptTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(GuiScriptRun, Runs)
{
    const std::string name = GetParam();
    EXPECT_EQ(RunLuaChunk(*m_Lua, ReadTextFile(GuiScriptFolder() / name), name), "");
    lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(Untaken(), "") << "reports the script did not take";
}

INSTANTIATE_TEST_SUITE_P(Scripts, GuiScriptRun, ::testing::ValuesIn(LuaScriptsIn(GuiScriptFolder())),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return ScriptTestName(info.param); });

} // namespace
} // namespace ko::test

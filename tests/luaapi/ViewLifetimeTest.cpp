// Views a script keeps past what they were taken from: list elements after the list let them go, casts
// after their source is collected, and pointer objects given to pointer constructors
// (tests/lua/api/scenes/views_outlive.lua).
#include "SceneScriptFixture.h"

#include "gui/ColorChangeEffect.h"
#include "gui/Widget.h"
#include "support/TestHooks.h"

#include <boost/intrusive_ptr.hpp>

namespace ko::test
{
namespace
{

// The count of the object behind the pointer object at the global name, or -1 when there is none.
template <typename X> long CountOfGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    mluabind::i::ObjectHolder* h = mluabind::i::ToHolder(L, -1);
    lua_pop(L, 1);
    if (!h || !h->Object()) return -1;
    const X* object = static_cast<boost::intrusive_ptr<X>*>(h->Object())->get();
    return object ? static_cast<long>(object->GetRefCount()) : -1;
}

TEST_F(SceneScriptTest, ViewsOutliveListElementsAndCastSources)
{
    EXPECT_EQ(RunScript("views_outlive.lua"), "");
    EXPECT_EQ(Untaken(), "");
    lua_State* L = m_Lua->GetState();
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Every inner pointer object went with its holder and let its reference go: only the kept outer
    // pointer holds the effect, and the window (with the kept pointer) the widget.
    EXPECT_EQ(CountOfGlobal<gui::CColorChangeEffect>(L, "kept_effect"), 1);
    EXPECT_EQ(CountOfGlobal<gui::CWidget>(L, "kept_widget"), 2);
}

// A tree's first node and a timer group freed by a finalizer at every allocation of their push
// (tests/lua/api/scenes/freed_during_push.lua).
TEST_F(SceneScriptTest, ResultsFreedDuringTheirPush)
{
    EXPECT_EQ(RunScript("freed_during_push.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

// Texts pushed from a pointer (std.string's and std.wstring's c_str, a Lua widget's overload table) and a
// chunk run from a std.string, changed and freed by a finalizer at every allocation of their push or load
// (tests/lua/api/scenes/texts_under_finalizers.lua).
TEST_F(SceneScriptTest, TextsChangedDuringTheirPush)
{
    EXPECT_EQ(RunScript("texts_under_finalizers.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

lua::CLua* g_Asked = nullptr;

// Code of another state, run by that state's look-up from inside a call of this one (its globals'
// __index draws with no renderer): the report is made on the state whose code runs, never on the state
// that called.
TEST_F(SceneScriptTest, ReportsGoToTheStateWhoseCodeRuns)
{
    lua::CLua other("other", false);
    lua::BindKO(other);
    ASSERT_EQ(RunLuaChunk(other, R"(
        setmetatable(_G, { __index = function() ko.graphics.CImage('icon').Draw(nil) end })
    )",
                          "other"),
              "");
    g_Asked = &other;
    lua_State* L = m_Lua->GetState();
    lua_pushcfunction(L,
                      [](lua_State* S) -> int
                      {
                          lua_pushboolean(S, g_Asked->IsExist("missing") ? 1 : 0);
                          return 1;
                      });
    lua_setglobal(L, "ask_other");
    EXPECT_EQ(RunLuaChunk(*m_Lua, "check_eq(ask_other(), false) take_reports()", "ask"), "");
    EXPECT_TRUE(mluabind::TestAccess::WasReported(other, "CImage.Draw"));
    EXPECT_FALSE(mluabind::TestAccess::WasReported(*m_Lua, "CImage.Draw"));
    EXPECT_EQ(mluabind::CHost::CurrentHostDepth(), 0);
    g_Asked = nullptr;
}

// A state closed while its finalizers make holders (a widget pointer, a vector, a state): they are
// finalized as well, so nothing they own is left for LeakSanitizer to find.
TEST_F(SceneScriptTest, StateClosedWhileFinalizersMakeHolders)
{
    auto closing = std::make_unique<lua::CLua>("", false);
    lua::BindKO(*closing);
    ASSERT_EQ(RunLuaChunk(*closing, R"(
        closing = newproxy(true)
        getmetatable(closing).__gc = function()
            made = { ko.gui.CWidgetPtrT(ko.gui.CWidget('late', 0, 0)), ko.misc.IntVector(1, 2),
                     ko.lua.CLua('', false) }
        end
    )",
                          "closing"),
              "");
    closing.reset();
}

} // namespace
} // namespace ko::test

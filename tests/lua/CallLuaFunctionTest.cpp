#include "BindingFixture.h"
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include "lua/binding/Ownership.h"
#include "lua/binding/std/GenericIterator.h"
#include "lua/binding/std/STLIteratorHolder.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

using namespace bindfix;
using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{

class CallLuaFunctionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Life::Reset();
        lua = std::make_unique<CLua>("", false);
        Bind(*lua);
        ASSERT_TRUE(lua->Run(std::string(R"(
            game = { hooks = {} }
            function game.hooks.Flag() return true end
            function game.hooks.Half() return 0.5 end
            function game.hooks.Nothing() end
            function game.hooks.Number() return 41.9 end
            function game.hooks.Text() return 'hello' end
            function game.hooks.Vector() return Vec2(3, 4) end
            function game.hooks.Fails() error('went wrong') end
            function game.hooks.FailsWithTable() error({ code = 1 }) end
            function game.hooks.Echo(...)
                local parts = {}
                for i = 1, select('#', ...) do
                    local v = select(i, ...)
                    parts[#parts + 1] = type(v) == 'userdata' and __get_typeex(v) or tostring(v)
                end
                seen = table.concat(parts, ',')
            end
            function game.hooks.Keep(v) kept = v end
            notfunction = 5
        )")));
    }
    int Top() const { return lua_gettop(lua->GetState()); }

    ReportCapture reports;
    std::unique_ptr<CLua> lua;
};

// The results a call into Lua hands back own what they hold; one that would point into Lua's memory (or
// the call's scratch room), freed once the call has popped it, does not compile (CallLua.h).
using mluabind::i::PointsIntoLua;
static_assert(!PointsIntoLua<bool>::value && !PointsIntoLua<int>::value && !PointsIntoLua<float>::value &&
              !PointsIntoLua<std::string>::value && !PointsIntoLua<std::u16string>::value &&
              !PointsIntoLua<Vec2>::value);
static_assert(PointsIntoLua<const char*>::value && PointsIntoLua<char*>::value &&
              PointsIntoLua<const char16_t*>::value && PointsIntoLua<Base*>::value &&
              PointsIntoLua<const Vec2&>::value && PointsIntoLua<std::string_view>::value);
// Every type marked as pointing into memory it does not own, and every type made of one, is refused too;
// a type that copies what it walks is not.
using IntList = std::vector<int>;
static_assert(PointsIntoLua<ko::misc::CGenericIterator<IntList>>::value &&
              PointsIntoLua<const ko::misc::CConstGenericIterator<IntList>>::value &&
              PointsIntoLua<mluabind::i::STLIteratorHolder<IntList, false, false>>::value &&
              PointsIntoLua<mluabind::i::ObjectHolder>::value && PointsIntoLua<std::u16string_view>::value);
static_assert(PointsIntoLua<std::pair<int, std::string_view>>::value &&
              PointsIntoLua<std::vector<ko::misc::CGenericIterator<IntList>>>::value &&
              PointsIntoLua<std::optional<const char*>>::value);
static_assert(!PointsIntoLua<ko::misc::CSnapshotIterator<int, false>>::value &&
              !PointsIntoLua<std::vector<std::string>>::value && !PointsIntoLua<std::pair<int, Vec2>>::value);

TEST_F(CallLuaFunctionTest, ResultsOfEachType)
{
    EXPECT_TRUE(lua->CallLuaFunction<bool>("game.hooks.Flag"));
    EXPECT_FALSE(lua->CallLuaFunction<bool>("game.hooks.Half")); // 0.5 truncates to 0
    EXPECT_EQ(lua->CallLuaFunction<int>("game.hooks.Number"), 41);
    EXPECT_FLOAT_EQ(lua->CallLuaFunction<float>("game.hooks.Number"), 41.9f);
    EXPECT_EQ(lua->CallLuaFunction<std::string>("game.hooks.Text"), "hello"); // through std.string
    const Vec2 v = lua->CallLuaFunction<Vec2>("game.hooks.Vector");
    EXPECT_EQ(v.X, 3);
    EXPECT_EQ(v.Y, 4);
    lua->CallLuaFunction("game.hooks.Nothing");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
    EXPECT_EQ(Top(), 0);
}

TEST_F(CallLuaFunctionTest, ArgumentsArePushedByType)
{
    Base native(3);
    const Base constNative(4);
    lua->CallLuaFunction("game.hooks.Echo", 1, 2.5, true, "text", std::string("str"),
                         std::u16string(u"w\u00e9"), &native, &constNative, static_cast<Base*>(nullptr),
                         Vec2(1, 2));
    EXPECT_EQ(Eval(*lua, "seen"), "1,2.5,true,text,str,w\xc3\xa9,Base,Base const,nil,Vec2 owned");
    // Texts of any length pass whole.
    const std::u16string longWide(600, u'\u00e9');
    lua->CallLuaFunction("game.hooks.Keep", longWide);
    EXPECT_EQ(Eval(*lua, "#kept"), "1200");
    lua->CallLuaFunction("game.hooks.Keep", std::string(70000, 'x'));
    EXPECT_EQ(Eval(*lua, "#kept"), "70000");
    // An object passed by pointer is a view of the native object itself.
    lua->CallLuaFunction("game.hooks.Keep", &native);
    ASSERT_TRUE(lua->Run(std::string("kept.SetValue(11)")));
    EXPECT_EQ(native.value, 11);
    EXPECT_EQ(Top(), 0);
}

TEST_F(CallLuaFunctionTest, FailuresReportAndGiveTheDefault)
{
    struct Failure
    {
        const char* name;
        const char* report;
    } failures[] = {
        {"game.hooks.Missing", "CallLuaFunction: error - can't find function game.hooks.Missing."},
        {"nothere.Flag", "CallLuaFunction: error - can't find function nothere.Flag."},
        {"notfunction.x", "CallLuaFunction: error - can't find function notfunction.x."},
        {"game.hooks.Fails", "[string \"...\"]:8: went wrong"},
        {"game.hooks.Nothing", "CallLuaFunction: return value can't be converted to desired type."},
        {"game.hooks.Text", "CallLuaFunction: return value can't be converted to desired type."},
    };
    for (const Failure& f : failures)
    {
        reports.Clear();
        EXPECT_FALSE(lua->CallLuaFunction<bool>(f.name)) << f.name;
        ASSERT_EQ(reports.Reports().size(), 1u) << f.name;
        if (std::string(f.name) != "game.hooks.Fails")
        {
            EXPECT_EQ(reports.Last(), f.report) << f.name;
        }
        else
        {
            EXPECT_NE(reports.Last().find("went wrong"), std::string::npos);
        }
        EXPECT_EQ(Top(), 0) << f.name;
    }
    reports.Clear();
    EXPECT_EQ(lua->CallLuaFunction<int>("game.hooks.Vector"), 0);
    EXPECT_EQ(lua->CallLuaFunction<std::string>("game.hooks.Vector"), "");
    EXPECT_EQ(reports.Reports().size(), 2u);
    EXPECT_EQ(Top(), 0);

    // An error value without a text form is not reported, and it does not stay on the stack.
    reports.Clear();
    EXPECT_FALSE(lua->CallLuaFunction<bool>("game.hooks.FailsWithTable"));
    lua->CallLuaFunction("game.hooks.FailsWithTable");
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_EQ(Top(), 0);
}

CLua* g_Converting = nullptr;
// Reads its wide argument only after a call into Lua that converts other wide arguments.
bool KeepsWide(const char16_t* text)
{
    g_Converting->CallLuaFunction("convert_others");
    return text && std::u16string(text) == u"the text kept";
}
int TakesWide(const char16_t*)
{
    return 0;
}

// A wide-text argument is the call's own: the callee's calls into Lua convert others meanwhile.
TEST_F(CallLuaFunctionTest, WideArgumentOutlivesCallsIntoLua)
{
    g_Converting = lua.get();
    lua->BeginRegistration();
    lua->RegisterFunction(mluabind::Function("KeepsWide", &KeepsWide));
    lua->RegisterFunction(mluabind::Function("TakesWide", &TakesWide));
    lua->EndRegistration();
    ASSERT_TRUE(
        lua->Run(std::string("function convert_others() for i = 1, 20 do TakesWide('other ' .. i) end end")));
    EXPECT_EQ(Eval(*lua, "KeepsWide('the text kept')"), "true");
    g_Converting = nullptr;
}

CLua* g_Recursing = nullptr;
int Recurse(int n)
{
    return g_Recursing->CallLuaFunction<int>("recurse", n);
}

bool RunNested(int n)
{
    return g_Recursing->Run("depth = " + std::to_string(n) + " RunNested(" + std::to_string(n + 1) + ")");
}

TEST_F(CallLuaFunctionTest, NestingDeeperThanTheHostStackIsRefused)
{
    g_Recursing = lua.get();
    lua->BeginRegistration();
    lua->RegisterFunction(mluabind::Function("Recurse", &Recurse));
    lua->RegisterFunction(mluabind::Function("RunNested", &RunNested));
    lua->EndRegistration();

    // Chunks run from native code called by chunks: the outermost Run takes the first entry.
    EXPECT_TRUE(lua->Run(std::string("RunNested(1)")));
    EXPECT_EQ(Eval(*lua, "depth"), std::to_string(mluabind::CHost::MaxNesting - 1));
    EXPECT_EQ(reports.Last(), "Run: calls into Lua nested too deeply");
    EXPECT_EQ(mluabind::CHost::CurrentHostDepth(), 0);
    reports.Clear();

    ASSERT_TRUE(lua->Run(std::string("function recurse(n) depth = n return Recurse(n + 1) + 0 end")));
    EXPECT_EQ(mluabind::CHost::CurrentHostDepth(), 0);
    EXPECT_EQ(lua->CallLuaFunction<int>("recurse", 1), 0);
    EXPECT_EQ(Eval(*lua, "depth"), std::to_string(mluabind::CHost::MaxNesting));
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Last(), "CallLuaFunction: error - calls nested too deeply to call recurse.");
    EXPECT_EQ(mluabind::CHost::CurrentHostDepth(), 0);
    EXPECT_EQ(Top(), 0);
}

TEST_F(CallLuaFunctionTest, ARaisingLookupIsReportedNotFatal)
{
    ASSERT_TRUE(lua->Run(std::string(
        "strict = setmetatable({}, { __index = function(t, k) error('no field ' .. k, 0) end })")));
    EXPECT_FALSE(lua->IsExist("strict.missing"));
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_FALSE(lua->CallLuaFunction<bool>("strict.missing"));
    EXPECT_EQ(reports.Last(), "no field missing");
    EXPECT_EQ(Top(), 0);
}

TEST_F(CallLuaFunctionTest, IsExistFollowsDottedNames)
{
    EXPECT_TRUE(lua->IsExist("game.hooks.Flag"));
    EXPECT_TRUE(lua->IsExist("game"));
    EXPECT_FALSE(lua->IsExist("game.hooks.Missing"));
    EXPECT_FALSE(lua->IsExist("notfunction.x"));
    EXPECT_FALSE(lua->IsExist("nothing.at.all"));
    EXPECT_EQ(Top(), 0);
}

// A table that answers through its metatable is asked as Lua would ask it; an entry a table holds
// itself is read without its metamethod.
TEST_F(CallLuaFunctionTest, NamesFoundThroughMetatables)
{
    ASSERT_TRUE(lua->Run(std::string(R"(
        asked = 0
        inherited = setmetatable({}, { __index = { Flag = function() return true end } })
        counting = setmetatable({ Flag = function() return true end },
                                { __index = function(t, k) asked = asked + 1 end })
        setmetatable(_G, { __index = function(t, k)
            asked = asked + 1
            if k == 'viaGlobals' then return game.hooks end
        end })
    )")));
    struct Case
    {
        const char* name;
        bool result;
        int asked; // metamethod calls a walk makes
    } cases[] = {
        {"inherited.Flag", true, 0},  {"counting.Flag", true, 0},   {"counting.Missing", false, 1},
        {"viaGlobals.Flag", true, 1}, {"game.hooks.Flag", true, 0}, {"nowhere.Flag", false, 1},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(lua->Run(std::string("asked = 0")));
        EXPECT_EQ(lua->CallLuaFunction<bool>(c.name), c.result) << c.name;
        EXPECT_EQ(lua->IsExist(c.name), c.result) << c.name;
        // Twice: the call and IsExist.
        EXPECT_EQ(Eval(*lua, "asked"), std::to_string(2 * c.asked)) << c.name;
        EXPECT_EQ(Top(), 0) << c.name;
    }
}

} // namespace

// The form that tells how the call ended: only a name that leads nowhere is "no function", so a caller
// that caches look-ups can forget a function that was removed, and keep one that merely failed.
TEST_F(CallLuaFunctionTest, StatusTellsAMissingFunctionFromAFailedOne)
{
    using Status = mluabind::CHost::CallStatus;
    struct Case
    {
        const char* name;
        Status status;
        bool result;
    } cases[] = {
        {"game.hooks.Flag", Status::Called, true},     {"game.hooks.Missing", Status::NoFunction, false},
        {"nothere.Flag", Status::NoFunction, false},   {"game.hooks.Fails", Status::Failed, false},
        {"game.hooks.Nothing", Status::Failed, false}, // no boolean came back
        {"game.hooks", Status::Failed, false},         // a table cannot be called
    };
    for (const Case& c : cases)
    {
        Status status = Status::Called;
        reports.Clear();
        EXPECT_EQ(lua->CallLuaFunction<bool>(status, c.name), c.result) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        // Reported as before: the status is told besides, not instead.
        EXPECT_EQ(reports.Reports().size(), c.status == Status::Called ? 0u : 1u) << c.name;
        EXPECT_EQ(Top(), 0) << c.name;
    }
    // Without a result, a function that returns nothing was called.
    Status status = Status::Failed;
    lua->CallLuaFunction(status, "game.hooks.Nothing");
    EXPECT_EQ(status, Status::Called);
    // Removed after a first call, the next call says so.
    ASSERT_TRUE(lua->Run(std::string("game.hooks.Flag = nil")));
    EXPECT_FALSE(lua->CallLuaFunction<bool>(status, "game.hooks.Flag"));
    EXPECT_EQ(status, Status::NoFunction);
}

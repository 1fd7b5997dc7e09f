// Native recursion through Lua ends in a Lua error, never a stack overflow: patterns, gsub in gsub and
// states run inside states.
#include "LuaTestSupport.h"

#include "lua/binding/memorysafety/MemorySafety.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <pthread.h>

using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{

// Each state made by the chain runs `levels` gsubs, each in the replacement of the one before, and at the
// innermost one makes the next state and runs the same chunk in it: nothing but the native stack ends it.
std::string Chain(int levels)
{
    return "local levels = " + std::to_string(levels) + R"(
local source = chain
local function deeper(n)
    if n > 0 then return (('a'):gsub('a', function() return deeper(n - 1) end)) end
    local inner = ko.lua.CLua('', false)
    ko.lua.BindKO(inner)
    local set = std.string('chain = ' .. string.format('%q', source))
    if not inner.Run(set) or not inner.Run(std.string(source)) then
        error('the next state failed')
    end
    return 'a'
end
deeper(levels)
)";
}

struct Case
{
    const char* name;
    std::string chunk;
    const char* error; // in a report of the failed run
};

// Runs the case's chunk in a bound state "main": it fails with the error reported, and the state goes on.
void ExpectLuaError(const Case& c)
{
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    CLua lua("main", false);
    ko::lua::BindKO(lua);
    ASSERT_TRUE(lua.Run("chain = [==[" + c.chunk + "]==]"));
    EXPECT_FALSE(lua.Run(c.chunk));
    const auto& texts = reports.Reports();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(c.error) != std::string::npos; }))
        << (texts.empty() ? std::string("no report") : texts.front());
    EXPECT_EQ(Eval(lua, "1 + 1"), "2");
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

TEST(NativeStackTest, RecursionThroughLuaEndsInALuaError)
{
    const Case cases[] = {
        // gmatch's old name, kept by the library: unbounded, its matcher overflowed the stack at once.
        {"gfind", "for _ in ('aaaa'):gfind(('a-'):rep(300000) .. 'b') do end", "pattern too complex"},
        // About 10 KiB of native stack a level and about 200 levels in each state: the fifth state used to
        // overflow an 8 MiB stack.
        {"gsub in gsub through states", Chain(190), "native stack exhausted"},
        // Fewer levels a state, more states: the door of a run into a state may be the one that refuses.
        {"states in states", Chain(40), "native stack exhausted"},
    };
    for (const Case& c : cases) ExpectLuaError(c);
}

// Runs f on a thread of its own with a stack of that size.
void OnThread(std::size_t stack, const std::function<void()>& f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    const auto run = [](void* argument) -> void*
    {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(NativeStackTest, EachThreadHasItsOwnBudget)
{
    // A thread's stack of 1 MiB above the margin: one state's gsubs in gsubs would overflow it.
    const Case c{"gsub in gsub on a small stack", Chain(190), "native stack exhausted"};
    OnThread(mluabind::i::NativeStackMargin + (1u << 20), [&] { ExpectLuaError(c); });
}

// A stack that cannot hold the margin (a thread made so, a shell's low stack limit) takes no call at all:
// its floor lies above it.
TEST(NativeStackTest, AStackSmallerThanTheMarginRefusesEveryCall)
{
    OnThread(1u << 20,
             []
             {
                 ReportCapture reports;
                 CLua lua("main", false);
                 ko::lua::BindKO(lua);
                 EXPECT_FALSE(lua.Run(Chain(190)));
                 EXPECT_EQ(reports.Last(), "native stack exhausted");
                 EXPECT_EQ(lua_gettop(lua.GetState()), 0);
             });
}

} // namespace

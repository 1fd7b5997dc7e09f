// The crossing hook, the test tools' stand-in for whatever a script could do at a door into a state: each
// native way into a state meets it once, at its own door (every protected call from native code meets it
// where all of them pass), with the crossed state's host, while that state is still open.
#include "LuaTestSupport.h"

#include "lua/binding/Declare.h"
#include "support/TestHooks.h"

#include <gtest/gtest.h>

using ko::lua::CLua;
using ko::lua::test::ReportCapture;
using Door = mluabind::test_hooks::Door;

namespace
{

const char* const kDoorNames[] = {"Protected", "Run",       "LoadScript", "Compile",
                                  "Recovery",  "Finalizer", "Close"};
static_assert(std::size(kDoorNames) == std::size_t(Door::Count));

// The doors met, in order; "@other" marks a crossing into another state than the case's own, "@closed" one
// whose state was gone.
std::string g_Met;
CLua* g_Own = nullptr;

void Note(mluabind::CHost* host, Door door)
{
    if (!g_Met.empty()) g_Met += ' ';
    g_Met += kDoorNames[int(door)];
    if (!host || !host->GetState())
        g_Met += "@closed";
    else if (host != g_Own)
        g_Met += "@other";
}

int Answer()
{
    return 42;
}

TEST(CrossingHookTest, EachWayIntoAStateMeetsTheHookOnceAtItsDoor)
{
    struct Case
    {
        const char* name;
        const char* setUp;
        void (*cross)(CLua& lua);
        const char* met;
    };
    const Case cases[] = {
        {"a call by name", "function f() end", [](CLua& lua) { lua.CallLuaFunction("f"); }, "Protected"},
        // The look-up runs the script's __index: still the one door.
        {"a call by name found through __index",
         "setmetatable(_G, {__index = function(_, k) return function() end end})",
         [](CLua& lua) { lua.CallLuaFunction("g"); }, "Protected"},
        {"a look-up", "function f() end", [](CLua& lua) { lua.IsExist("f"); }, "Protected"},
        {"a run", "", [](CLua& lua) { lua.Run(std::string("x = 1")); }, "Run"},
        {"a compile", "", [](CLua& lua) { lua.Compile("return 1", "chunk"); }, "Compile"},
        {"the frame's collector step", "",
         [](CLua&)
         {
             CLua::ResetGarbageStepForTests();
             CLua::CollectGarbageStep(2000);
         },
         "Protected"},
        {"a registration's placement", "",
         [](CLua& lua)
         {
             lua.BeginRegistration();
             lua.RegisterFunction(mluabind::Function("Answer", &Answer));
             lua.EndRegistration();
         },
         "Protected"},
        // The finalizer raises in the call's argument push; the recovery then steps the collector.
        {"the collector's recovery", ko::lua::test::RaisingFinalizerChunk,
         &ko::lua::test::CallMeetingTheFinalizer, "Protected Recovery"},
        {"a state's close", "", [](CLua&) { CLua closing("", false); }, "Close@other"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReportCapture reports;
        // Named, so the frame's collector step reaches it (and no other state).
        CLua lua("doors", false);
        ASSERT_TRUE(lua.Run(std::string(c.setUp)));
        g_Own = &lua;
        g_Met.clear();
        mluabind::test_hooks::g_CrossingHook = &Note;
        c.cross(lua);
        mluabind::test_hooks::g_CrossingHook = nullptr;
        EXPECT_EQ(g_Met, c.met);
    }
}

} // namespace

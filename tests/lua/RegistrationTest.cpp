/*
 * Tests of the binding layer's registration and of how calls from Lua are matched to native
 * functions, constructors, methods and operators. Each fixture test builds a fresh host, declares
 * namespaces, classes, functions and constants between BeginRegistration and EndRegistration, then
 * evaluates Lua through Eval and checks the results and the reports captured by ReportCapture.
 * Native fixtures share state through globals: g_Owned holds adopted objects, g_RaiseOn is the
 * state to raise on, g_Answer keeps returned texts alive, and Tracked::alive counts live
 * temporaries. TearDown resets the host before freeing adopted objects, and BindKOTest clears
 * every bind step it sets.
 */
#include "LuaTestSupport.h"

#include "lua/binding/Declare.h"

#include "core/text/String.h"

#include "lua/binding/std/CheckedCall.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mluabind;
using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{

// Root of a diamond: Bottom derives from both Left and Right, each deriving from Top, so a Bottom
// holds two Top subobjects.
struct Top
{
    virtual ~Top() = default;
    const char* Name() const { return "method"; }
};
struct Left : Top
{
};
struct Right : Top
{
};
struct Bottom : Left, Right
{
    // Bottom().Name() must still reach Top::Name, so the lookup has to prefer the hierarchy's
    // method over this property.
    int Name = 5; // a property that shares the base method's name
};
// Registered with no constructor, so its class table gets no __call and calling it is a plain Lua
// error.
struct NoCtor
{
};
// Registered without a name, its Lua name becomes the native name "(anonymous
// namespace)::Anonymous"; it is also the second type registered under "Twin".
struct Anonymous
{
    int Get() const { return 17; }
};
Anonymous g_Anonymous;
// Hands Lua a pointer to the single global instance, so Lua gets an object it did not construct.
Anonymous* GetAnonymous()
{
    return &g_Anonymous;
}

const char* Version()
{
    return "v1";
}
const char* Hello()
{
    return "hello";
}
// The two overloads are registered in separate brackets; Overload(3) .. Overload(3, 4) gives "3"
// .. "12", that is "312".
int Overload(int v)
{
    return v;
}
int Overload(int a, int b)
{
    return a * b;
}

// Takes ownership of the object it is built from.
struct Owner
{
    // Only stores the pointer; UseOwner records it in g_Owned, and TearDown deletes it.
    explicit Owner(Top* t) : owned(t) {}
    Top* owned;
};
// Objects whose ownership passed to native code through Owner; TearDown deletes them and empties
// the list for the next test.
std::vector<Top*> g_Owned;
const char* UseOwner(const Top&, const Owner& o)
{
    g_Owned.push_back(o.owned);
    return "used";
}

class RegistrationTest : public ::testing::Test
{
protected:
    // The host is reset before the adopted objects are deleted, then the list is cleared so
    // pointers never carry over between tests.
    void TearDown() override
    {
        lua.reset();
        for (Top* t : g_Owned) delete t;
        g_Owned.clear();
    }
    // Declared before lua, so it is built first and captures any reports made while the host is
    // constructed.
    ReportCapture reports;
    std::unique_ptr<CLua> lua = std::make_unique<CLua>("", false);
};

TEST_F(RegistrationTest, NamespacesPlaceItemsAtTheirPaths)
{
    lua->BeginRegistration();
    // The inner namespace with an empty name puts its items straight into ko, which is why
    // ko.Version and ko.Answer resolve below.
    lua->RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("").AddFunction(Function("Version", &Version)).AddConstant(Constant("Answer", 42))));
    lua->RegisterNamespace(DeclareNamespace("").AddFunction(Function("Hello", &Hello)));
    // A namespace named like the class CTop, declared after it, adds Get to the class table
    // itself.
    lua->RegisterNamespace(DeclareNamespace("ko").AddNamespace(
        DeclareNamespace("lua")
            .AddClass(Class<Top>("CTop").Constructor<>())
            .AddClass(Class<NoCtor>("NoCtor"))
            .AddNamespace(DeclareNamespace("CTop").AddFunction(Function("Get", &Hello)))));
    lua->EndRegistration();
    // "v1" .. 42 .. "hello" gives "v142hello": Version and Answer landed in ko, and Hello at
    // global level.
    EXPECT_EQ(Eval(*lua, "ko.Version() .. ko.Answer .. Hello()"), "v142hello");
    EXPECT_EQ(Eval(*lua, "ko.lua.CTop.Get()"), "hello"); // a function inside the class table
    EXPECT_EQ(Eval(*lua, "ko.lua.CTop.__MLUABIND_LUANAMESPACEDESCRIPTIONTAG"), "ko.lua.CTop");
    EXPECT_EQ(Eval(*lua, "__get_type(ko.lua.CTop())"), "ko.lua.CTop");
    EXPECT_EQ(Eval(*lua, "getmetatable(ko.lua.NoCtor).__call"), "nil");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
    EXPECT_FALSE(lua->Run(std::string("ko.lua.NoCtor()")));
    EXPECT_NE(reports.Last().find("attempt to call"), std::string::npos);
}

TEST_F(RegistrationTest, OverloadsFromSeparateRegistrationsAreMatchedTogether)
{
    lua->BeginRegistration();
    lua->RegisterFunction(Function("Overload", static_cast<int (*)(int)>(&Overload)));
    lua->EndRegistration();
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("").AddFunction(Function("Overload", static_cast<int (*)(int, int)>(&Overload))));
    lua->EndRegistration();
    EXPECT_EQ(Eval(*lua, "Overload(3) .. Overload(3, 4)"), "312");
}

// A parameter class that, registered again, can be made from a number.
struct Late
{
    Late() = default;
    explicit Late(int v) : value(v) {}
    int value = 0;
};
int UseLate(const Late& l)
{
    return l.value;
}
int UseLate(const char*)
{
    return -1;
}

TEST_F(RegistrationTest, ArgumentTypesAreWeighedAgainstTheClassesRegisteredNow)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("")
            .AddClass(Class<Late>("Late").Constructor<>())
            .AddFunction(Function("UseLate", static_cast<int (*)(const Late&)>(&UseLate)))
            .AddFunction(Function("UseLate", static_cast<int (*)(const char*)>(&UseLate))));
    lua->EndRegistration();
    EXPECT_EQ(Eval(*lua, "UseLate(Late()) .. UseLate('s')"), "0-1");
    // In a CLua a failed match is reported and the call yields nil, so the run goes on and Eval
    // returns "nil" instead of "<error>".
    EXPECT_EQ(Eval(*lua, "UseLate(5)"), "nil");
    EXPECT_NE(reports.Last().find("Caused by: no one can be used."), std::string::npos) << reports.Last();
    // Registered again with a constructor from a number: a number now makes a Late at cost 3.
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("").AddClass(Class<Late>("Late").Constructor<>().Constructor<int>()));
    lua->EndRegistration();
    reports.Clear();
    // After the second registration the number matches the Late overload through Constructor<int>,
    // giving value 5 with no report.
    EXPECT_EQ(Eval(*lua, "UseLate(5)"), "5");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

// Each instantiation returns its own N; sixty of them share one signature, so every call is
// ambiguous.
template <int N> int Many(int)
{
    return N;
}
struct Made
{
    explicit Made(int) {}
};
template <int N> int ManyOn(const Top&, int)
{
    return N;
}
// Fold expressions add sixty same-signature entries each: free functions named Many, methods Many
// and call operators on Top, and int constructors of Made.
template <std::size_t... I> void DeclareMany(NamespaceDeclaration& ns, std::index_sequence<I...>)
{
    (ns.AddFunction(Function("Many", &Many<int(I)>)), ...);
    auto& cls = Class<Top>("Top").Constructor<>();
    (cls.Method("Many", &ManyOn<int(I)>), ...);
    (cls.Operator(OpCall, &ManyOn<int(I)>), ...);
    auto& made = Class<Made>("Made");
    (((void)I, made.Constructor<int>()), ...);
    ns.AddClass(cls).AddClass(made);
}

TEST_F(RegistrationTest, ReportsListAtMostNineteenFunctionAndFortyNineOtherCandidates)
{
    lua->BeginRegistration();
    NamespaceDeclaration& ns = DeclareNamespace("");
    DeclareMany(ns, std::make_index_sequence<60>{});
    lua->RegisterNamespace(ns);
    lua->EndRegistration();
    const struct
    {
        const char* call;
        const char* candidate;
        std::size_t listed;
    } cases[] = {
        {"Many(1)", "Many(int)\n", 19},
        {"Top().Many(1)", "Many(int) const\n", 49},
        {"Top()(1)", "__call(int) const\n", 49},
        {"Made(1)", "Made(int)\n", 49},
    };
    // For each case the report is checked for how many candidate lines it lists, against the cap
    // the test name states.
    for (const auto& c : cases)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, c.call), "nil") << c.call;
        const std::string report = reports.Last();
        std::size_t lines = 0;
        // Restarting at at + 1 counts each occurrence once; the trailing newline in each candidate
        // keeps "Many(int)\n" from matching "Many(int) const\n".
        for (std::size_t at = report.find(c.candidate); at != std::string::npos;
             at = report.find(c.candidate, at + 1))
            ++lines;
        EXPECT_EQ(lines, c.listed) << c.call;
        EXPECT_NE(report.find("Caused by: ambiguity."), std::string::npos) << c.call;
    }
}

TEST_F(RegistrationTest, AClassRegisteredAgainUnderTheSameNameKeepsItsObjectsWorking)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("").AddClass(Class<Top>("Twin").Constructor<>().Method("Name", &Top::Name)));
    lua->EndRegistration();
    ASSERT_TRUE(lua->Run(std::string("old = Twin()")));
    // Another type under the same name: both classes' objects share the name's metatable.
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("").AddClass(
        Class<Anonymous>("Twin").Constructor<>().Method("Get", &Anonymous::Get)));
    lua->EndRegistration();
    // Both types' objects share the name's metatable: old still reaches Top::Name, and the new
    // Twin reaches Get, for "method" .. "17".
    EXPECT_EQ(Eval(*lua, "old.Name() .. Twin().Get()"), "method17");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
    // The new Twin has no Name, so indexing it reports an unknown symbol and yields nil.
    EXPECT_EQ(Eval(*lua, "Twin().Name"), "nil");
    EXPECT_EQ(reports.Last(), "MetaOperatorIndex: error - unknown symbol Name.\n");
}

TEST_F(RegistrationTest, BracketsNest)
{
    lua->BeginRegistration();
    // The inner End must not end the registration: the host stays the registering one until the
    // outer End.
    lua->BeginRegistration(); // an inner registration run from inside another, as the std table is
    lua->RegisterFunction(Function("Hello", &Hello));
    lua->EndRegistration();
    EXPECT_EQ(CHost::RegisteringHost(), lua.get());
    lua->RegisterFunction(Function("Version", &Version));
    lua->EndRegistration();
    EXPECT_EQ(CHost::RegisteringHost(), nullptr);
    EXPECT_EQ(CHost::CurrentHostDepth(), 0);
    EXPECT_EQ(Eval(*lua, "Hello() .. Version()"), "hellov1");
    // Outside any bracket there is no registering host, so declaring a function throws
    // std::logic_error.
    EXPECT_THROW(Function("Outside", &Hello), std::logic_error);
}

TEST_F(RegistrationTest, UnnamedClassTakesItsNativeName)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("")
                               .AddClass(Class<Anonymous>("").Method("Get", &Anonymous::Get))
                               .AddFunction(Function("GetAnonymous", &GetAnonymous)));
    lua->EndRegistration();
    const std::string name = "(anonymous namespace)::Anonymous";
    EXPECT_EQ(Eval(*lua, "__get_type(GetAnonymous())"), name);
    EXPECT_EQ(Eval(*lua, "GetAnonymous().Get()"), "17");
    // The native name holds "::" and spaces, so its class table is reached through _G with a
    // string key.
    EXPECT_EQ(Eval(*lua, "_G['" + name + "'].__MLUABIND_LUANAMESPACEDESCRIPTIONTAG"), name);
}

TEST_F(RegistrationTest, MethodsOfTheHierarchyComeBeforeProperties)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("")
            .AddClass(Class<Top>("Top").Method("Name", &Top::Name))
            .AddClass(Class<Left>("Left").Base<Top>())
            .AddClass(Class<Right>("Right").Base<Top>())
            .AddClass(Class<Bottom>("Bottom").Base<Left>().Base<Right>().Constructor<>().Property(
                "Name", &Bottom::Name)));
    lua->EndRegistration();
    EXPECT_EQ(Eval(*lua, "Bottom().Name()"), "method");
    // A diamond reaches Top through either side; the object still converts to each side.
    EXPECT_EQ(Eval(*lua, "__get_type(__cast(Bottom(), 'Left'))"), "Left");
    EXPECT_EQ(Eval(*lua, "__get_type(__cast(__cast(Bottom(), 'Right'), 'Bottom'))"), "Bottom");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(RegistrationTest, AdoptionInsideAnImplicitConstructionTakesTheConvertedArgument)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("")
                               .AddClass(Class<Top>("Top").Constructor<>())
                               .AddClass(Class<Owner>("Owner").Constructor<Top*>(MakeAdoptPolicy(1)))
                               .AddFunction(Function("UseOwner", &UseOwner)));
    lua->EndRegistration();
    // second becomes an Owner through the implicit Owner(Top*) construction; the adopt policy on
    // that constructor's first argument takes second, not UseOwner's first argument.
    ASSERT_TRUE(lua->Run(std::string("first = Top(); second = Top(); r = UseOwner(first, second)")));
    EXPECT_EQ(Eval(*lua, "r"), "used");
    EXPECT_EQ(Eval(*lua, "__get_typeex(first)"), "Top owned"); // the outer first argument keeps its owner
    EXPECT_EQ(Eval(*lua, "__get_typeex(second)"), "Top");      // the converted one went to native code
}

struct Tracked
{
    // Counts live instances, copies included, so a temporary the binding leaves behind, or a copy
    // it makes, shows up as a nonzero count.
    static int alive;
    explicit Tracked(const char* t) : text(t) { ++alive; }
    Tracked(const Tracked& o) : text(o.text) { ++alive; }
    ~Tracked() { --alive; }
    std::string text;
};
int Tracked::alive = 0;
// alive * 100 plus the text's length: one temporary built from "abc" gives 1 * 100 + 3 = 103.
int AliveDuringCall(const Tracked& t)
{
    return Tracked::alive * 100 + int(t.text.size());
}
// Set after registration to the test's state, so native fixtures can raise Lua errors on it.
lua_State* g_RaiseOn = nullptr;
int RaiseInside(const Tracked&)
{
    // luaL_error does not return; the return only gives the expression the function's type.
    return luaL_error(g_RaiseOn, "raised inside");
}

TEST_F(RegistrationTest, ImplicitTemporariesLiveForTheCallOnly)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("")
                               .AddClass(Class<Tracked>("Tracked").Constructor<const char*>())
                               .AddFunction(Function("AliveDuringCall", &AliveDuringCall))
                               .AddFunction(Function("RaiseInside", &RaiseInside)));
    lua->EndRegistration();
    g_RaiseOn = lua->GetState();
    EXPECT_EQ(Eval(*lua, "AliveDuringCall('abc')"), "103");
    EXPECT_EQ(Tracked::alive, 0);
    // A Lua error raised inside the call still destroys the temporary.
    EXPECT_FALSE(lua->Run(std::string("RaiseInside('abc')")));
    EXPECT_NE(reports.Last().find("raised inside"), std::string::npos);
    EXPECT_EQ(Tracked::alive, 0);
}

// Temporaries are built in the host's scratch room: several in one call, calls nested inside a call,
// a constructor that raises, and a class too big for the room (made on the heap instead).
struct Wide
{
    explicit Wide(const char* t) : tracked(t) {}
    // Sized so that three Wide temporaries, as JoinWide takes, cannot all share one block.
    char bytes[3000] = {}; // two do not fit one block of the room
    Tracked tracked;
};
struct Huge
{
    explicit Huge(const char* t) : tracked(t) {}
    // Passed whole through UseHuge: the "h 1" result shows exactly one Tracked alive during the
    // call.
    char bytes[5000] = {};
    Tracked tracked;
};
struct Raising
{
    explicit Raising(const char* t) : tracked(t)
    {
        // Raises after tracked is built, so the binding must still destroy that member and the
        // earlier temporaries.
        if (tracked.text == "bad") luaL_error(g_RaiseOn, "refused %s", t);
    }
    Tracked tracked;
};
// Texts answered to Lua live here until the next answer.
std::string g_Answer;
// Stores the text in g_Answer so the returned pointer stays valid after the function returns,
// until the next call overwrites it.
const char* Answer(std::string text)
{
    g_Answer = std::move(text);
    return g_Answer.c_str();
}
const char* JoinWide(const Wide& a, const Wide& b, const Wide& c)
{
    // Distinct addresses prove three separate temporaries; "abc 3" means three Tracked alive at
    // once and no " shared" suffix.
    const bool apart = &a != &b && &b != &c && &a != &c;
    return Answer(a.tracked.text + b.tracked.text + c.tracked.text + (apart ? "" : " shared") + " " +
                  std::to_string(Tracked::alive));
}
const char* UseHuge(const Huge& h)
{
    return Answer(h.tracked.text + " " + std::to_string(Tracked::alive));
}
int UseRaising(const Raising&, const Tracked& t)
{
    return int(t.text.size());
}
// Runs the Lua function inner while t is in use, then tells whether t is still whole.
const char* Outer(const Tracked& t)
{
    lua_getglobal(g_RaiseOn, "inner");
    // inner calls JoinWide with three more temporaries while t is alive, so the count reads 1 + 3
    // = 4, as in "outer/def 4".
    lua_call(g_RaiseOn, 0, 1);
    const std::string inner = lua_tostring(g_RaiseOn, -1);
    lua_pop(g_RaiseOn, 1);
    return Answer(t.text + "/" + inner);
}
std::size_t IdLength(const ko::StringA24& id)
{
    return id.length();
}

TEST_F(RegistrationTest, TemporariesInTheScratchRoom)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("")
                               .AddClass(Class<Tracked>("Tracked").Constructor<const char*>())
                               .AddClass(Class<Wide>("Wide").Constructor<const char*>())
                               .AddClass(Class<Huge>("Huge").Constructor<const char*>())
                               .AddClass(Class<Raising>("Raising").Constructor<const char*>())
                               .AddFunction(Function("JoinWide", &JoinWide))
                               .AddFunction(Function("UseHuge", &UseHuge))
                               .AddFunction(Function("UseRaising", &UseRaising))
                               .AddFunction(Function("Outer", &Outer)));
    lua->EndRegistration();
    g_RaiseOn = lua->GetState();
    ASSERT_TRUE(lua->Run(std::string("function inner() return JoinWide('d', 'e', 'f') end")));
    const struct
    {
        const char* expression;
        const char* result;
    } cases[] = {
        {"JoinWide('a', 'b', 'c')", "abc 3"}, {"UseHuge('h')", "h 1"}, {"Outer('outer')", "outer/def 4"},
        {"Outer('again')", "again/def 4"}, // the room given back by the first is used again
        {"UseRaising('fine', 'xyz')", "3"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Eval(*lua, c.expression), c.result) << c.expression;
        EXPECT_EQ(Tracked::alive, 0) << c.expression;
    }
    // A constructor that raises after the first temporary was made: both rooms go back, nothing leaks.
    EXPECT_FALSE(lua->Run(std::string("UseRaising('bad', 'xyz')")));
    // The raised text passes through the report, showing the failure came from the constructor's
    // luaL_error.
    EXPECT_NE(reports.Last().find("refused bad"), std::string::npos) << reports.Last();
    EXPECT_EQ(Tracked::alive, 0);
    // After the failed call the scratch room still serves a nested call, with the same count of 4.
    EXPECT_EQ(Eval(*lua, "Outer('after')"), "after/def 4");
    EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(RegistrationTest, FixedStringParametersTakeLuaStrings)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(DeclareNamespace("")
                               .AddClass(Class<ko::StringA24>("StringA24").Constructor<const char*>())
                               .AddFunction(Function("IdLength", &IdLength)));
    lua->EndRegistration();
    // The expected length comes from the type itself, cutting a 40-character text, so the test
    // does not hard-code its capacity.
    const std::string longest = std::to_string(ko::StringA24(std::string(40, 'x').c_str()).length());
    const struct
    {
        std::string expression;
        std::string result;
    } cases[] = {
        {"IdLength('abc')", "3"},
        {"IdLength(StringA24('abcd'))", "4"},
        {"IdLength(string.rep('x', 40))", longest}, // cut as the constructor cuts it
        {"IdLength('a\\0b')", "1"}, // the text ends at a zero byte, as the constructor reads it
        {"IdLength(nil)", "nil"},
        {"IdLength(5)", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(*lua, c.expression), c.result) << c.expression;
    // The nil and number cases leave a "Can't match" report as the last one.
    EXPECT_NE(reports.Last().find("Can't match"), std::string::npos) << reports.Last();
}

TEST_F(RegistrationTest, RunFromLuaNeedsAStringObject)
{
    lua->BeginRegistration();
    lua->RegisterNamespace(
        DeclareNamespace("")
            .AddNamespace(DeclareNamespace("std")
                              .AddClass(Class<std::string>("string").Constructor<const char*>())
                              .AddClass(Class<std::u16string>("wstring").Constructor<const char16_t*>()))
            .AddNamespace(DeclareNamespace("ko").AddNamespace(DeclareNamespace("lua").AddClass(
                Class<CLua>("CLua")
                    .Method("Run", static_cast<bool (CLua::*)(const std::string&)>(&CLua::Run))
                    .Method("Run", static_cast<bool (CLua::*)(const std::u16string&)>(&CLua::Run)))))
            .AddConstant(Constant("state", lua.get())));
    lua->EndRegistration();
    // A Lua string can be turned into both std.string and std.wstring through their constructors,
    // so both Run overloads weigh the same and the call is ambiguous.
    EXPECT_EQ(Eval(*lua, "state.Run('x = 1')"), "nil");
    EXPECT_EQ(reports.Last(), "Can't match method to call 'ko.lua.CLua.Run', candidates are:\nRun(const "
                              "std.string&)\nRun(const std.wstring&)\nParameters are:\n* string\nCaused by: "
                              "ambiguity.\n");
    EXPECT_EQ(Eval(*lua, "state.Run(std.string('x = 2'))"), "true");
    EXPECT_EQ(Eval(*lua, "x"), "2");
    EXPECT_EQ(Eval(*lua, "state.Run(std.wstring('x = 3'))"), "true");
    EXPECT_EQ(Eval(*lua, "x"), "3");
}

// Records which bind steps ran, in the order they ran.
std::vector<std::string> g_Steps;

TEST(BindKOTest, RunsTheRegistrationsInTheirFixedOrder)
{
    using ko::lua::BindStep;
    const BindStep order[] = {BindStep::Application, BindStep::Diag,     BindStep::Replay,
                              BindStep::Sound,       BindStep::Gui,      BindStep::Lua,
                              BindStep::Misc,        BindStep::Graphics, BindStep::Core};
    // Only five of the nine steps get hooks; the others are expected to leave no trace in g_Steps.
    ko::lua::SetBindStep(BindStep::Application, [](CLua&) { g_Steps.push_back("app"); });
    ko::lua::SetBindStep(BindStep::Diag, [](CLua&) { g_Steps.push_back("diag"); });
    ko::lua::SetBindStep(BindStep::Gui, [](CLua&) { g_Steps.push_back("gui"); });
    ko::lua::SetBindStep(BindStep::Misc, [](CLua&) { g_Steps.push_back("misc"); });
    ko::lua::SetBindStep(BindStep::Core,
                         [](CLua& l)
                         {
                             g_Steps.push_back("core");
                             l.BeginRegistration();
                             l.RegisterNamespace(DeclareNamespace("ko").AddNamespace(
                                 DeclareNamespace("core").AddConstant(Constant("DebugHeavy", 3))));
                             l.EndRegistration();
                         });
    CLua lua("", false);
    ko::lua::BindKO(lua);
    // Core runs first and Application last, the reverse of the order array's listing, with unset
    // steps skipped.
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"core", "misc", "gui", "diag", "app"}));
    EXPECT_EQ(Eval(lua, "ko.core.DebugHeavy"), "3");
    // Clears every hook, set or not, so later BindKO calls in other tests run without these.
    for (BindStep step : order) ko::lua::SetBindStep(step, nullptr);
    g_Steps.clear();
}

// A bare CHost raises a failed match as a Lua error, unlike a CLua, which reports and returns nil.
TEST(PlainHostTest, ReportsRaiseLuaErrors)
{
    CHost host;
    lua_State* L = host.GetState();
    host.BeginRegistration();
    host.RegisterFunction(Function("Hello", &Hello));
    host.EndRegistration();
    ASSERT_EQ(luaL_loadstring(L, "return Hello(1)"), 0);
    // The report text itself is the error value left on the stack by the failed pcall.
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(
        std::string(lua_tostring(L, -1)),
        "Can't match function to call Hello, candidates are:\nHello()\nParameters are:\n* number\nCaused by: "
        "no one can be used.\n");
    lua_pop(L, 1);
    ASSERT_EQ(luaL_loadstring(L, "return Hello()"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "hello");
}

struct Thrower
{
    Thrower() { throw std::runtime_error("native failure"); }
    explicit Thrower(int) {}
    static int Throw(int) { throw std::runtime_error("native failure"); }
    int Method() const { throw std::runtime_error("native failure"); }
};
int ThrowingAdd(const Thrower&, int)
{
    throw std::runtime_error("native failure");
}

TEST(PlainHostTest, ExceptionsBecomeLuaErrors)
{
    CLua lua("", false);
    ReportCapture reports;
    lua.BeginRegistration();
    lua.RegisterNamespace(DeclareNamespace("")
                              .AddClass(Class<Thrower>("Thrower")
                                            .Constructor<>()
                                            .Constructor<int>()
                                            .Method("Method", &Thrower::Method)
                                            .Operator(OpAdd, &ThrowingAdd))
                              .AddFunction(Function("Throw", &Thrower::Throw)));
    lua.EndRegistration();
    // Every entry from Lua: a free function, a constructor, a method and an operator.
    for (const char* call : {"Throw(1)", "Thrower()", "Thrower(1).Method()", "Thrower(1) + 1"})
    {
        reports.Clear();
        EXPECT_EQ(Eval(lua, std::string("select(2, pcall(function() return ") + call + " end))"),
                  "native failure")
            << call;
        // Without pcall the run fails, and the host's report carries the same text.
        EXPECT_FALSE(lua.Run(std::string("local _ = ") + call)) << call;
        EXPECT_EQ(reports.Last(), "native failure") << call;
    }
}

// A native call that runs out of memory (faked here: no test exhausts the machine) ends in a Lua error
// that says so, on every path from Lua, the checked operations of the std table's classes included.
struct Starved
{
    Starved() { throw std::bad_alloc(); }
    explicit Starved(int) {}
    static int Grow(int) { throw std::bad_alloc(); }
    int Method() const { throw std::bad_alloc(); }
};
int StarvedAdd(const Starved&, int)
{
    throw std::bad_alloc();
}
int StarvedChecked(Starved&, int)
{
    throw std::bad_alloc();
}

TEST(PlainHostTest, RunningOutOfMemoryIsALuaErrorThatSaysSo)
{
    CLua lua("", false);
    ReportCapture reports;
    lua.BeginRegistration();
    auto& starved = Class<Starved>("Starved")
                        .Constructor<>()
                        .Constructor<int>()
                        .Method("Method", &Starved::Method)
                        .Operator(OpAdd, &StarvedAdd);
    // Adds Checked through the checked declarer, so the std table's checked path is covered as
    // well.
    mluabind::i::CheckedDeclarer<Starved>(starved).Method("Checked", &StarvedChecked);
    lua.RegisterNamespace(
        DeclareNamespace("").AddClass(starved).AddFunction(Function("Grow", &Starved::Grow)));
    lua.EndRegistration();
    for (const char* call :
         {"Grow(1)", "Starved()", "Starved(1).Method()", "Starved(1) + 1", "Starved(1).Checked(1)"})
    {
        // A std::bad_alloc from any path becomes an error whose text names it.
        EXPECT_EQ(Eval(lua, std::string("select(2, pcall(function() return ") + call + " end))"),
                  "out of memory: std::bad_alloc")
            << call;
        // A follow-up evaluation proves the state still works after each out-of-memory error.
        EXPECT_EQ(Eval(lua, "1 + 1"), "2") << "the state goes on after " << call;
    }
}

} // namespace

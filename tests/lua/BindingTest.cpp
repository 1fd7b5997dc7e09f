/*
 * Tests for the Lua bindings of the bindfix fixture. Each test gets a fresh CLua state with Bind
 * applied. It runs chunks through Run or evaluates expressions through Eval, then compares the
 * string result. It also checks what the binding layer sent to the ReportCapture. Lifetime tests
 * count constructions and destructions through Life and force full collections with Collect. A
 * failed bound call shows up as a nil result plus exactly one report, not as a Lua error.
 */
#include "BindingFixture.h"
#include "LuaTestSupport.h"

#include "lua/heap/LuaHeap.h"

#include <gtest/gtest.h>

using namespace bindfix;
using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;

namespace
{

class BindingTest : public ::testing::Test
{
protected:
    // Life is reset before the state exists, so the counters cover only objects made in this test.
    // g_Native is restored because several tests expect it to read 42, and earlier tests may have
    // changed it.
    void SetUp() override
    {
        Life::Reset();
        g_Native.value = 42;
        lua = std::make_unique<CLua>("", false);
        // Every test relies on the globals, classes and std.string that Bind installs.
        Bind(*lua);
    }
    void TearDown() override
    {
        // The state goes first, so its finalizers destroy every object Lua still owns. Only then
        // are adopted objects deleted, since closing the state leaves them alive. Clearing the
        // shared global vector keeps the next test from deleting them twice.
        lua.reset();
        for (Base* b : g_Adopted) delete b;
        g_Adopted.clear();
    }
    // A full collection cycle through the C API, independent of anything a script did to
    // collectgarbage.
    void Collect() { lua_gc(lua->GetState(), LUA_GCCOLLECT, 0); }
    // Sets the global name to what the chunk make returns, once the collector has finalized it: the
    // only way a script meets a holder after its finalizer. A proxy made first is finalized after the
    // value and hands it back from its own finalizer.
    void Finalized(const char* name, const char* make)
    {
        // With name "gone" and make "return Vec2(1, 2)" the chunk reads: do local box = {} local
        // proxy = newproxy(true) getmetatable(proxy).__gc = function() gone = box[1] end box[1] =
        // (function() return Vec2(1, 2) end)() end. Once the block ends, only box and proxy reach
        // the value.
        ASSERT_TRUE(lua->Run(std::string("do local box = {} local proxy = newproxy(true) "
                                         "getmetatable(proxy).__gc = function() ") +
                             name + " = box[1] end box[1] = (function() " + make + " end)() end"));
        // Run twice. Callers then expect the global to hold a holder whose finalizer has run, so
        // calls on it report an empty object.
        Collect();
        Collect();
    }

    // Declared before lua, so it is destroyed after the state and can still receive anything
    // reported while the state closes.
    ReportCapture reports;
    // A unique_ptr lets TearDown, and the closing-state test, destroy the state early.
    std::unique_ptr<CLua> lua;
};

// One expression and the exact string Eval is expected to give for it.
struct Case
{
    const char* expression;
    const char* expected;
};

TEST_F(BindingTest, OverloadChoiceByCost)
{
    // Worked values: Sum3(1, 2.9, -3.9) truncates to 1 + 2 - 3 = 0, and Sum3(true, false, 1) gives
    // 1 + 0 + 1 = 2. AsBool(0.5) truncates to 0, so false. AsUnsigned(-1) wraps to 2^32 - 1. Each
    // two-byte sequence is one wide unit, so 3000 repeats measure 3000 and come back as 6000
    // bytes. Six(int) returns its argument, Six(int, int) returns the sum, and the other overloads
    // return negative markers.
    const Case cases[] = {
        {"Pick(1)", "int"},                                     // number: int 1 against bool 2
        {"Pick(true)", "bool"},                                 // boolean: bool 1 against int 2
        {"Take(Base())", "base"},                               // exact class
        {"Take(Derived())", "derived"},                         // derived overload 1 beats base 2
        {"Named('abc').c_str()", "abc"},                        // implicit construction; a std::string result
        {"CStr(nil)", "null"},                                  // nil to const char*
        {"CStr('x')", "x"},                                     //
        {"PtrOrNull(nil)", "null"},                             // nil to a class pointer
        {"PtrOrNull(Derived())", "object"},                     //
        {"Sum3(1, 2.9, -3.9)", "0"},                            // truncation toward zero
        {"Sum3(true, false, 1)", "2"},                          // booleans for numbers
        {"AsBool(0.5)", "false"},                               // a number for a bool: truncated, then tested
        {"AsBool(-2)", "true"},                                 //
        {"AsUnsigned(-1)", "4294967295"},                       // wraps like a 32-bit flag
        {"Wide('h\\195\\169')", "h\\195\\169"},                 // wide text round trip
        {"WideLength(string.rep('\\195\\169', 3000))", "3000"}, // long wide text passes whole
        {"WideLength(nil)", "-1"},
        {"#Wide(string.rep('\\195\\169', 3000))", "6000"}, // and comes back whole //
        {"FirstChar('q')", "q"},                           //
        {"Six(1)", "1"},                                   //
        {"Six(1, 2)", "3"},                                //
        {"Six('s')", "-1"},                                //
        {"Six(Vec2(1, 2))", "-2"},                         //
        {"Six(false)", "-3"},                              //
        {"Six(1, 2, 3)", "-4"},                            //
        {"Six(7)", "7"},                                   // the types of a call before, after others
        {"Six('7')", "-1"},                                //
    };
    for (const Case& c : cases)
    {
        std::string expected = c.expected;
        // An expected value with backslashes is Lua escape text. Running it as a Lua string
        // literal turns "h\\195\\169" into h followed by two raw bytes, so it compares against
        // Eval's bytes.
        if (expected.find('\\') != std::string::npos)
        {
            lua->Run(std::string("__expect = '") + expected + "'");
            lua_getglobal(lua->GetState(), "__expect");
            expected = lua_tostring(lua->GetState(), -1);
            lua_pop(lua->GetState(), 1);
        }
        EXPECT_EQ(Eval(*lua, c.expression), expected) << c.expression;
    }
    // None of the successful calls above may have reported anything.
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(BindingTest, FailedMatchesReportCandidatesArgumentsAndCause)
{
    struct Failure
    {
        const char* call;
        const char* report;
    } failures[] = {
        {"Amb(1.5)", "Can't match function to call Amb, candidates are:\nAmb(float)\nAmb(int)\nParameters "
                     "are:\n* number\nCaused by: ambiguity.\n"},
        {"Pick('s')", "Can't match function to call Pick, candidates are:\nPick(int)\nPick(bool)\nParameters "
                      "are:\n* string\nCaused by: no one can be used.\n"},
        {"Pick()", "Can't match function to call Pick, candidates are:\nPick(int)\nPick(bool)\nParameters "
                   "are:\nNone\nCaused by: no one can be used.\n"},
        {"Take(nil, {}, io.stdout)",
         "Can't match function to call Take, candidates are:\nTake(const Base&)\nTake(const "
         "Derived&)\nParameters "
         "are:\n* lua type: nil\n* table\n* unknown\nCaused by: no one can be used.\n"},
        {"Base('x')",
         "Can't match constructor to create Base, candidates are:\nBase()\nBase(int)\nBase(const "
         "Base&)\nParameters are:\n* string\nCaused by: no one can be used."},
        {"Base(1).SetValue()", "Can't match method to call 'Base.SetValue', candidates are:\nSetValue(int)\n"
                               "Parameters are:\nNone\nCaused by: no one can be used.\n"},
        {"ConstNativeObject().SetValue(1)", "Can't match method to call 'Base.SetValue const', candidates "
                                            "are:\nSetValue(int)\nParameters are:\n* "
                                            "number\nCaused by: no one can be used.\n"},
        {"TakeMutable(ConstNativeObject())",
         "Can't match function to call TakeMutable, candidates are:\nTakeMutable(Base&)\nParameters are:\n* "
         "custom class: const Base\nCaused by: no one can be used.\n"},
        {"1 + Vec2(1, 1)",
         "Can't match method to call 'Vec2.__add', candidates are:\n__add(const Vec2&) "
         "const\n__add(float) const\nParameters are:\n* number\n* custom class: Vec2\nCaused "
         "by: no one can be used.\n"},
        // Only overloads of the call's argument count are weighed; the report still lists them all.
        {"Six(1, 'x')",
         "Can't match function to call Six, candidates are:\nSix(int)\nSix(int, int)\nSix(const "
         "char*)\nSix(const Vec2&)\nSix(bool)\nSix(int, int, int)\nParameters are:\n* number\n* "
         "string\nCaused by: no one can be used.\n"},
        {"Six()",
         "Can't match function to call Six, candidates are:\nSix(int)\nSix(int, int)\nSix(const "
         "char*)\nSix(const Vec2&)\nSix(bool)\nSix(int, int, int)\nParameters are:\nNone\nCaused by: "
         "no one can be used.\n"},
        {"Six(1, 2, 3, 4)",
         "Can't match function to call Six, candidates are:\nSix(int)\nSix(int, int)\nSix("
         "const char*)\nSix(const Vec2&)\nSix(bool)\nSix(int, int, int)\nParameters are:\n* "
         "number\n* number\n* number\n* number\nCaused by: no one can be used.\n"},
        {"Base(1).nothing", "MetaOperatorIndex: error - unknown symbol nothing.\n"},
        {"Base(1)[1]", "MetaOperatorIndex: panic - currently supports only string indexes.\n"},
        {"MakeUnregistered()",
         "CreateCustomLuaVariable<ByVal> can't find GenericClass for bindfix::Unbound!\n"},
    };
    // Each case is judged alone: reports are cleared first, a failed match must yield nil, and
    // exactly one report must have been made. Some messages, such as the constructor one, carry no
    // trailing newline, and the comparison is exact.
    for (const Failure& f : failures)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, f.call), "nil") << f.call;
        ASSERT_EQ(reports.Reports().size(), 1u) << f.call;
        EXPECT_EQ(reports.Last(), f.report) << f.call;
    }
}

TEST_F(BindingTest, ConstAndMutableMethods)
{
    EXPECT_EQ(Eval(*lua, "Base(1).Which()"), "mutable");
    EXPECT_EQ(Eval(*lua, "ConstNativeObject().Which()"), "const");
    EXPECT_EQ(Eval(*lua, "__const(Base(1)).Which()"), "const");
    // The second argument false turns the const view back into a mutable one, so the non-const
    // overload is chosen.
    EXPECT_EQ(Eval(*lua, "__const(__const(Base(1)), false).Which()"), "mutable");
    EXPECT_EQ(Eval(*lua, "ConstNativeObject().GetValue()"), "42");
    // __get_typeex tells views from owners: a pushed native object is a const view, while a
    // constructed one is owned by Lua.
    EXPECT_EQ(Eval(*lua, "__get_typeex(ConstNativeObject())"), "Base const");
    EXPECT_EQ(Eval(*lua, "__get_typeex(Base())"), "Base owned");
    // Each push makes a new holder: two values for one object are different Lua values.
    EXPECT_EQ(Eval(*lua, "NativeObject() == NativeObject()"), "false");
}

TEST_F(BindingTest, PropertiesAndConstants)
{
    // After this chunk, v is (6, 4) and h.inner holds 8.
    ASSERT_TRUE(lua->Run(std::string("v = Vec2(3, 4); v.X = 6; h = Holder(); h.inner.value = 8")));
    EXPECT_EQ(Eval(*lua, "v.X"), "6");
    // Length2 is computed from the fields on each read: 6*6 + 4*4 = 52.
    EXPECT_EQ(Eval(*lua, "v.Length2"), "52");
    // Scale is a property with only a setter; 0.5 turns (6, 4) into (3, 2).
    EXPECT_TRUE(lua->Run(std::string("v.Scale = 0.5")));
    EXPECT_EQ(Eval(*lua, "v.X .. ',' .. v.Y"), "3,2");
    EXPECT_EQ(Eval(*lua, "h.inner.GetValue()"), "8"); // a class member is a view of the member itself
    EXPECT_EQ(Eval(*lua, "h.fixed"), "9");
    // The four values concatenate as "10", "10", "3" and "0.5". Derived shows Base's Limit as its
    // own and adds Extra.
    EXPECT_EQ(Eval(*lua, "Base.Limit .. Derived.Limit .. Derived.Extra .. Base.Ratio"), "101030.5");
    EXPECT_EQ(Eval(*lua, "Derived(1).Limit"), "10");
    EXPECT_EQ(Eval(*lua, "GlobalLimit"), "99");
    EXPECT_EQ(Eval(*lua, "NativeBase.GetValue()"), "42");
    // The tag field comes from the Other side of Mixed.
    EXPECT_EQ(Eval(*lua, "Mixed().tag"), "7");
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();

    struct Failure
    {
        const char* chunk;
        const char* report;
    } failures[] = {
        {"h.fixed = 1", "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n"},
        {"v.X = 'a'", "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n"},
        {"v.Length2 = 1",
         "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n"},
        {"v.Scale = {}", "FreePropertyClass::PerformNewIndexOperator: can't convert params to call "
                         "setter.\nParameters are:\n* table\n"},
        {"v.Z = 1", "MetaOperatorIndex: error - unknown symbol Z.\n"},
        {"v[1] = 1", "MetaOperatorNewIndex: panic - currently supports only string indexes.\n"},
        {"__const(v).X = 1",
         "MetaOperatorNewIndex: can't assign a value to a member 'X' of a const object.\n"},
    };
    for (const Failure& f : failures)
    {
        reports.Clear();
        // A refused assignment still lets the chunk run to its end. The refusal only shows as a
        // report.
        EXPECT_TRUE(lua->Run(std::string(f.chunk))) << f.chunk;
        EXPECT_EQ(reports.Last(), f.report) << f.chunk;
    }
    EXPECT_EQ(Eval(*lua, "v.X"), "3"); // none of the refused writes changed anything
    // A label member accepts a string through its implicit constructor.
    EXPECT_TRUE(lua->Run(std::string("h.label = 'new'")));
    EXPECT_EQ(Eval(*lua, "h.label.c_str()"), "new");
}

TEST_F(BindingTest, Operators)
{
    const Case cases[] = {
        {"Vec2(1, 2) + Vec2(3, 4)", "Vec2(4,6)"}, {"Vec2(1, 2) + 10", "Vec2(11,12)"},
        {"-Vec2(1, 2)", "Vec2(-1,-2)"},           {"Vec2(1, 2) == Vec2(1, 2)", "true"},
        {"Vec2(1, 2) == Vec2(2, 1)", "false"},    {"Vec2(1, 1) < Vec2(2, 2)", "true"},
        {"Vec2(1, 2).Dot(Vec2(3, 4))", "11"},
    };
    // The tostring form is "Vec2(x,y)"; a number added to a Vec2 is added to both components;
    // Dot(Vec2(3, 4)) on (1, 2) is 3 + 8 = 11.
    for (const Case& c : cases) EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(BindingTest, LuaOwnedObjectsAreDestroyedOnceNativeOnesNever)
{
    // Five Base objects remain alive: a, b's copy, c, k and d's base part. n is g_Native, built
    // before Life::Reset and so not counted. Adopt hands k over to the native side.
    ASSERT_TRUE(lua->Run(std::string("a = Base(1); b = MakeValue(2); c = CreateOwned(3); n = NativeObject(); "
                                     "k = Base(4); Adopt(k); d = Derived(5)")));
    EXPECT_EQ(Life::alive, 5);
    const int before = Life::destroyed; // the by-value result's temporary is gone already
    // n is a view of native memory, and k has lost its owner flag to Adopt, while c is still
    // owned.
    EXPECT_EQ(Eval(*lua, "__get_typeex(n) .. '|' .. __get_typeex(c) .. '|' .. __get_typeex(k)"),
              "Base|Base owned|Base");
    ASSERT_TRUE(lua->Run(std::string("a = nil; b = nil; c = nil; n = nil; k = nil; d = nil")));
    Collect();
    // The one Base left alive is k, now held in g_Adopted and deleted by TearDown.
    EXPECT_EQ(Life::destroyed - before, 4); // a, b's copy, c and d; never the native or the adopted one
    EXPECT_EQ(Life::alive, 1);
    ASSERT_EQ(g_Adopted.size(), 1u);
    EXPECT_EQ(g_Adopted[0]->value, 4);
    // A further cycle destroys nothing more, so no holder is finalized twice.
    Collect();
    EXPECT_EQ(Life::destroyed - before, 4);
}

TEST_F(BindingTest, ClosingTheStateDestroysRemainingOwnedObjects)
{
    ASSERT_TRUE(lua->Run(std::string("keep = { Base(1), Derived(2), Mixed() }")));
    // Four Base objects: Base(1), Derived(2), and two for Mixed.
    EXPECT_EQ(Life::alive, 4); // a Mixed holds two Base parts
    lua.reset();
    // Closing the state destroys all owned objects still referenced from Lua.
    EXPECT_EQ(Life::alive, 0);
    EXPECT_EQ(Life::destroyed, 4);
}

TEST_F(BindingTest, MethodValueKeepsItsObjectAlive)
{
    // The method value alone must keep the temporary object it came from.
    ASSERT_TRUE(lua->Run(std::string("f = Derived(21).GetValue; collectgarbage('collect')")));
    Collect();
    EXPECT_EQ(Life::alive, 1);
    EXPECT_EQ(Eval(*lua, "f()"), "21");
    ASSERT_TRUE(lua->Run(std::string("f = nil")));
    Collect();
    EXPECT_EQ(Life::alive, 0);
}

TEST_F(BindingTest, ViewsIntoALuaOwnedObjectKeepItAlive)
{
    // Each Holder temporary owns one Base (inner, value 5). The member view and the returned
    // reference both must pin their Holder.
    ASSERT_TRUE(lua->Run(std::string("member = Holder().inner; returned = Holder().Inner()")));
    Collect();
    // 5 + 5 = 10.
    EXPECT_EQ(Eval(*lua, "member.GetValue() + returned.GetValue()"), "10");
    EXPECT_EQ(Eval(*lua, "__get_typeex(member)"), "Base"); // still a view, not an owner
    const int before = Life::alive;
    ASSERT_TRUE(lua->Run(std::string("member = nil; returned = nil")));
    Collect();
    // Dropping the two views frees their Holders, and with them one Base each.
    EXPECT_EQ(Life::alive, before - 2); // the two holders went with their views
}

TEST_F(BindingTest, CastsAndReturnedViewsOfALuaOwnedObjectKeepItAlive)
{
    ASSERT_TRUE(
        lua->Run(std::string("cast = __cast(Derived(5), 'Base'); unsafe = __cast_unsafe(Derived(6), 'Base'); "
                             "chained = __cast(__cast(Derived(7), 'Base'), 'Derived'); "
                             "returned = AsBase(Mixed())")));
    Collect();
    Collect();
    // Three Derived objects give one Base each and the Mixed gives two, for 5. The Mixed's value
    // is 3 through its Derived side, hence "5673".
    EXPECT_EQ(Life::alive, 5); // a Mixed holds two Base parts
    EXPECT_EQ(Eval(*lua, "cast.GetValue() .. unsafe.GetValue() .. chained.GetValue() .. returned.GetValue()"),
              "5673");
    // Still views, not owners.
    EXPECT_EQ(
        Eval(*lua, "__get_typeex(cast) .. '|' .. __get_typeex(chained) .. '|' .. __get_typeex(returned)"),
        "Base|Derived|Base");
    ASSERT_TRUE(lua->Run(std::string("cast = nil; unsafe = nil; chained = nil; returned = nil")));
    Collect();
    Collect();
    EXPECT_EQ(Life::alive, 0);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(BindingTest, BaseMethodValuesActOnTheirOwnObjects)
{
    // Two method values found through the same base link, then called in the other order.
    ASSERT_TRUE(lua->Run(std::string("a = Derived(1); b = Derived(2); fa = a.GetValue; fb = b.GetValue")));
    EXPECT_EQ(Eval(*lua, "fa() .. fb()"), "12");
    // Tag acts on the Other side (tag 7) and Twice on the Derived side (3 * 2), giving "76".
    ASSERT_TRUE(lua->Run(std::string("m = Mixed(); t = m.Tag; g = m.Twice")));
    EXPECT_EQ(Eval(*lua, "t() .. g()"), "76");
}

TEST_F(BindingTest, MethodValuesAreMadeOncePerObject)
{
    ASSERT_TRUE(lua->Run(std::string("a = Derived(1); b = Derived(2); fa = a.GetValue")));
    // Reading the same method twice from one holder yields the very same Lua value.
    EXPECT_EQ(Eval(*lua, "rawequal(a.GetValue, fa)"), "true");
    EXPECT_EQ(Eval(*lua, "rawequal(a.GetValue, b.GetValue)"), "false");
    EXPECT_EQ(Eval(*lua, "rawequal(a.Twice, fa)"), "false");
    // A view of the same object is another holder with method values of its own.
    EXPECT_EQ(Eval(*lua, "rawequal(__cast(a, 'Base').GetValue, fa)"), "false");
    EXPECT_EQ(Eval(*lua, "__cast(a, 'Base').GetValue() .. fa() .. b.GetValue()"), "112");
}

TEST_F(BindingTest, OnlyAHoldersOwnMethodValuesAnswerItsNames)
{
    // Method values kept in globals, and the globals and registry themselves, never answer a holder's
    // names, nor do the anchors a view keeps; a holder with no value made yet has no table of its own.
    ASSERT_TRUE(lua->Run(
        std::string("a = Derived(1); b = Derived(2); fresh = Base(3); a.Twice(); "
                    "GetValue = a.GetValue; Twice = a.Twice; view = Holder().inner; view.GetValue()")));
    const struct
    {
        const char* expression;
        const char* expected;
        const char* report;
    } cases[] = {
        {"b.GetValue()", "2", ""},
        {"fresh.GetValue()", "3", ""},
        {"b.Twice()", "4", ""},
        {"rawequal(b.GetValue, GetValue)", "false", ""},
        {"fresh.print", "nil", "MetaOperatorIndex: error - unknown symbol print.\n"},
        {"fresh._LOADED", "nil", "MetaOperatorIndex: error - unknown symbol _LOADED.\n"},
        {"view[1]", "nil", "MetaOperatorIndex: panic - currently supports only string indexes.\n"},
    };
    // An empty report string means the case must leave no report at all.
    for (const auto& c : cases)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
        EXPECT_EQ(reports.Last(), c.report) << c.expression;
    }
}

TEST_F(BindingTest, AHolderReadAgainAnswersEveryNameAsBefore)
{
    // A second read of a method value moves a holder's values into a metatable of its own; every other
    // name, operator and check must answer as on a holder read once.
    ASSERT_TRUE(lua->Run(std::string("m = Mixed(); first = m.Tag; m.Tag(); m.Tag(); v = Vec2(1, 2); "
                                     "v.Dot(v); v.Dot(v); d = Derived(5); d.GetValue(); d.GetValue()")));
    // read_twice is a holder whose method values were moved before it was finalized.
    Finalized("read_twice", "local d = Derived(5) d.GetValue() d.GetValue() return d");
    const struct
    {
        const char* expression;
        const char* expected;
        const char* report;
    } cases[] = {
        {"rawequal(m.Tag, first)", "true", ""},
        {"m.Tag() .. m.tag .. m.Twice()", "776", ""},
        {"v.X .. v.Y .. v.Length2", "125", ""},
        {"v + v", "Vec2(2,4)", ""},
        {"-v", "Vec2(-1,-2)", ""},
        {"v == Vec2(1, 2)", "true", ""},
        {"v.Dot(Vec2(3, 4))", "11", ""},
        {"Take(d) .. d.Limit .. d.GetValue()", "derived105", ""},
        {"__get_typeex(d)", "Derived owned", ""},
        {"d.print", "nil", "MetaOperatorIndex: error - unknown symbol print.\n"},
        {"d[1]", "nil", "MetaOperatorIndex: panic - currently supports only string indexes.\n"},
    };
    for (const auto& c : cases)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
        EXPECT_EQ(reports.Last(), c.report) << c.expression;
    }
    // Field writes must still work after the move.
    ASSERT_TRUE(lua->Run(std::string("v.X = 9")));
    EXPECT_EQ(Eval(*lua, "v.X"), "9");
    // Calls on the finalized holder fail with an empty-object report and return nil.
    EXPECT_EQ(Eval(*lua, "read_twice.GetValue()"), "nil");
    EXPECT_EQ(reports.Last(), "Can't call method 'Base.GetValue' of an empty object.\n");
}

TEST_F(BindingTest, AKeptBaseMethodValueSeesItsObjectGo)
{
    // The value's up-cast of the object is kept between calls; a finalized object is no longer cast.
    Finalized("g", "local d = Derived(5) local g = d.GetValue g() return g");
    EXPECT_EQ(Eval(*lua, "g()"), "nil");
    EXPECT_EQ(reports.Last(), "Can't call method 'Base.GetValue' of an empty object.\n");
}

TEST_F(BindingTest, ReadsAndCallsAllocateNothingOnceMethodValuesExist)
{
    ASSERT_TRUE(lua->Run(std::string(R"(
        local d, v, h = Derived(4), Vec2(1, 2), Holder()
        function Work()
            local sum = 0
            for i = 1, 50 do
                sum = sum + d.GetValue() + d.Twice() + d.Extra + v.X + v.Length2 + v.Dot(v) + Six(i) +
                      Six(i, 1) + h.fixed
            end
            return sum
        end)")));
    lua_State* L = lua->GetState();
    // Runs Work once through the C API and returns its numeric result, leaving the stack as it
    // was.
    auto work = [&]
    {
        lua_getglobal(L, "Work");
        lua_call(L, 0, 1);
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return sum;
    };
    const double first = work(); // makes the method values
    // Allocations through the global Lua heap are counted from here. The second run, with every
    // method value already made, must add none.
    const std::size_t before = ko::lua::LuaHeap::Global().AllocationCount();
    EXPECT_EQ(work(), first);
    EXPECT_EQ(ko::lua::LuaHeap::Global().AllocationCount(), before);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(BindingTest, Casts)
{
    // b is a Base view of the Mixed, which is built as Derived(3) with tag 7.
    ASSERT_TRUE(lua->Run(std::string("m = Mixed(); b = AsBase(m); d = Derived(5)")));
    // A run-time check that refuses a cast yields nil with no report, as the later empty-reports
    // check requires. The last expected string is "numbernil" joined with "userdata"; __get_type
    // with no argument gives "nil".
    const Case cases[] = {
        {"__get_type(b)", "Base"},
        {"__get_type(__cast(b, 'Mixed'))", "Mixed"},          // down-cast
        {"__cast(b, 'Mixed').Tag()", "7"},                    //
        {"__cast(b, Other).Tag()", "7"},                      // across to the other side, by class table
        {"__cast(__cast(b, Other), 'Derived').Twice()", "6"}, // and back through the common base
        {"__cast(d, 'Mixed')", "nil"},                        // run-time type says no
        {"__cast(d, 'Unrelated')", "nil"},                    //
        {"__get_typeex(__cast(d, 'Derived'))", "Derived"},    // own class: a non-owning view
        {"__get_typeex(__cast(__const(Base()), 'Base'))", "Base const"},
        {"__get_type(__cast_unsafe(d, 'Base'))", "Base"}, //
        {"__cast_unsafe(d, 'Nope')", "nil"},              //
        // the unsafe cast converts as __cast does: the other side of a Mixed is at another address
        {"__cast_unsafe(__cast(m, Other), 'Mixed').Twice()", "6"},
        {"__cast_unsafe(b, Other).Tag()", "7"},
        {"__get_typeex(__cast_unsafe(__const(Derived()), 'Base'))", "Base const"},
        {"__get_rtti_type(d)", "bindfix::Derived"}, //
        {"__get_type(1) .. __get_type() .. __get_type(io.stdout)", "numbernil"
                                                                   "userdata"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();

    // These misuses do report, and every message here is compared exactly, with no trailing
    // newline.
    const Case failures[] = {
        {"__cast(d)", "LuaCast: missings parameters"},
        {"__cast(io.stdout, 'Base')", "LuaCast: missings parameters"},
        {"__cast(d, 1)", "LuaCast: can't retreive target type name"},
        {"__cast(d, 'Nope')", "LuaCast: can't target generic class for Nope"},
        {"__cast_unsafe(1, 'Base')", "LuaCastUnsafe: missings parameters"},
        {"__cast_unsafe(io.stdout, 'Base')",
         "LuaCastUnsafe: can't cast a foreign userdata to Base: it is no object of a bound class"},
        {"__cast_unsafe(d, 'Mixed')",
         "LuaCastUnsafe: can't cast Derived to Mixed: the object is not of that class"},
        {"__cast_unsafe(d, 'Unrelated')",
         "LuaCastUnsafe: can't cast Derived to Unrelated: the object is not of that class"},
        {"__cast_unsafe(d, {})", "LuaCastUnsafe: can't retreive target type name"},
    };
    for (const Case& f : failures)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, f.expression), "nil") << f.expression;
        EXPECT_EQ(reports.Last(), f.expected) << f.expression;
    }
}

TEST_F(BindingTest, ForeignUserdataIsNeverTakenForAnObject)
{
    EXPECT_EQ(Eval(*lua, "PtrOrNull(io.stdout)"), "nil");
    // Only the cause is checked, so the wording of the candidate list does not matter here.
    EXPECT_NE(reports.Last().find("Caused by: no one can be used."), std::string::npos);
    reports.Clear();
    // The metamethods of a class refuse a foreign object too.
    EXPECT_EQ(Eval(*lua, "getmetatable(Base()).__index(io.stdout, 'GetValue')"), "nil");
    // A table given a class's metatable (with as many entries as a holder has bytes) is no object.
    EXPECT_EQ(Eval(*lua,
                   "setmetatable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, "
                   "22, 23, 24}, getmetatable(Vec2())).X"),
              "nil");
    // The class table answers this tag name with the class name.
    EXPECT_EQ(Eval(*lua, "Base.__MLUABIND_LUANAMESPACEDESCRIPTIONTAG"), "Base");
}

TEST_F(BindingTest, MetamethodsCalledByHandAreSafe)
{
    // A script can reach the metamethods through getmetatable (never the finalizer) and call them with
    // anything, also on a holder met again after its finalizer.
    EXPECT_EQ(Eval(*lua, "getmetatable(Vec2(1, 2)).__gc"), "nil");
    EXPECT_EQ(Eval(*lua, "debug.getmetatable(Vec2(1, 2)).__gc"), "nil");
    // gone is a Vec2 holder whose finalizer has already run.
    Finalized("gone", "return Vec2(1, 2)");
    const struct
    {
        const char* expression;
        const char* expected;
        const char* report;
    } cases[] = {
        {"__get_type(getmetatable(Base).__call())", "Base", ""},
        {"getmetatable(Base).__call(nil, 4).GetValue()", "4", ""},
        {"gone + gone", "nil", "Can't call method 'Vec2.__add' of an empty object.\n"},
        {"-gone", "nil", "Can't call method 'Vec2.__unm' of an empty object.\n"},
        {"tostring(gone)", "nil", "Can't call method 'Vec2.__tostring' of an empty object.\n"},
        {"gone.Dot(Vec2())", "nil", "Can't call method 'Vec2.Dot' of an empty object.\n"},
        {"gone.X", "nil", "Can't read property 'X' of an empty object.\n"},
        {"Vec2(1, 1) + gone", "nil", "PM::ExtractParam: panic - an empty object given for 'bindfix::Vec2'."},
    };
    for (const auto& c : cases)
    {
        reports.Clear();
        EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
        EXPECT_EQ(reports.Last(), c.report) << c.expression;
    }
    // No case may leave values behind on the C stack, whichever way it failed.
    EXPECT_EQ(lua_gettop(lua->GetState()), 0);
}

TEST_F(BindingTest, ScriptsCannotBreakTheMetatableStorage)
{
    // The storage is not a global, so overwriting a global of that name or clearing a metatable's
    // __index leaves reads, calls and operators working.
    const Case cases[] = {
        {"(function() Vec2(1, 2) return rawget(_G, '__MLUABIND_LUAOPERATORCLOSURESSTORAGE') end)()", "nil"},
        {"(function() __MLUABIND_LUAOPERATORCLOSURESSTORAGE = {Vec2 = 5}; return Vec2(1, 2).X end)()", "1"},
        {"(function() getmetatable(Vec2()).__index = nil; return Vec2(1, 2).X end)()", "1"},
        {"(function() __MLUABIND_LUAOPERATORCLOSURESSTORAGE = 1; return Base(3).GetValue() end)()", "3"},
        {"(function() return (Vec2(1, 2) + Vec2(1, 1)).Y end)()", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(*lua, c.expression), c.expected) << c.expression;
    EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
}

TEST_F(BindingTest, BoundMethodsRunInsideCoroutines)
{
    // Pick('bad') reports a failed match instead of raising, so the third resume still returns
    // 'done'. Expected results: 5 + 3 = 8, then 7 * 2 = 14.
    ASSERT_TRUE(lua->Run(std::string(R"(
        co = coroutine.wrap(function()
            local d = Derived(5)
            coroutine.yield(d.GetValue() + Sum3(1, 1, 1))
            d.SetValue(7)
            coroutine.yield(d.Twice())
            Pick('bad')
            return 'done'
        end)
        r1 = co(); r2 = co(); r3 = co())")));
    EXPECT_EQ(Eval(*lua, "r1 .. ',' .. r2 .. ',' .. r3"), "8,14,done");
    EXPECT_NE(reports.Last().find("Can't match function to call Pick"), std::string::npos);
}

TEST_F(BindingTest, StringClassAndWideOverloads)
{
    // std.string is built from a Lua string and also from another std.string.
    EXPECT_EQ(Eval(*lua, "std.string('abc').size()"), "3");
    EXPECT_EQ(Eval(*lua, "std.string(std.string('x')).c_str()"), "x");
}

} // namespace

// What the listing of a bound state tells about each result: the views that no holder looks after are
// the ones the lifetime check asks a reason for.
#include "LuaTestSupport.h"

#include "lua/binding/ApiListing.h"
#include "lua/binding/Declare.h"

#include "core/memory/LifeLink.h"
#include "core/memory/RefCountedObj.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

using namespace mluabind;

namespace
{

struct Part
{
    int v = 0;
};
struct Shared : ko::misc::CRefCountedObj
{
};
struct Tracked : ko::misc::CLifeTracked
{
};
struct Service
{
};
struct Unknown
{
};
struct Owner
{
    Part part;
    Tracked tracked;
    Service service;
    Unknown unknown;
    std::string name = "owner";
    Part CopyPart() const { return part; }
    const Part& PartRef() const { return part; }
    Part* PartPtr() { return &part; }
    Shared* SharedPtr() { return nullptr; }
    Tracked* TrackedPtr() { return &tracked; }
    Service& GetService() { return service; }
    Unknown* UnknownPtr() { return &unknown; }
    const char* Text() const { return name.c_str(); }
    int Number() const { return 1; }
};
Part* KeptPart(Owner& owner)
{
    return &owner.part;
}
Part* LoosePart(Owner& owner)
{
    return &owner.part;
}

// Each class is listed with its kind; a result reaches Lua as its class's kind says, and only the views
// (pointers and references into native memory of a value) and the results of classes never given a kind
// are singled out.
TEST(ApiListingTest, ResultsByTheKindOfTheirClass)
{
    ko::lua::CLua lua("", false);
    lua.BeginRegistration();
    lua.RegisterNamespace(DeclareNamespace("t")
                              .AddClass(Class<Part>("Part").Value().Constructor<>())
                              .AddClass(Class<Shared>("Shared"))
                              .AddClass(Class<Tracked>("Tracked"))
                              .AddClass(Class<Service>("Service").Application())
                              .AddClass(Class<Unknown>("Unknown"))
                              .AddClass(Class<Owner>("Owner")
                                            .Value()
                                            .Constructor<>()
                                            .Method("CopyPart", &Owner::CopyPart)
                                            .Method("PartRef", &Owner::PartRef)
                                            .Method("PartPtr", &Owner::PartPtr)
                                            .Method("SharedPtr", &Owner::SharedPtr)
                                            .Method("TrackedPtr", &Owner::TrackedPtr)
                                            .Method("GetService", &Owner::GetService)
                                            .Method("UnknownPtr", &Owner::UnknownPtr)
                                            .Method("Text", &Owner::Text)
                                            .Method("Number", &Owner::Number))
                              .AddFunction(Function("KeptPart", &KeptPart, MakeKeepAlivePolicy(1)))
                              .AddFunction(Function("LoosePart", &LoosePart)));
    lua.EndRegistration();
    EXPECT_EQ(ko::lua::ListUnheldResults(lua, "t"),
              (std::vector<std::string>{"method Owner.PartPtr() -> t.Part*",
                                        "function LoosePart(t.Owner&) -> t.Part*"}));
    EXPECT_EQ(ko::lua::ListUnknownKinds(lua, "t"),
              (std::vector<std::string>{"class Unknown", "method Owner.UnknownPtr() -> t.Unknown*"}));
    const std::vector<std::string> all = ko::lua::ListApi(lua, "t");
    for (const char* line :
         {"class Part (value)", "class Shared (counted)", "class Tracked (engine-owned)",
          "class Service (application)", "class Unknown (unset)", "class Owner (value)",
          "method Owner.PartRef() const -> const t.Part&", "method Owner.SharedPtr() -> t.Shared*",
          "function KeptPart(t.Owner&) -> t.Part* keep 1"})
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
    EXPECT_TRUE(ko::lua::ListUnheldResults(lua, "none").empty());

    // The const reference of a value is a copy that outlives its owner.
    ASSERT_TRUE(lua.Run(std::string("local o = t.Owner() part = o.PartRef() o = nil collectgarbage()")));
    EXPECT_EQ(ko::lua::test::Eval(lua, "__get_typeex(part)"), "t.Part const owned");
}

// The listing reads through the scripts' metamethods: one that raises ends the listing there, told as a
// script error, and the process and the state go on.
TEST(ApiListingTest, AMetamethodThatRaisesEndsTheListingWithAReport)
{
    struct Case
    {
        const char* name;
        const char* setUp;
        const char* table;
        std::vector<std::string> lookups;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"a look-up the table's __index answers",
         "t = setmetatable({}, {__index = function() error('no such entry') end})",
         "t",
         {"missing"},
         {"table t"}},
        {"the table's path through the globals' __index",
         "setmetatable(_G, {__index = function() error('strict') end})",
         "absent",
         {},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ko::lua::test::ReportCapture reports;
        ko::lua::CLua lua("", false);
        ASSERT_TRUE(lua.Run(std::string(c.setUp)));
        EXPECT_EQ(ko::lua::ListApi(lua, c.table, {}, c.lookups), c.listed);
        EXPECT_EQ(reports.Reports().size(), 1u) << reports.Last();
        EXPECT_TRUE(lua.Run(std::string("still = 1")));
    }
}

} // namespace

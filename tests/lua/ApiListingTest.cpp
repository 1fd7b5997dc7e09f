// What the listing of a bound state tells about each result: the views that no holder looks after are
// the ones the lifetime check asks a reason for.
#include "LuaTestSupport.h"

#include "lua/ApiListing.h"
#include "lua/Declare.h"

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
struct Owner
{
    Part part;
    std::string name = "owner";
    Part CopyPart() const { return part; }
    const Part& PartRef() const { return part; }
    Part* PartPtr() { return &part; }
    Shared* SharedPtr() { return nullptr; }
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

TEST(ApiListingTest, UnheldResultsAreTheViewsWithoutAPolicy)
{
    ko::lua::CLua lua("", false);
    lua.BeginRegistration();
    lua.RegisterNamespace(DeclareNamespace("t")
                              .AddClass(Class<Part>("Part").Constructor<>())
                              .AddClass(Class<Shared>("Shared").Counted())
                              .AddClass(Class<Owner>("Owner")
                                            .Constructor<>()
                                            .Method("CopyPart", &Owner::CopyPart)
                                            .Method("PartRef", &Owner::PartRef)
                                            .Method("PartPtr", &Owner::PartPtr)
                                            .Method("SharedPtr", &Owner::SharedPtr)
                                            .Method("Text", &Owner::Text)
                                            .Method("Number", &Owner::Number))
                              .AddFunction(Function("KeptPart", &KeptPart, MakeKeepAlivePolicy(1)))
                              .AddFunction(Function("LoosePart", &LoosePart)));
    lua.EndRegistration();
    EXPECT_EQ(ko::lua::ListUnheldResults(lua, "t"),
              (std::vector<std::string>{"method Owner.PartRef() const -> const t.Part&",
                                        "method Owner.PartPtr() -> t.Part*",
                                        "function LoosePart(t.Owner&) -> t.Part*"}));
    // The whole listing still lists them all.
    const std::vector<std::string> all = ko::lua::ListApi(lua, "t");
    EXPECT_NE(std::find(all.begin(), all.end(), "function KeptPart(t.Owner&) -> t.Part* keep 1"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "method Owner.SharedPtr() -> t.Shared*"), all.end());
    EXPECT_TRUE(ko::lua::ListUnheldResults(lua, "none").empty());
}

} // namespace

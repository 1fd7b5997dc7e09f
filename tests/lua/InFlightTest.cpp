// The note of an object a checked holder gave the call in progress: it keeps the link it names, so a
// holder made from it later in the call reads the object as gone instead of reaching a freed link.
#include "lua/host/Lua.h"

#include <gtest/gtest.h>

namespace
{

TEST(InFlightNote, KeepsItsLinkWhenTheObjectAndItsHoldersLetGo)
{
    ko::lua::CLua lua("", false);
    int object = 0;
    // The link as an engine-owned object makes it: one reference, its own.
    auto* link = new ko::misc::CLifeLink();
    const std::size_t depth = mluabind::CHost::InFlightDepth();
    {
        mluabind::CallGuard guard(&lua);
        mluabind::CHost::NoteInFlight(&object, link);
        // The call ends the object, and its last holder goes with it.
        link->End();
        link->Release();
        ko::misc::CLifeLink* noted = mluabind::CHost::InFlightLink(&object);
        ASSERT_EQ(noted, link);
        EXPECT_FALSE(noted->Alive());
    }
    EXPECT_EQ(mluabind::CHost::InFlightDepth(), depth);
    EXPECT_EQ(mluabind::CHost::InFlightLink(&object), nullptr);
}

} // namespace

// The ko.graphics table: its scripts, and a window's Lua drawing against the same calls from C++.
#include "ApiScriptFixture.h"

namespace ko::test
{
namespace
{

TEST_F(ApiScriptTest, GraphicsValues)
{
    EXPECT_EQ(RunScript("graphics_values.lua"), "");
    EXPECT_EQ(UntakenReports(), "");
}

TEST_F(ApiScriptTest, GuiBase)
{
    Texture("back", 16, 16, 0xFF204060u);
    EXPECT_EQ(RunScript("gui_base.lua"), "");
    EXPECT_EQ(UntakenReports(), "");
}

} // namespace
} // namespace ko::test

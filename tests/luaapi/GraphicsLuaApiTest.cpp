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

TEST_F(ApiScriptTest, Anim)
{
    Texture("red", 16, 16, 0xFFFF0000u);
    LoadClips("<Clip id=\"scene\" w=\"200\" h=\"100\"><image id=\"spot\" i_id=\"red\" vis=\"true\" "
              "p=\"50 40\" py=\"-8 -8 8 -8 8 8 -8 8\"/></Clip>");
    EXPECT_EQ(RunScript("anim.lua"), "");
    EXPECT_EQ(UntakenReports(), "");
}

} // namespace
} // namespace ko::test

// Scripts of the graphics, anim and GUI tables that draw what the test declared.
#include "SceneScriptFixture.h"

namespace ko::test
{
namespace
{

TEST_F(SceneScriptTest, ClipsAndTheirObjects)
{
    Texture("red", 16, 16, 0xFFFF0000u);
    LoadClips("<Clip id=\"scene\" w=\"200\" h=\"100\"><image id=\"spot\" i_id=\"red\" vis=\"true\" "
              "p=\"50 40\" py=\"-8 -8 8 -8 8 8 -8 8\"/></Clip>");
    EXPECT_EQ(RunScript("anim.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

TEST_F(SceneScriptTest, GuiBase)
{
    EXPECT_EQ(RunScript("gui_base.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

} // namespace
} // namespace ko::test

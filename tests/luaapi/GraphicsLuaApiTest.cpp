// Scripts of the graphics, anim and GUI tables that draw what the test declared.
#include "ApiSweep.h"
#include "SceneScriptFixture.h"

#include "anim/particles/ParticlesLoader.h"
#include "support/VideoTestClips.h"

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

// Every member of ko.graphics and ko.misc.anim with hostile arguments, and each writable property
// written, on a generated texture, font, clip, particle template and video
// (tests/lua/api/sweep/graphics_samples.lua).
TEST_F(SceneScriptTest, SweepOfGraphicsAndAnimCallsEveryMemberWithHostileArguments)
{
    Texture("sweep", 16, 16, 0xFF8080FFu);
    LoadClips("<Clip id=\"scene\" w=\"64\" h=\"32\"><image id=\"spot\" i_id=\"sweep\" vis=\"true\" "
              "p=\"20 10\" py=\"-8 -8 8 -8 8 8 -8 8\"/></Clip>");
    // The font's folder becomes the working one, for the particle template and the video too.
    Font();
    graphics::CParticlesLoader::ResetForTests();
    m_FontFolder->Write("properties/particle.xml",
                        graphics::testing::TextBytes(
                            "<?xml version=\"1.0\"?>\n<particles><particle id=\"spark\" emission=\"10\" "
                            "life_time_max=\"500\" life_time_min=\"500\" max_life_particles=\"20\" "
                            "tex_id=\"sweep\"/></particles>"));
    ASSERT_TRUE(graphics::CParticlesLoader::Instance().Load());
    m_FontFolder->Write("video.ogv", videogen::MakeClip(ClipOptions(16, 16, 4)));

    SweepOptions options;
    // The screen mode is the harness's.
    options.deny = {"InitWindow"};
    options.samples = ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "graphics_samples.lua");
    for (const char* table : {"ko.graphics", "ko.misc.anim"})
    {
        const SweepResult result = SweepTable(*m_Lua, table, options);
        std::string problems;
        for (const std::string& p : result.problems) problems += p + "\n";
        EXPECT_EQ(problems, "") << table;
        std::string unsampled;
        for (const std::string& c : result.unsampled) unsampled += c + " ";
        EXPECT_EQ(unsampled, "") << table;
        EXPECT_GT(result.calls, 400) << table;
        lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    }
    m_Reports->Clear();
    graphics::CParticlesLoader::ResetForTests();
}

} // namespace
} // namespace ko::test

// Scripts of the graphics, anim and GUI tables that draw what the test declared.
#include "ApiSweep.h"
#include "SceneScriptFixture.h"

#include "anim/Clip.h"
#include "anim/particles/ParticleSystem.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/math/Random.h"
#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/video/OpaqueVideo.h"
#include "graphics/images/Texture.h"
#include "gui/Cursor.h"
#include "gui/Window.h"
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

// A clip load a script asks for that the clips' bounds cut short is the script's error, reported as
// the host reports a script's misuse of a call (the call answers nothing), in each way a script loads a
// clip; the clip keeps what fitted and plays on.
TEST_F(SceneScriptTest, ClipLoadsCutShortAreTheScriptsError)
{
    std::string body;
    for (int i = 0; i < 70; ++i)
        body += "<Clip id=\"c" + std::to_string(i) + "\" w=\"1\" h=\"1\"><clip id=\"o\" clip_id=\"c" +
                std::to_string(i + 1) + "\" vis=\"true\"/></Clip>";
    LoadClips(body);
    m_Reports->Clear();
    EXPECT_EQ(RunLuaChunk(*m_Lua, R"(
        local anim = ko.misc.anim
        local clip = anim.CClip()
        clip.Load('c0')
        assert(select('#', clip.Load('c0', true)) == 0)
        assert(anim.CClipViewObject('c0') == nil)
        local view = anim.CClipViewObject()
        view.SetClip('c0')
        clip.Update()
        clip.Draw(renderer)
        -- Within the bound each loads as before.
        assert(clip.Load('c20', true))
        view.SetClip('c30')
        assert(anim.CClipViewObject('c40').GetClipId().c_str() == 'c40')
    )",
                          "clip_bounds"),
              "");
    int said = 0;
    for (const std::string& report : m_Reports->Reports())
        said += report.find("Clip 'c63' clip_id=\"c64\" is refused: clips would nest deeper than 64") !=
                std::string::npos;
    EXPECT_EQ(said, 4);
    EXPECT_EQ(m_Reports->Reports().size(), 4u);
    m_Reports->Clear();
}

TEST_F(SceneScriptTest, GuiBase)
{
    EXPECT_EQ(RunScript("gui_base.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

// Every member of ko.graphics and ko.misc.anim with hostile arguments, and each writable property
// written, on a generated texture, font, clip, particle template and video
// (tests/lua/api/sweep/graphics_samples.lua), and on objects that outlived what they stood for
// (graphics_stale.lua).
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
    options.stale = {CommonStaleSamples(),
                     ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "graphics_stale.lua")};
    for (const char* table : {"ko.graphics", "ko.misc.anim"})
    {
        const SweepResult result = SweepTable(*m_Lua, table, options);
        std::string problems;
        for (const std::string& p : result.problems) problems += p + "\n";
        // Every counted or engine-owned class is pushed while a finalizer frees its object.
        std::string unfreed;
        for (const std::string& c : result.unfreed) unfreed += c + " ";
        EXPECT_EQ(unfreed, "") << table;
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

// The calls of lua_draw in draw_every_member.lua, made from C++ on the objects the script made.
int NativeDraw(lua_State* L)
{
    using namespace graphics;
    using misc::FloatRect;
    using misc::FloatVector;
    using misc::Poly4;
    using misc::ShortRect;
    using mluabind::i::Arg;
    mluabind::CHost* host = mluabind::CHost::CurrentHost();
    CRenderer* r = Arg<CRenderer*>::Get(host, L, 1);
    CTexture* t = Arg<CTexture*>::Get(host, L, 2);
    const CImage* image = Arg<CImage*>::Get(host, L, 3);
    const CFont* font = Arg<const CFont*>::Get(host, L, 4);
    misc::anim::CClip* clip = Arg<misc::anim::CClip*>::Get(host, L, 5);
    const CParticleSystem* particles = Arg<CParticleSystem*>::Get(host, L, 6);
    COpaqueVideo* video = Arg<COpaqueVideo*>::Get(host, L, 7);
    const Color white(255, 255, 255, 255), tint(255, 128, 64, 200), none(0, 0, 0, 0);
    auto box = [](float x, float y, float w, float h) { return FloatRect(x, y, w, h); };
    r->RenderTexture(t, 10, 10, 0, white);
    r->RenderTexture(t, 40, 10, ShortRect(4, 4, 8, 8), tint);
    r->RenderTexture(t, box(70, 10, 24, 20), 0, tint);
    r->RenderTexture(t, box(100, 10, 20, 30), ShortRect(0, 0, 8, 16), white);
    Poly4 quad;
    quad.Point(0) = FloatVector(130, 10);
    quad.Point(1) = FloatVector(160, 14);
    quad.Point(2) = FloatVector(156, 40);
    quad.Point(3) = FloatVector(128, 36);
    r->RenderTexture(t, quad, 0, white);
    r->RenderTexture(t, misc::Poly4FromRect(box(170, 10, 16, 16)), ShortRect(8, 8, 8, 8), tint);
    r->RenderTextureBox(t, box(200, 10, 40, 30), 0, white);
    r->RenderTextureBox(t, box(250, 10, 40, 30), ShortRect(0, 0, 12, 12), tint);
    r->RenderLine(FloatVector(10, 60), FloatVector(300, 90), tint);
    r->RenderRect(box(10, 100, 50, 20), tint);
    r->RenderFilledPoly4(misc::Poly4FromRect(box(70, 100, 30, 30)), white);
    image->Draw(*r);
    image->Draw(*r, 50, 200);
    image->DrawTransformed(*r, box(100, 200, 24, 24), misc::MatrixRotation(0.3f));
    r->RenderString(font, u"Draw #1", 10, 300, 0, 0, 1, white, tint);
    misc::IntRect textBox(10, 340, 200, 60);
    r->RenderText(font, u"text in a box", textBox, 0, 13, white, tint, none, none, -1, -1);
    clip->Draw(*r);
    particles->Render(*r);
    video->Draw(*r, 400, 300);
    video->Draw(*r, 500, 300, 40, 20);
    return 0;
}

// A window's Lua DoDraw using every drawing member gives exactly the frame of the same calls from C++.
TEST_F(SceneScriptTest, LuaDrawingEqualsTheSameCallsFromCpp)
{
    LoadClips("<Clip id=\"scene\" w=\"64\" h=\"32\"><image id=\"spot\" i_id=\"tex\" vis=\"true\" "
              "p=\"20 10\" py=\"-8 -8 8 -8 8 8 -8 8\"/></Clip>");
    // The font's folder becomes the working one, for the particle template and the video too.
    // Clip images and particles find their textures in the texture manager itself: "tex" is declared
    // there beside the font's atlas, and every call draws that one texture.
    using namespace graphics::testing;
    LoadFont("gui_font", "blocks", BlocksAtlasPng(), TextBytes(BlocksFontXml()),
             {{"tex", test::ArgbPng(16, 16,
                                    [](int x, int y)
                                    { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16); })}});
    graphics::CTexture* texture = core::CTextureManager::Instance().GetItem("tex");
    ASSERT_NE(texture, nullptr);
    // The application serves its textures from the manager, as the game's does.
    core::AppServices services = m_App->GetServices();
    services.textures = &core::CTextureManager::Instance();
    m_App->SetServices(services);
    graphics::CParticlesLoader::ResetForTests();
    m_FontFolder->Write(
        "properties/particle.xml",
        graphics::testing::TextBytes(
            "<?xml version=\"1.0\"?>\n<particles><particle id=\"spark\" flags=\"2048\" emission=\"50\" "
            "life_time_max=\"2000\" life_time_min=\"2000\" max_life_particles=\"40\" "
            "start_speed_max=\"60\" start_speed_min=\"20\" spread=\"6\" size=\"1 1 1 0 0\" "
            "start_color=\"-1\" mid_color=\"-1\" end_color=\"-1\" tex_id=\"tex\"/>"
            "</particles>"));
    ASSERT_TRUE(graphics::CParticlesLoader::Instance().Load());
    m_FontFolder->Write("video.ogv", videogen::MakeClip(ClipOptions(32, 32, 4)));
    misc::ResetRandomForTests();
    lua_register(m_Lua->GetState(), "native_draw", &NativeDraw);
    mluabind::i::Ret<graphics::CTexture*>::Push(m_Lua.get(), m_Lua->GetState(), texture);
    lua_setglobal(m_Lua->GetState(), "texture");
    ASSERT_EQ(RunScript("draw_every_member.lua"), "");
    // The particles have lived a while before the frames drawn.
    for (int i = 0; i < 5; ++i)
    {
        Frame(100);
        ASSERT_EQ(RunLuaChunk(*m_Lua, "objects.particles.Update()", "update"), "");
    }
    ASSERT_EQ(RunLuaChunk(*m_Lua, "check(objects.particles.GetLifeParticlesCount() > 0)", "count"), "");

    gui::CWindowPtr window = new gui::CWindow();
    window->Load(Xml("<window x='0' y='0' lua='main' lua_overload_table='handlers'/>"),
                 Xml("<GUITemplates/>"));
    window->SetSize(1024, 768);
    Show(window);
    auto frameIn = [&](const char* mode)
    {
        EXPECT_EQ(RunLuaChunk(*m_Lua, std::string("mode = '") + mode + "'", "mode"), "");
        Frame();
        return m_Sink.GetFrame();
    };
    const std::vector<uint32_t> empty = frameIn("none");
    const std::vector<uint32_t> fromLua = frameIn("lua");
    const std::vector<uint32_t> fromCpp = frameIn("native");
    ASSERT_EQ(fromLua.size(), fromCpp.size());
    EXPECT_TRUE(fromLua == fromCpp);
    std::size_t drawn = 0, differ = 0;
    for (std::size_t i = 0; i < fromLua.size(); ++i)
        drawn += fromLua[i] != empty[i], differ += fromLua[i] != fromCpp[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(drawn, 5000u);
    // The textures, the image, the text, the clip's image, the particles and the video left their marks.
    std::size_t particles = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 560; x < 800; ++x)
            particles += fromLua[std::size_t(y) * 1024 + x] != empty[std::size_t(y) * 1024 + x];
    EXPECT_GT(particles, 50u);
    for (auto [x, y] : {std::pair{12, 12}, {20, 210}, {12, 304}, {388, 94}, {416, 316}})
        EXPECT_NE(fromLua[std::size_t(y) * 1024 + std::size_t(x)],
                  empty[std::size_t(y) * 1024 + std::size_t(x)])
            << x << "," << y;
    m_App->SetMainWindow(core::MainWindowPtr());
    graphics::CParticlesLoader::ResetForTests();
    EXPECT_EQ(Untaken(), "");
}

// Timers a script removes under particles and a video player are never read again; removed ones a
// script hands to them (or to effects) are taken as none.
TEST_F(SceneScriptTest, TimersRemovedUnderParticlesAndVideo)
{
    Texture("sweep", 16, 16, 0xFF8080FFu);
    Font();
    graphics::CParticlesLoader::ResetForTests();
    m_FontFolder->Write("properties/particle.xml",
                        graphics::testing::TextBytes(
                            "<?xml version=\"1.0\"?>\n<particles><particle id=\"spark\" emission=\"50\" "
                            "life_time_max=\"500\" life_time_min=\"500\" max_life_particles=\"20\" "
                            "size=\"1 1 1 0 0\" tex_id=\"blocks_tex\"/></particles>"));
    ASSERT_TRUE(graphics::CParticlesLoader::Instance().Load());
    m_FontFolder->Write("video.ogv", videogen::MakeClip(ClipOptions(16, 16, 4)));
    EXPECT_EQ(RunScript("timers_under_media.lua"), "");
    EXPECT_EQ(RunScript("removed_timers_given.lua"), "");
    graphics::CParticlesLoader::ResetForTests();
    EXPECT_EQ(Untaken(), "");
}

// Values, views and textures a script took from graphics objects, used after the objects were collected.
TEST_F(SceneScriptTest, CopiesOutliveTheirOriginals)
{
    Texture("red", 16, 16, 0xFFFF0000u);
    EXPECT_EQ(RunScript("copies_outlive.lua"), "");
    EXPECT_EQ(Untaken(), "");
}

// Textures a script-made state made, shown by the cursor and by a widget under another state's window,
// stay while shown after that state is collected.
TEST_F(SceneScriptTest, TexturesOfACollectedStateStayWhileShown)
{
    // The system cursor over the client area, where the cursor is updated and drawn each frame.
    misc::IntVector screen(100, 100);
    m_Shell->ClientToScreen(screen);
    m_Platform->SetCursorScreenPos(screen.x, screen.y);
    ASSERT_EQ(RunScript("closed_state_textures.lua"), "");
    Frame();
    ASSERT_EQ(RunLuaChunk(*m_Lua, "show_from_level()", "show"), "");
    Frames(3);
    const graphics::CImage* cursor = gui::CCursor::Instance().GetCurrentImage();
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->GetTexture(), nullptr);
    EXPECT_EQ(cursor->GetTexture()->GetWidth(), 0);
    EXPECT_EQ(RunLuaChunk(*m_Lua, "shown()", "shown"), "");
    EXPECT_EQ(Untaken(), "");
}

} // namespace
} // namespace ko::test

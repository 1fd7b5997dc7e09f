/*
 * Prepares each scene-script test on top of the Lua API fixture. Clip loading is reset and set to
 * keep hidden objects, and report capture is installed on the state. The renderer becomes the
 * global "renderer" and the prelude runs. Teardown collects garbage, drops the captures and resets
 * the clip loader again.
 */
#include "SceneScriptFixture.h"

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "graphics/render/Renderer.h"

namespace ko::test
{

void SceneScriptTest::SetUp()
{
    misc::anim::CClipsLoader::ResetForTests();
    misc::anim::CClip::SetLoadHiddenObjects(true);
    LuaApiTest::SetUp();
    // If the base setup failed fatally, stop here, before m_Lua is used.
    if (HasFatalFailure()) return;
    m_Reports = std::make_unique<lua::test::ReportCapture>();
    // m_Untaken reads m_Reports, so m_Reports is made first and released last.
    m_Untaken = std::make_unique<ScriptReports>(*m_Reports);
    m_Untaken->Install(m_Lua->GetState());
    // The application's renderer, as drawing handlers receive it.
    mluabind::i::Ret<graphics::CRenderer*>::Push(m_Lua.get(), m_Lua->GetState(), m_GfxRenderer);
    lua_setglobal(m_Lua->GetState(), "renderer");
    ASSERT_EQ(RunLuaChunk(*m_Lua, LuaPrelude, "prelude"), "");
}

void SceneScriptTest::TearDown()
{
    if (m_Lua) lua_gc(m_Lua->GetState(), LUA_GCCOLLECT, 0);
    m_Untaken.reset();
    m_Reports.reset();
    LuaApiTest::TearDown();
    misc::anim::CClipsLoader::ResetForTests();
    m_ClipFolder.reset();
}

std::string SceneScriptTest::RunScript(const std::string& name)
{
    return RunLuaChunk(*m_Lua, ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "scenes" / name), name);
}

void SceneScriptTest::LoadClips(const std::string& body)
{
    // The scratch folder is made once per test and reused by later calls.
    if (!m_ClipFolder) m_ClipFolder = std::make_unique<ScratchFolder>("scene_clips");
    // For example, a body of "<Clip .../>" is written as <clips><Clip .../></clips>.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<clips>" + body + "</clips>\n";
    m_ClipFolder->Write("properties/clips.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
    core::CGamePack::ResetForTests();
    ASSERT_TRUE(misc::anim::CClipsLoader::Instance().Load());
}

} // namespace ko::test

// Runs a script of tests/lua/api/scenes in the bound state "main" of the GUI harness's application
// after the test declared what it draws (textures, clips): the prelude and take_reports() of every API
// script, the application's renderer as the global "renderer", and the reports it did not take.
#pragma once

#include "LuaApiFixture.h"

#include "graphics/ImageWriters.h"
#include "lua/LuaTestSupport.h"
#include "support/LuaScripts.h"

#include <memory>
#include <string>

namespace ko::test
{

class SceneScriptTest : public LuaApiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs tests/lua/api/scenes/<name>; the Lua error text, empty on success.
    std::string RunScript(const std::string& name);
    // Reports of the host the script did not take.
    std::string Untaken() const { return m_Untaken->Untaken(); }
    // Declares the clips of body (elements "Clip") from a scratch "properties/clips.xml".
    void LoadClips(const std::string& body);

    // Made after the harness's own log capture, which they replace.
    std::unique_ptr<lua::test::ReportCapture> m_Reports;
    std::unique_ptr<ScriptReports> m_Untaken;
    std::unique_ptr<ScratchFolder> m_ClipFolder;
};

} // namespace ko::test

// Runs a script of tests/lua/api in the bound state "main" of a GUI test: the framework's tables, the
// renderer on the memory sink as the global "renderer", and the helpers check, check_eq, expect_report
// and take_reports. A script fails on a Lua error or on a report it did not take.
#pragma once

#include "support/GuiHarness.h"

#include "lua/Lua.h"

#include <memory>
#include <string>

namespace ko::test
{

class ApiScriptTest : public GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs tests/lua/api/<name>; returns the Lua error text, empty on success.
    std::string RunScript(const std::string& name);
    std::string RunChunk(const std::string& code, const std::string& name = "chunk");
    // Reports of the host not yet taken by the script.
    std::string UntakenReports();
    lua::CLua& Lua() { return *m_Lua; }
    // Declares the clips of body (elements "Clip") from a scratch "properties/clips.xml".
    void LoadClips(const std::string& body);

    std::unique_ptr<lua::CLua> m_Lua;
    std::unique_ptr<ScratchFolder> m_ClipFolder;
    std::size_t m_Taken = 0;
};

} // namespace ko::test

// The quest runtime as the scripts reach it: qe.CShaderDraw, qe.g_LuaThreadManager and qe.g_QuestData.
#include "QuestImageFixture.h"

#include "quest/luaapi/RuntimeLuaApi.h"
#include "quest/model/Level.h"
#include "quest/threads/LuaThreadManager.h"

#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"
#include "luaapi/FrameworkLuaApi.h"

namespace qe::test
{
namespace
{

using ko::lua::CLua;

TEST_F(QuestImageTest, TheRuntimeClassesInTheTableQe)
{
    // The quest defines only the level "hall", so the script expects CreateLevel('cellar') to
    // return nil.
    Write("properties/quest.xml", QuestXml("<level id=\"hall\" s1=\"x = 1\"><scene id=\"s\"/></level>"));
    ko::luaapi::InstallFrameworkLuaApi();
    // Starts the thread manager singleton from a clean state, since the script below hands it a
    // Lua state.
    CLuaThreadManager::ResetForTests();
    {
        CLua lua("qe_level", false);
        ko::lua::BindKO(lua);
        using namespace mluabind;
        lua.BeginRegistration();
        // The level state gets a "qe" namespace holding the shader pass, CTreeNode, CLevel (with
        // CTreeNode as its base) and the runtime API.
        NamespaceDeclaration& qe = DeclareNamespace("qe");
        AddShaderDrawLuaApi(qe);
        qe.AddClass(Class<CTreeNode>("CTreeNode").Counted())
            .AddClass(Class<CLevel>("CLevel").Base<CTreeNode>().Counted());
        AddQuestRuntimeLuaApi(qe);
        lua.RegisterNamespace(qe);
        lua.EndRegistration();
        // Gathers every report raised while the script runs; the check after the run requires none
        // and prints the last one otherwise.
        ko::lua::test::ReportCapture reports;
        // Passes nil wherever an argument is taken, and collects garbage after each part, so a
        // crash or a report shows up here.
        const char* script = R"(
            local data = qe.g_QuestData.Instance()
            data.Load()
            assert(data.CreateLevel('hall') ~= nil)
            assert(data.CreateLevel('cellar') == nil)
            assert(data.CreateLevel(nil) == nil)
            collectgarbage()

            local threads = qe.g_LuaThreadManager.Instance()
            threads.SetLua(ko.lua.CLua.GetLua('qe_level'))
            threads.SetTimer(nil)
            assert(threads.GetElapsedTime() == 0)
            threads.Clear()

            local pass = qe.CShaderDraw()
            assert(pass.IsShadersEnabled() == false)
            assert(pass.LoadShader('shaders/none.psh') == false)
            assert(pass.LoadShader(nil) == false)
            pass.Init()
            pass.SetShaderValue('strength', 0.5)
            pass.StartSurface(nil)
            pass.SetTargetShaderSurface(nil, false)
            pass.FlushSurface(nil)
            pass = nil
            collectgarbage()
        )";
        EXPECT_TRUE(lua.Run(std::string(script)));
        EXPECT_TRUE(reports.Reports().empty()) << reports.Last();
        // The script set a state and then called Clear; afterwards the manager is expected to hold
        // no state.
        EXPECT_EQ(CLuaThreadManager::Instance().GetLua(), nullptr);
    }
    // Reset again after the block, once the "qe_level" state has been destroyed.
    CLuaThreadManager::ResetForTests();
}

} // namespace
} // namespace qe::test

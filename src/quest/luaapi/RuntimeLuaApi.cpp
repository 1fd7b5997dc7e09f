/*
 * Declares the quest runtime in the table "qe": a shader pass, plus the script-thread manager and
 * the quest data as application classes, each placed after its instance table. Small wrappers keep
 * null strings from scripts away from the members and report, once per reason, why a level cannot
 * be made.
 */
#include "quest/luaapi/RuntimeLuaApi.h"

#include "quest/image/QuestData.h"
#include "quest/model/Level.h"
#include "quest/shader/ShaderDraw.h"
#include "quest/threads/LuaThreadManager.h"

#include "core/log/Log.h"
#include "core/text/String.h"
#include "core/time/GroupTimer.h"
#include "graphics/render/Renderer.h"
#include "lua/binding/Declare.h"
#include "lua/binding/InstanceTable.h"
#include "lua/host/Lua.h"

using namespace mluabind;

namespace qe
{

namespace
{
bool LoadShader(CShaderDraw& pass, const char* file)
{
    // A null file name gives false without touching the pass.
    return file && pass.LoadShader(file);
}
void SetShaderValue(CShaderDraw& pass, const char* name, float value)
{
    // A null name sets nothing.
    if (name) pass.SetShaderValue(name, value);
}
void SetThreadTimer(CLuaThreadManager& m, const ko::core::CGroupTimer* group)
{
    m.SetTimer(group);
}
// A script asking for a level of a quest that is not there is told why once: the level it gets is nil.
CLevel* CreateLevel(const CQuestData& data, const char* id)
{
    // A null id gives nil at once, with no report.
    if (!id) return nullptr;
    const std::string why = data.WhyNoQuest();
    // IsFirstReport is keyed by "no quest" and the reason, so each distinct reason is printed
    // once. An empty reason means there is nothing to report.
    if (!why.empty() && CLog::Instance().IsFirstReport("no quest", why))
        CLog::Instance().Print("quest", LogError, "the level \"%s\" cannot be made: %s",
                               ko::ShortForLog(id).c_str(), why.c_str());
    // The level is asked for even after a report, and the result is returned as it is.
    return data.CreateLevel(id);
}
} // namespace

void AddShaderDrawLuaApi(NamespaceDeclaration& qe)
{
    // Unlike the two classes below, the pass gets no instance table; a script makes its own with
    // the empty constructor.
    qe.AddClass(Class<CShaderDraw>("CShaderDraw")
                    .Value()
                    .Constructor<>()
                    .Method("Init", &CShaderDraw::Init)
                    .Method("LoadShader", &LoadShader)
                    .Method("SetShaderValue", &SetShaderValue)
                    .Method("StartSurface", &CShaderDraw::StartSurface)
                    .Method("FlushSurface", &CShaderDraw::FlushSurface)
                    .Method("SetTargetShaderSurface", &CShaderDraw::SetTargetShaderSurface)
                    .Method("IsShadersEnabled", &CShaderDraw::IsShadersEnabled));
}

void AddQuestRuntimeLuaApi(NamespaceDeclaration& qe)
{
    qe.AddNamespace(ko::lua::DeclareInstanceTable<CLuaThreadManager>("g_LuaThreadManager"))
        .AddClass(Class<CLuaThreadManager>("CLuaThreadManager")
                      .Application()
                      .Method("Clear", &CLuaThreadManager::Clear)
                      .Method("SetLua", &CLuaThreadManager::SetLua)
                      .Method("SetTimer", &SetThreadTimer)
                      .Method("Error", &CLuaThreadManager::Error)
                      .Method("GetElapsedTime", &CLuaThreadManager::GetElapsedTime))
        .AddNamespace(ko::lua::DeclareInstanceTable<CQuestData>("g_QuestData"))
        .AddClass(Class<CQuestData>("CQuestData")
                      .Application()
                      .Method("Load", &CQuestData::Load)
                      // A new level: its holder takes the first reference, so a level the scripts drop goes.
                      .Method("CreateLevel", &CreateLevel, MakeAdoptPolicy(-1)));
}

} // namespace qe

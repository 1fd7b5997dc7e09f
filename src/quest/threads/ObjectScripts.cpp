#include "quest/threads/ObjectScripts.h"

#include "quest/model/BaseSceneObject.h"
#include "quest/model/SceneGroup.h"
#include "quest/threads/LuaThreadManager.h"

#include "lua/host/Lua.h"

namespace qe
{

namespace
{
const char* const kLevelState = "qe_level";
const char* const kObjectFunction = "__object_script";
const char* const kEmptyFunction = "empty_script_function";
} // namespace

namespace detail
{
std::string BuildObjectChunk(const char* name, const std::string& script, bool click, bool wrongItem)
{
    // A chunk of its own for each run: a second click started while one loads builds another.
    std::string chunk("function ");
    chunk.append(name);
    chunk.append("(self)\n");
    if (click) chunk.append("pre_click_event()\n");
    chunk.append(script);
    if (wrongItem) chunk.append("\nwrone_item_click()");
    if (click) chunk.append("\npost_click_event()");
    chunk.append("\nend");
    return chunk;
}
} // namespace detail

bool IsClickThreadRunning()
{
    ko::lua::CLua* level = ko::lua::CLua::GetLua(kLevelState);
    return level && level->CallLuaFunction<bool>("IsClikThread");
}

void RunObjectScript(int index, CBaseSceneObject* object, bool click, bool wrongItem)
{
    ko::lua::CLua* level = ko::lua::CLua::GetLua(kLevelState);
    if (!object || !level || !CLuaThreadManager::Instance().GetLua()) return;
    // Clearing, the chunk and the call are one use of the level state: any step may drop it.
    const mluabind::CHost::Pin pin(level);
    // The owner is held while the script runs: a click script may remove its own object.
    CBaseSceneObjectPtrT owner(object);
    CSceneGroupPtrT group(object->GetParentGroup());
    if (group && group->ReadObjectFlag(CBaseSceneObject::ObjectFlagDisable)) return;
    const std::string* script = &object->GetLuaScript(index);
    if (script->empty() && group)
    {
        script = &group->GetLuaScript(index);
        owner = group;
    }
    const char* name = kEmptyFunction;
    if (!script->empty())
    {
        // A chunk that fails must not leave the last object's function behind to run instead. Cleared
        // raw, past a script's __newindex on the globals and whatever a script put in place of rawset;
        // protected, as the new key's string may start a collection step.
        level->RunProtected(
            [](lua_State* L)
            {
                lua_pushstring(L, kObjectFunction);
                lua_pushnil(L);
                lua_rawset(L, LUA_GLOBALSINDEX);
            });
        if (level->Run(detail::BuildObjectChunk(kObjectFunction, *script, click, wrongItem)))
            name = kObjectFunction;
        else if (!wrongItem)
            return; // as for an empty script
    }
    else if (!wrongItem)
        return;
    // The chunk's run may have dropped the manager's state.
    if (click)
        if (ko::lua::CLua* threads = CLuaThreadManager::Instance().GetLua())
            threads->CallLuaFunction("quest.SetScriptObject", owner.get());
    if (ko::lua::CLua* threads = CLuaThreadManager::Instance().GetLua())
        threads->CallLuaFunction("CreateScript", name, owner.get());
}

void RunMouseEnterScript(CBaseSceneObject* object)
{
    if (IsClickThreadRunning()) return;
    RunObjectScript(CBaseSceneObject::ScriptMouseEnter, object, false, false);
}

void RunMouseLeaveScript(CBaseSceneObject* object)
{
    if (IsClickThreadRunning()) return;
    RunObjectScript(CBaseSceneObject::ScriptMouseLeave, object, false, false);
}

} // namespace qe

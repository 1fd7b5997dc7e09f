#include "lua/DebugLibrary.h"

#include "lua/DispatchShared.h"
#include "lua/RegistryKeys.h"

namespace mluabind::i
{

void PushBindingClosure(lua_State* L, lua_CFunction fn, int n)
{
    lua_pushcclosure(L, fn, n);
    PushTableAt(L, LUA_REGISTRYINDEX, registry::Key(registry::BindingMark));
    lua_setfenv(L, -2);
}

bool IsBindingFunction(lua_State* L, int index)
{
    if (!lua_iscfunction(L, index)) return false;
    lua_getfenv(L, index);
    lua_pushlightuserdata(L, registry::Key(registry::BindingMark));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool ours = lua_istable(L, -1) && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours;
}

namespace
{
// The original member of the debug library, the wrapper's upvalue.
int CallOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

bool IsHolder(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TUSERDATA && ToHolder(L, index);
}

int Refuse(lua_State* L, const char* text)
{
    return luaL_error(L, "%s", text);
}

// Answers as getmetatable does: a holder's metatable is its public face.
int GetMetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    if (!IsHolder(L, 1)) return CallOriginal(L);
    lua_settop(L, 1);
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "__metatable");
    return 1;
}

int SetMetatable(lua_State* L)
{
    if (IsHolder(L, 1))
        return Refuse(L, "debug.setmetatable: the metatable of a bound object cannot be changed");
    return CallOriginal(L);
}

int GetFenv(lua_State* L)
{
    if (IsHolder(L, 1))
        return Refuse(L, "debug.getfenv: the environment of a bound object is not open to scripts");
    return CallOriginal(L);
}

int SetFenv(lua_State* L)
{
    if (IsHolder(L, 1))
        return Refuse(L, "debug.setfenv: the environment of a bound object cannot be changed");
    if (IsBindingFunction(L, 1))
        return Refuse(L, "debug.setfenv: the environment of a function of the engine cannot be changed");
    return CallOriginal(L);
}

int GetRegistry(lua_State* L)
{
    return Refuse(L,
                  "debug.getregistry: the registry holds the engine's own state and is not open to scripts");
}

int GetUpvalue(lua_State* L)
{
    if (IsBindingFunction(L, 1))
        return Refuse(L,
                      "debug.getupvalue: the upvalues of a function of the engine are not open to scripts");
    return CallOriginal(L);
}

int SetUpvalue(lua_State* L)
{
    if (IsBindingFunction(L, 1))
        return Refuse(L, "debug.setupvalue: the upvalues of a function of the engine cannot be changed");
    return CallOriginal(L);
}

// Whether the level the arguments of getlocal or setlocal name runs a function of the engine, whose
// stack holds the binding's temporaries.
bool LevelRunsBinding(lua_State* L)
{
    lua_State* thread = L;
    int arg = 1;
    if (lua_type(L, 1) == LUA_TTHREAD)
    {
        thread = lua_tothread(L, 1);
        arg = 2;
    }
    if (!lua_isnumber(L, arg)) return false;
    // Counted as the original counts: level 0 of this thread is the wrapper itself, in its place.
    lua_Debug ar;
    if (!lua_getstack(thread, int(lua_tointeger(L, arg)), &ar)) return false;
    if (!lua_checkstack(thread, 2)) return true;
    lua_getinfo(thread, "f", &ar);
    const bool ours = IsBindingFunction(thread, -1);
    lua_pop(thread, 1);
    return ours;
}

// The original getlocal or setlocal, one level further up on this thread: this wrapper is a level too.
int CallOriginalAtLevel(lua_State* L)
{
    const int arg = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
    if (arg == 1 && lua_isnumber(L, 1))
    {
        lua_pushinteger(L, lua_tointeger(L, 1) + 1);
        lua_replace(L, 1);
    }
    return CallOriginal(L);
}

int GetLocal(lua_State* L)
{
    if (LevelRunsBinding(L))
        return Refuse(L, "debug.getlocal: the locals of a function of the engine are not open to scripts");
    return CallOriginalAtLevel(L);
}

int SetLocal(lua_State* L)
{
    if (LevelRunsBinding(L))
        return Refuse(L, "debug.setlocal: the locals of a function of the engine cannot be changed");
    return CallOriginalAtLevel(L);
}

void Wrap(lua_State* L, int debug, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, debug, name);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        if (wrapper != &GetRegistry) return;
        lua_pushnil(L);
    }
    PushBindingClosure(L, wrapper, 1);
    lua_setfield(L, debug, name);
}
} // namespace

void WrapDebugLibrary(lua_State* L)
{
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    const int debug = lua_gettop(L);
    Wrap(L, debug, "getmetatable", &GetMetatable);
    Wrap(L, debug, "setmetatable", &SetMetatable);
    Wrap(L, debug, "getfenv", &GetFenv);
    Wrap(L, debug, "setfenv", &SetFenv);
    Wrap(L, debug, "getregistry", &GetRegistry);
    Wrap(L, debug, "getupvalue", &GetUpvalue);
    Wrap(L, debug, "setupvalue", &SetUpvalue);
    Wrap(L, debug, "getlocal", &GetLocal);
    Wrap(L, debug, "setlocal", &SetLocal);
    lua_pop(L, 1);
}

} // namespace mluabind::i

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

// A member of the library that refuses some of what it is given, and otherwise is the original.
struct Guard
{
    const char* name;
    bool (*refuses)(lua_State* L);
    const char* why;
    // The first argument may be a level of this thread: the original, called from here, counts one more.
    bool takesLevel = false;
};
const Guard Guards[] = {
    {"setmetatable", [](lua_State* L) { return IsHolder(L, 1); },
     "the metatable of a bound object cannot be changed"},
    {"getfenv", [](lua_State* L) { return IsHolder(L, 1); },
     "the environment of a bound object is not open to scripts"},
    {"setfenv", [](lua_State* L) { return IsHolder(L, 1) || IsBindingFunction(L, 1); },
     "the environment of a bound object or a function of the engine cannot be changed"},
    {"getregistry", [](lua_State*) { return true; },
     "the registry holds the engine's own state and is not open to scripts"},
    {"getupvalue", [](lua_State* L) { return IsBindingFunction(L, 1); },
     "the upvalues of a function of the engine are not open to scripts"},
    {"setupvalue", [](lua_State* L) { return IsBindingFunction(L, 1); },
     "the upvalues of a function of the engine cannot be changed"},
    {"getlocal", &LevelRunsBinding, "the locals of a function of the engine are not open to scripts", true},
    {"setlocal", &LevelRunsBinding, "the locals of a function of the engine cannot be changed", true},
};

// Upvalues: the original, the guard.
int GuardedMember(lua_State* L)
{
    const auto* guard = static_cast<const Guard*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (guard->refuses(L)) return luaL_error(L, "debug.%s: %s", guard->name, guard->why);
    if (guard->takesLevel && lua_type(L, 1) != LUA_TTHREAD && lua_isnumber(L, 1))
    {
        lua_pushinteger(L, lua_tointeger(L, 1) + 1);
        lua_replace(L, 1);
    }
    return CallOriginal(L);
}

// Replaces the member name of the table at debug with fn over the original (nil where it has none).
void Wrap(lua_State* L, int debug, const char* name, lua_CFunction fn, const Guard* guard)
{
    lua_getfield(L, debug, name);
    if (guard) lua_pushlightuserdata(L, const_cast<Guard*>(guard));
    PushBindingClosure(L, fn, guard ? 2 : 1);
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
    Wrap(L, debug, "getmetatable", &GetMetatable, nullptr);
    for (const Guard& guard : Guards) Wrap(L, debug, guard.name, &GuardedMember, &guard);
    lua_pop(L, 1);
}

} // namespace mluabind::i

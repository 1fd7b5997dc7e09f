// The debug library's fence: its members wrapped so they reach no holder's insides, no registry, no C
// function of the engine and no C frame, and retype no object made by native code.
#include "lua/binding/memorysafety/MemorySafety.h"

#include "lua/binding/DispatchShared.h"
#include "lua/binding/RegistryKeys.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace mluabind::i
{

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

// The C functions of Lua's own libraries, by address: gathered once from a state of the plain libraries,
// with the closures they make on request. Every other C function a state holds is the engine's (the
// binding's closures, the entry that runs the engine's work, finalizers, the host's helpers), so one
// added later is fenced without being named here.
void GatherLibrary(lua_State* S, int index, std::vector<lua_CFunction>& found)
{
    index = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(S) + index + 1;
    const int type = lua_type(S, index);
    if (type != LUA_TFUNCTION && type != LUA_TTABLE && type != LUA_TUSERDATA) return;
    // Seen values are kept in the table at stack slot 1.
    lua_pushvalue(S, index);
    lua_rawget(S, 1);
    const bool seen = lua_toboolean(S, -1);
    lua_pop(S, 1);
    if (seen || !lua_checkstack(S, 4)) return;
    lua_pushvalue(S, index);
    lua_pushboolean(S, 1);
    lua_rawset(S, 1);
    if (lua_iscfunction(S, index))
    {
        found.push_back(lua_tocfunction(S, index));
        for (int n = 1; lua_getupvalue(S, index, n); ++n)
        {
            GatherLibrary(S, -1, found);
            lua_pop(S, 1);
        }
    }
    if (type == LUA_TTABLE)
    {
        lua_pushnil(S);
        while (lua_next(S, index))
        {
            GatherLibrary(S, -2, found);
            GatherLibrary(S, -1, found);
            lua_pop(S, 1);
        }
    }
    if (type != LUA_TTABLE)
    {
        lua_getfenv(S, index);
        GatherLibrary(S, -1, found);
        lua_pop(S, 1);
    }
    if (lua_getmetatable(S, index))
    {
        GatherLibrary(S, -1, found);
        lua_pop(S, 1);
    }
}

std::vector<lua_CFunction> LibraryFunctions()
{
    std::vector<lua_CFunction> found;
    lua_State* S = luaL_newstate();
    if (!S) return found;
    luaL_openlibs(S);
    lua_settop(S, 0);
    lua_newtable(S);
    GatherLibrary(S, LUA_REGISTRYINDEX, found);
    GatherLibrary(S, LUA_GLOBALSINDEX, found);
    lua_pushliteral(S, "");
    if (lua_getmetatable(S, -1)) GatherLibrary(S, -1, found);
    // Closures the libraries make only when asked: iterators and coroutine wrappers.
    const char* const made[] = {"return string.gmatch('', '')", "return coroutine.wrap(function() end)",
                                "return io.lines()", "return io.stdout:lines()"};
    for (const char* chunk : made)
        if (luaL_loadstring(S, chunk) == 0 && lua_pcall(S, 0, 1, 0) == 0) GatherLibrary(S, -1, found);
    lua_close(S);
    std::sort(found.begin(), found.end(), std::less<>());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

bool IsLibraryFunction(lua_State* L, int index)
{
    static const std::vector<lua_CFunction> library = LibraryFunctions();
    return std::binary_search(library.begin(), library.end(), lua_tocfunction(L, index), std::less<>());
}

// The one rule of the fence: a C function not of Lua's own libraries is the engine's.
bool IsEngineFunction(lua_State* L, int index)
{
    return lua_iscfunction(L, index) && !IsLibraryFunction(L, index);
}

// A script makes userdata only through newproxy, which has no bytes of its own. Every other was made by
// native code (a holder, a file, LuaFileSystem's iterators and locks), which reads its bytes as its own
// type once the metatable (or, for Lua's files, the environment) matches: neither may change.
bool IsNativeObject(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TUSERDATA && lua_objlen(L, index) > 0;
}

// Whether the table at index is the metatable by which native code knows its objects: one the registry
// names (where C libraries keep theirs: Lua's files, LuaFileSystem's), a holder's, or a holder's public
// face (whose look-up closes over the holder's metatable). Given to another value it would pass that
// value off as such an object.
bool IsNativeMetatable(lua_State* L, int index)
{
    if (!lua_istable(L, index)) return false;
    index = index > 0 ? index : lua_gettop(L) + index + 1;
    auto tagged = [L](int at)
    {
        lua_pushlightuserdata(L, mluabind::registry::Key(mluabind::registry::HolderTag));
        lua_rawget(L, at);
        const bool tag = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return tag;
    };
    if (tagged(index)) return true;
    lua_pushliteral(L, "__index");
    lua_rawget(L, index);
    bool face = false;
    if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1))
    {
        face = lua_istable(L, -1) && tagged(lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    if (face) return true;
    bool named = false;
    lua_pushnil(L);
    while (!named && lua_next(L, LUA_REGISTRYINDEX))
    {
        named = lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, index);
        lua_pop(L, 1);
    }
    if (named) lua_pop(L, 1);
    return named;
}

// The thread and the level the arguments of getlocal, setlocal or getinfo name; false where the first
// argument (after a thread) is no level. A numeric string is a level too, as the originals read it.
bool NamedLevel(lua_State* L, lua_State*& thread, int& level)
{
    thread = L;
    int arg = 1;
    if (lua_type(L, 1) == LUA_TTHREAD)
    {
        thread = lua_tothread(L, 1);
        arg = 2;
    }
    if (!lua_isnumber(L, arg)) return false;
    level = int(lua_tointeger(L, arg));
    return true;
}

// Whether the level the arguments name is no Lua function's frame: a C function's locals are the engine's
// temporaries or a library's, never a script's; a lost tail call, or a level below 0, reads as the
// bottom of the stack, which is native too.
bool LevelIsNotLua(lua_State* L)
{
    lua_State* thread = nullptr;
    int level = 0;
    if (!NamedLevel(L, thread, level)) return false;
    // Counted as the original counts: level 0 of this thread is the wrapper itself, in its place.
    lua_Debug ar;
    if (!lua_getstack(thread, level, &ar)) return false;
    lua_getinfo(thread, "S", &ar);
    return std::strcmp(ar.what, "Lua") != 0 && std::strcmp(ar.what, "main") != 0;
}

// Whether the options of getinfo ask for the function on top of the stack.
bool AsksStackTop(lua_State* L)
{
    const int options = lua_type(L, 1) == LUA_TTHREAD ? 3 : 2;
    return lua_type(L, options) == LUA_TSTRING && std::strchr(lua_tostring(L, options), '>');
}

// A member of the library that refuses some of what it is given, and otherwise is the original.
struct Guard
{
    const char* name;
    bool (*refuses)(lua_State* L);
    const char* why;
    // The first argument may be a level of this thread: the original, called from here, counts one more.
    bool takesLevel = false;
    // The answer is a table whose "func" is left out where it is a function of the engine.
    bool answersFunction = false;
};
const Guard Guards[] = {
    {"setmetatable", [](lua_State* L) { return IsNativeObject(L, 1) || IsNativeMetatable(L, 2); },
     "the metatable of an object made by native code cannot be changed or given to another value"},
    // A C function's environment is its library's own state (Lua's io library keeps its files' closing
    // functions and the default files there, and calls what it finds); a file's is the same table.
    {"getfenv", [](lua_State* L) { return IsNativeObject(L, 1) || lua_iscfunction(L, 1); },
     "the environment of a C function or of an object made by native code is not open to scripts"},
    {"setfenv", [](lua_State* L) { return IsNativeObject(L, 1) || lua_iscfunction(L, 1); },
     "the environment of a C function or of an object made by native code cannot be changed"},
    {"getregistry", [](lua_State*) { return true; },
     "the registry holds the engine's own state and is not open to scripts"},
    {"getupvalue", [](lua_State* L) { return IsEngineFunction(L, 1); },
     "the upvalues of a function of the engine are not open to scripts"},
    {"setupvalue", [](lua_State* L) { return IsEngineFunction(L, 1); },
     "the upvalues of a function of the engine cannot be changed"},
    {"getlocal", &LevelIsNotLua, "only the locals of a Lua function are open to scripts", true},
    {"setlocal", &LevelIsNotLua, "only the locals of a Lua function can be changed", true},
    // Answers as the original, without the function where it is the engine's. The option '>' makes the
    // original take whatever value tops the stack as the function to describe, and give it back as one.
    {"getinfo", &AsksStackTop, "the option '>' is not open to scripts", true, true},
};

// Upvalues: the original, the guard.
int GuardedMember(lua_State* L)
{
    const auto* guard = static_cast<const Guard*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (guard->refuses(L)) return luaL_error(L, "debug.%s: %s", guard->name, guard->why);
    lua_State* thread = nullptr;
    int level = 0;
    // A level below 0 names the bottom of the stack in either count (shifted to 0 it would name the
    // original, which would then give itself out); the last level has no frame in either, and no next.
    if (guard->takesLevel && NamedLevel(L, thread, level) && thread == L && level >= 0 && level < INT_MAX)
    {
        const int arg = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
        lua_pushinteger(L, level + 1);
        lua_replace(L, arg);
    }
    const int n = CallOriginal(L);
    if (guard->answersFunction && n == 1 && lua_istable(L, -1))
    {
        lua_getfield(L, -1, "func");
        const bool engine = IsEngineFunction(L, -1);
        lua_pop(L, 1);
        if (engine)
        {
            lua_pushnil(L);
            lua_setfield(L, -2, "func");
        }
    }
    return n;
}

// Replaces the member name of the table at debug with fn over the original (nil where it has none).
void Wrap(lua_State* L, int debug, const char* name, lua_CFunction fn, const Guard* guard)
{
    lua_getfield(L, debug, name);
    if (guard) lua_pushlightuserdata(L, const_cast<Guard*>(guard));
    lua_pushcclosure(L, fn, guard ? 2 : 1);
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

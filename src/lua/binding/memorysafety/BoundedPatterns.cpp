// The matching functions of the string library behind a count of the pattern's recursive items and the
// native stack budget.
#include "lua/binding/memorysafety/MemorySafety.h"

namespace mluabind::i
{

namespace
{
enum Member
{
    Find,
    Match,
    Gmatch,
    Gsub,
    MemberCount
};
const char* const MemberNames[MemberCount] = {"find", "match", "gmatch", "gsub"};
// The library's own functions: one statically linked library serves every state.
lua_CFunction g_Library[MemberCount] = {};

// Called on the same stack, so the library checks its arguments and names them as it always does.
template <Member M> int Bounded(lua_State* L)
{
    // Only gsub calls back into Lua (a replacement function or table), so only it can recurse through
    // Lua, in this state or, through Run, in others: the door of the native stack budget. The others
    // stay within the pattern bound.
    if constexpr (M == Gsub) CheckNativeStack(L);
    // A pattern no longer than the bound cannot exceed it: ordinary calls pay for one length. (A number
    // becomes a string in its place, as the library would make it; a table gives its length.)
    if (lua_objlen(L, 2) > PatternRecursionBound && lua_type(L, 2) == LUA_TSTRING &&
        !(M == Find && lua_toboolean(L, 4)))
    {
        const std::size_t items = PatternRecursionItems(lua_tostring(L, 2));
        if (items > PatternRecursionBound)
            return luaL_error(
                L,
                "string.%s: pattern too complex (%d repetitions, captures, %%b and %%f; at most "
                "%d)",
                MemberNames[M], int(items), int(PatternRecursionBound));
    }
    return g_Library[M](L);
}

const lua_CFunction Wrappers[MemberCount] = {&Bounded<Find>, &Bounded<Match>, &Bounded<Gmatch>,
                                             &Bounded<Gsub>};
} // namespace

std::size_t PatternRecursionItems(const char* p)
{
    std::size_t items = 0;
    for (; *p; ++p)
    {
        switch (*p)
        {
        case '%':
            if (p[1] == 'b' || p[1] == 'f') ++items;
            // The escaped character is a literal; a '%' that ends the pattern is the library's error.
            if (p[1]) ++p;
            break;
        case '?':
        case '*':
        case '+':
        case '-':
        case '(':
        case ')':
            ++items;
            break;
        default:
            break;
        }
    }
    return items;
}

void BoundPatterns(lua_State* L)
{
    lua_getglobal(L, "string");
    if (lua_istable(L, -1))
    {
        for (int m = 0; m < MemberCount; ++m)
        {
            lua_getfield(L, -1, MemberNames[m]);
            const lua_CFunction library = lua_tocfunction(L, -1);
            lua_pop(L, 1);
            // A state already bounded, or one whose member is not a C function, keeps what it has.
            if (!library || library == Wrappers[m]) continue;
            g_Library[m] = library;
            lua_pushcfunction(L, Wrappers[m]);
            lua_setfield(L, -2, MemberNames[m]);
        }
        // gmatch's old name, where the library keeps it: the same bounded function.
        lua_getfield(L, -1, "gfind");
        if (g_Library[Gmatch] && lua_tocfunction(L, -1) == g_Library[Gmatch])
        {
            lua_getfield(L, -2, "gmatch");
            lua_setfield(L, -3, "gfind");
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

} // namespace mluabind::i

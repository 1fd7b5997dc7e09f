// Lua 5.1's pattern matcher recurses once per repetition or capture with no depth limit, so a long
// enough pattern overflows the native stack. The string functions that match refuse such a pattern.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace ko::lua
{

// The most items that recurse (?, *, +, -, parentheses, %b, %f) a pattern may hold: far beyond any
// written pattern, and about 100 KiB of native stack at worst.
constexpr std::size_t PatternRecursionBound = 1000;

// The items of the pattern, up to its first zero byte (where the matcher stops), that may recurse. An
// upper bound on the matcher's depth: characters inside a set count too.
std::size_t PatternRecursionItems(const char* pattern);

// Replaces string.find, match, gmatch and gsub (also reached as methods of strings) with ones that refuse
// a pattern past the bound and otherwise are the library's own.
void BoundPatterns(lua_State* L);

} // namespace ko::lua

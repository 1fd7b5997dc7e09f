// A read-only listing of what a bound state exposes under one Lua table: one line per class, base,
// constant, constructor, method, property, operator and function, in declaration order, with types
// written as the API tables write them. Tests compare it with the expected listing of each table.
#pragma once

#include <string>
#include <vector>

namespace mluabind
{
class CHost;
}

namespace ko::lua
{

// table: a dotted table name ("ko.core", "std"), or "_G" for the globals registered at the top level.
// Items under a sub-table named in skip (relative to table: "anim") are left out. Empty when the table
// does not exist. Names in lookups that the table does not hold but its metatable's __index answers
// are listed last as constants, with the value read now.
std::vector<std::string> ListApi(mluabind::CHost& host, const std::string& table,
                                 const std::vector<std::string>& skip = {},
                                 const std::vector<std::string>& lookups = {});

// The lines of the listing above (same table, same skip) whose member hands Lua a view: a pointer or a
// reference to native memory that is neither a counted object nor under a policy (adopt, keep). Each
// is safe only where its owner outlives every use a script can make of it.
std::vector<std::string> ListUnheldResults(mluabind::CHost& host, const std::string& table,
                                           const std::vector<std::string>& skip = {});

// The lines of the listing (same table, same skip) of the classes whose kind was never declared and of
// the members whose result is of such a class: how scripts may hold them is unknown.
std::vector<std::string> ListUnknownKinds(mluabind::CHost& host, const std::string& table,
                                          const std::vector<std::string>& skip = {});

} // namespace ko::lua

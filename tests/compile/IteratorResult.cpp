// Built by a CTest entry that expects the compiler to refuse it: asking a call into Lua for an iterator,
// which points into a container the call does not own, is refused at compile time. Built with
// KO_OWNING_RESULT, the same call asks for an owning result and compiles.
#include "lua/binding/Host.h"
#include "lua/binding/std/GenericIterator.h"

#include <string>
#include <vector>

void AskForAResult(mluabind::CHost& host)
{
#ifdef KO_OWNING_RESULT
    host.CallLuaFunction<std::string>("game.list");
#else
    host.CallLuaFunction<ko::misc::CGenericIterator<std::vector<int>>>("game.list");
#endif
}

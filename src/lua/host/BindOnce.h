// Binding a table into a state that has it already would declare every member a second time: each
// binder asks here first, by a name of its own, whether its part is new to the state.
#pragma once

namespace ko::lua
{
class CLua;

// True the first time a part is asked for in this state (and marks it bound), false after that.
bool MarkBound(CLua& state, const char* part);

} // namespace ko::lua

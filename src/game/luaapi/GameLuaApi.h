// The game's Lua table "game": BindGame for the main state, BindGameClasses which it calls, and the Lua
// function "__QEBindGame" through which scripts bind the game into a further state.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace game
{

void BindGame(ko::lua::CLua& state);
void BindGameClasses(ko::lua::CLua& state);
// What "__QEBindGame" binds: the classes, then the options' free functions, the background sounds and
// the bordered clip. Binding a state twice adds nothing.
void QEBindGame(ko::lua::CLua& state);

} // namespace game

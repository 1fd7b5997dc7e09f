// Every key the binding keeps in a state's registry, in one place. The registry is out of every script's
// reach (the debug library's way to it is closed), so what is kept here is the binding's alone.
//
// Light-userdata keys (the address of each object below; nothing else can make them):
//   HolderTag      in every holder metatable: marks a userdata as one of our holders
//   Metatables     class full name -> the metatable of its holders (never given to a script)
//   ValuesMeta     the metatable of the tables of method values a holder keeps for itself
//   ValuesHolder   in such a values table: the holder it belongs to
//   Entry          the binding's closure through which the host runs its work in protected mode
// String keys:
//   "ko.bound.<part>"   a part of the API already bound into the state (BindOnce)
// Integer references (luaL_ref): each class's metatable, look-up table and weak table of counted views;
// the host's function that finds a value by its dotted path; while an operator of an iterator runs, the
// anchors of its operand (let go when the operator returns).
#pragma once

namespace mluabind::registry
{

extern const char HolderTag;
extern const char Metatables;
extern const char ValuesMeta;
extern const char ValuesHolder;
extern const char Entry;

// The key as Lua takes it.
inline void* Key(const char& key)
{
    return const_cast<char*>(&key);
}

} // namespace mluabind::registry

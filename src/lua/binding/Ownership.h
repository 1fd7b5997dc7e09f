// The ownership model: how a script holds native objects, and the holder that carries it.
//
// Kinds. Every bound class is exactly one Kind:
// - Value: copied in and out. A const reference to a value class goes out as a copy; a holder owns
//   what a script made or was given by value. A value that lives inside another object is reached
//   through a view.
// - Counted: every holder takes a reference (HoldOf), whoever made the object, and lets it go when
//   collected; Lua never frees what native code still holds, native code never frees what Lua holds.
//   One that nothing holds yet and no call adopts (being made or destroyed) is refused.
// - EngineOwned: the engine destroys it on its own (timers, timer groups, Lua states).
// - Application: a singleton or a part of the application, alive while any script runs.
//
// Holds. A holder keeps its object by the Hold named after its kind: nothing (it owns a Value, or the
// object is the Application's), a Counted reference, or a Checked life link (ko::misc::CLifeLink) that
// Object() resolves at every use, before any member runs: a dead one reads as an empty object, reported
// once per member and state. Casts, copies of holders and pushes into other states share the link. A
// push takes the reference or the link before it allocates the holder (GenericClass::PushHolder), so no
// finalizer runs between a raw pointer and its holder.
// A counted object that its holder neither counts nor owns is native code's own, seen as its owner
// allows: a const view of it stays const (__const refuses to lift it), so no script writes into a
// process-wide object such as the empty settings group every failed look-up shares.
//
// Views and their owners. A view (a member returning a reference into its own object) keeps that
// object's holder alive in its environment and checks that holder's life link, so even a finalizer of
// the collection that ends the holder meets the view as empty.
//
// Native callers. Native code that calls into a state, or goes on using it after IsExist, pins it
// (CHost::Pin) for the whole of that use, not one call: a state asked to close meanwhile reads as
// closing at once and closes when the last pin goes. Whatever native code reads after a Lua allocation
// or a call into Lua, it owns, counts or has copied: texts it pushes (a push copies its text before
// Lua's collection check, Convert.h PushTextCopy), names it calls by (CallByName, IsExist, LoadScript
// copy theirs on entry), chunks it loads (Run loads a copy), buffers, lists it walks (a snapshot or
// counted handles), the settings groups a load reads (element, template, named child: the look-ups a
// load uses hand out held groups, ko::core::HeldGroup) and the widget that is loading (every widget's
// Load takes a ko::gui::CLoadHold first), and which state it reports on (the state whose call is
// running: RunProtected makes its host current). No static buffers on paths that reach Lua.
// A call from Lua reads its object first, then converts its arguments: the conversions allocate nothing
// in Lua's heap, so no collection step and no finalizer runs between that read and the call, and the
// object and every argument converted are still the ones read when the member runs. The reports made
// meanwhile (a gone object given for a pointer, taken as none) keep their once-only record in native
// memory (CHost::ReportOnce), and a value made from an argument is built natively. Reading the object
// again after the conversions instead would cost every call and still leave the arguments converted
// before unguarded.
//
// The in-flight note. An object a checked holder hands native code, pushed from there into another
// state, carries the same link (CHost::NoteInFlight).
//
// Close. While a state closes, views read as gone once what they hang on is finalized; holders made
// by finalizers are finalized by the host after every other finalizer, and after that no holder of an
// object is made (CHost::Life).
//
// Fences. The debug library cannot reach a holder's metatable, environment or finalizer, nor the
// registry (memorysafety/MemorySafety.h); the registry's keys are all in RegistryKeys.h. Native recursion
// through Lua, across states too, stays within one native stack budget per thread: every call into a
// state and gsub (whose replacement calls back) check it and raise a Lua error below it, a state's close
// waits below it, and the widget tree's walks go no deeper (MemorySafety.h).
#pragma once

#include <lua.hpp>

#include "core/memory/LifeLink.h"

#include <cstdint>

namespace mluabind
{
namespace i
{

class GenericClass;

// How a class's objects are kept while scripts hold them: every bound class is exactly one kind.
enum class Kind : uint8_t
{
    Unset,       // not declared: the listing of the API fails on it
    Value,       // owned by its holder (made or copied by a script) or a part of another object
    Counted,     // every holder takes a reference, whoever made the object
    EngineOwned, // the engine destroys it on its own: holders carry a checked handle
    Application  // a singleton or a part of the application, alive while any script runs
};
const char* KindName(Kind kind);

// How a holder keeps its object valid, in the words of Kind.
enum class Hold : uint8_t
{
    None,    // nothing to keep: a Value it owns, an Application object, a view kept through its anchors
    Counted, // hold is a reference it took (a Counted class), let go when it is finalized
    Checked, // hold is a life link it checks at every use: an EngineOwned object's, or a view's owner's
};

// The full userdata of one native object; raw is already converted to class. Object() is the only way
// to the object: a Checked one whose link has ended reads as no object. owned says Lua deletes raw when
// the holder is finalized (the holder made it, or a call gave it to the script), unless it is Counted.
struct ObjectHolder
{
    // Lives in Lua's heap.
    using NonOwning = void;
    void* raw;
    GenericClass* cls;
    // What how says: null, the reference, or the ko::misc::CLifeLink.
    void* hold;
    // This holder's own life link, made when a view first hangs on it and ended when it is finalized,
    // so views into its object read as gone from then on (a finalizer of the same collection may
    // still reach them).
    ko::misc::CLifeLink* life;
    uint8_t owned;
    uint8_t isConst;
    Hold how;
    // The holder has a metatable of its own, whose __index is the table of its kept method values.
    uint8_t ownMeta;
    // Its place in its host's list of holder blocks (CHost::TrackHolder).
    uint32_t slot;

    // The link it checks; only for a Checked holder.
    ko::misc::CLifeLink* Link() const { return static_cast<ko::misc::CLifeLink*>(hold); }
    void* Object() const { return Gone() ? nullptr : raw; }
    // Whether it stood for an object that has ended since.
    bool Gone() const { return how == Hold::Checked && !Link()->Alive(); }
    // The link a view of this holder's object checks: the one this holder checks where the object is not
    // its own, else its own life.
    ko::misc::CLifeLink* LinkForViews();
    // From now on the holder checks link (it holds a reference to it) and holds nothing else.
    void CheckAgainst(ko::misc::CLifeLink* link)
    {
        link->AddRef();
        hold = link;
        how = Hold::Checked;
    }
};

// Any userdata of ours, else null: foreign userdata (files, lfs objects) is never taken for an object.
ObjectHolder* ToHolder(lua_State* L, int index);

// A holder's environment is the registry until it needs a table of its own: its anchors (the
// objects it keeps alive, at 1, 2, ...) and its method values (by name). Never the globals, where
// scripts set names: IndexFast looks a kept method value up without asking which table it has.
inline bool HasOwnEnvironment(lua_State* L, int envIndex)
{
    return lua_istable(L, envIndex) && !lua_rawequal(L, envIndex, LUA_REGISTRYINDEX) &&
           !lua_rawequal(L, envIndex, LUA_GLOBALSINDEX);
}

bool AnchorsAnObject(lua_State* L, ObjectHolder* h, int index);
void CopyAnchors(lua_State* L, int envIndex);
void KeepParentAlive(lua_State* L, ObjectHolder* parent, int parentIndex);
void KeepArgumentsAlive(lua_State* L, int args);
// Keeps the value at index value alive as long as the holder at index holder (in its environment).
void Anchor(lua_State* L, int holder, int value);
// An iterator an operator makes from another (it + 1) keeps what its operand kept. The operand leaves the
// stack during the call, so what it keeps is set aside in the registry (LUA_NOREF where the class keeps
// no parent) until the result takes it; the reference is let go either way.
int SetAnchorsAside(lua_State* L, const GenericClass* cls, int operandIndex);
void TakeAnchorsAside(lua_State* L, int aside, const ObjectHolder* operand, int results);

} // namespace i
} // namespace mluabind

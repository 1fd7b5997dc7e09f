// The ownership model carried out: kinds, pushes and the holds they take, ownership moved by calls,
// views' anchors and life links, the in-flight note of objects checked holders hand native code, and the
// finalizer.
#include "lua/binding/Ownership.h"

#include "lua/binding/DispatchShared.h"
#include "lua/binding/RegistryKeys.h"
#include "lua/binding/TestHooks.h"

#include <algorithm>

namespace mluabind
{
namespace i
{

const char* KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::Value:
        return "value";
    case Kind::Counted:
        return "counted";
    case Kind::EngineOwned:
        return "engine-owned";
    case Kind::Application:
        return "application";
    default:
        return "unset";
    }
}

ko::misc::CLifeLink* ObjectHolder::LinkForViews()
{
    // An object the holder does not own lives as long as what the holder checks; one it owns (or counts)
    // may go when the holder is finalized, whatever else the holder checks.
    if (how == Hold::Checked && !owned) return Link();
    if (!life) life = new ko::misc::CLifeLink();
    return life;
}

ObjectHolder* ToHolder(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ObjectHolder)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_pushlightuserdata(L, registry::Key(registry::HolderTag));
    lua_rawget(L, -2);
    const bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<ObjectHolder*>(lua_touserdata(L, index)) : nullptr;
}

// ---- ownership moved by a call ----

namespace
{
// Whether the holder's own object is what a call taking a base of its class receives. A pointer object
// (a class linked to its pointee by an up-cast that is not inheritance) hands over its pointee instead,
// which it holds by a reference of its own: the pointer object stays the holder's to delete.
bool HandsOverItsObject(const GenericClass* cls)
{
    for (const auto& link : cls->Bases())
        if (!link.second->FixedPerObject()) return false;
    return true;
}
} // namespace

void AdoptPolicy::BeforeCall(CHost* host, lua_State* L, ObjectHolder* holder, bool, int argBase)
{
    if (m_Index == -1)
        host->ExpectAdoptedResult(L);
    else if (m_Index == 0)
    {
        if (holder) holder->owned = 0;
    }
    else if (m_Index >= 1)
    {
        const int index = argBase + m_Index - 1;
        if (index <= lua_gettop(L))
            if (ObjectHolder* h = ToHolder(L, index); h && HandsOverItsObject(h->cls)) h->owned = 0;
    }
}

int AdoptPolicy::AfterCall(CHost*, lua_State* L, ObjectHolder*, bool, int results)
{
    if (m_Index == -1 && results == 1)
        if (ObjectHolder* h = ToHolder(L, -1))
        {
            h->owned = 1;
            // A counted object is owned through a reference: native holders it gets later (a quest the
            // clone goes into) keep it alive after Lua lets go.
            if (h->raw && h->how == Hold::None && h->cls->IsCounted())
                if (void* hold = h->cls->HoldOf(h->raw, true))
                {
                    h->hold = hold;
                    h->how = Hold::Counted;
                }
        }
    return results;
}

// ---- pushes and holds ----

ObjectHolder* GenericClass::NewObjectHolder(lua_State* L)
{
    auto* h = static_cast<ObjectHolder*>(lua_newuserdata(L, sizeof(ObjectHolder)));
    *h = ObjectHolder{nullptr, this, nullptr, nullptr, 1, 0, Hold::None, 0, 0};
    if (CHost* host = CHost::FromState(L)) host->TrackHolder(h);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    PushMetatable(L);
    lua_setmetatable(L, -2);
    // A holder made while the state closes is never finalized by Lua: the host does it.
    if (CHost* host = CHost::FromState(L); host && host->InLuaClose()) host->NoteLateHolder(h);
    return h;
}

ObjectHolder* GenericClass::PushHolder(lua_State* L, void* object, bool owned, bool isConst, void* hold,
                                       ko::misc::CLifeLink* link)
{
    // What keeps the object was taken before this allocation, which may run a collection step whose
    // finalizers free it; a Lua error ending the step (a finalizer that raises) gives it back here.
    void* const kept = hold ? hold : link;
    const Hold how = hold ? Hold::Counted : (link ? Hold::Checked : Hold::None);
    ObjectHolder* h;
    try
    {
        h = NewObjectHolder(L);
    }
    catch (...)
    {
        ObjectHolder lost{object, this, kept, nullptr, owned, 0, how, 0, 0};
        FinalizeHolder(&lost);
        throw;
    }
    h->raw = object;
    h->owned = owned;
    h->isConst = isConst;
    h->hold = kept;
    h->how = how;
    return h;
}

bool GenericClass::TakeHold(lua_State* L, void* object, bool& owned, void*& hold,
                            ko::misc::CLifeLink*& link) const
{
    hold = nullptr;
    link = nullptr;
    if (!object) return true;
    if (CHost* host = CHost::FromState(L); host && host->Sealed())
    {
        // The state has finalized its last holders: a new one would never be finalized.
        if (owned) m_Destroy(object);
        host->ReportOnce(L, RunningMember(L), "no object can be given to a script while its state closes");
        return false;
    }
    switch (GetKind())
    {
    case Kind::Counted:
        hold = HoldOf(object, owned);
        if (!hold && RefusesUnheld())
        {
            // At count 0 and not adopted, the object is being built or destroyed: a holder that neither
            // counts nor checks it would outlive it. Only the result of a call that adopts it is taken.
            CHost* host = CHost::FromState(L);
            if (host && host->TakeAdoptedResult(L)) hold = HoldOf(object, owned = true);
            if (!hold)
            {
                if (host)
                    host->ReportOnce(
                        L, RunningMember(L),
                        ("an object of " + FullName +
                         " that nothing holds yet (being made or destroyed) cannot be given to a "
                         "script; nil is given")
                            .c_str());
                return false;
            }
        }
        break;
    case Kind::EngineOwned:
        link = LinkOf(object);
        if (link) link->AddRef();
        break;
    default:
        break;
    }
    // An object a checked holder gave the call in progress, handed back here or to another state: this
    // holder checks what that one checks.
    if (!hold && !link && !owned)
        if ((link = CHost::InFlightLink(object))) link->AddRef();
    return true;
}

ObjectHolder* GenericClass::PushObject(lua_State* L, void* object, bool owned, bool isConst)
{
    void* hold;
    ko::misc::CLifeLink* link;
    if (!TakeHold(L, object, owned, hold, link))
    {
        lua_pushnil(L);
        return nullptr;
    }
    return PushHolder(L, object, owned, isConst, hold, link);
}

ObjectHolder* GenericClass::PushSharing(lua_State* L, void* object, const ObjectHolder& source)
{
    if (source.how != Hold::Checked) return PushObject(L, object, false, source.isConst != 0);
    ko::misc::CLifeLink* link = source.Link();
    link->AddRef();
    return PushHolder(L, object, false, source.isConst != 0, nullptr, link);
}

ObjectHolder* GenericClass::PushView(lua_State* L, void* object, bool isConst)
{
    // Only a holder that counts is found again: its reference keeps the object, so no other object of
    // this class can have come to the same address while it lives. Iterator-like classes keep anchors
    // in their holders' environments and always get holders of their own.
    if (!object || !IsCounted() || KeepsParent) return PushObject(L, object, false, isConst);
    // Looked up without allocating: the object is not held yet.
    if (m_ViewsRef != LUA_NOREF)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ViewsRef); // views
        lua_pushlightuserdata(L, object);              // views, object
        lua_rawget(L, -2);                             // views, holder (or nil)
        if (lua_type(L, -1) == LUA_TUSERDATA)
        {
            // A policy may have adopted it since: then it no longer stands for a plain counted view and a
            // new one is made in its place.
            auto* h = static_cast<ObjectHolder*>(lua_touserdata(L, -1));
            if (h->raw == object && h->cls == this && h->how == Hold::Counted && !h->owned &&
                (h->isConst != 0) == isConst)
            {
                lua_remove(L, -2); // holder
                return h;
            }
        }
        lua_pop(L, 2); // (nothing)
    }
    ObjectHolder* h = PushObject(L, object, false, isConst);
    if (!h || h->how != Hold::Counted || h->owned) return h;
    // The holder keeps the object from here on, so the table may be made now.
    if (m_ViewsRef == LUA_NOREF)
    {
        PushWeakTable(L, "v");
        m_ViewsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ViewsRef); // holder, views
    lua_pushlightuserdata(L, object);              // holder, views, object
    lua_pushvalue(L, -3);                          // holder, views, object, holder
    lua_rawset(L, -3);                             // holder, views
    lua_pop(L, 1);                                 // holder
    return h;
}

// ---- views: anchors and life links ----

// Whether a holder keeps the object its views point into: it owns it, counts it, checks it (an
// engine-owned object, or a view that itself hangs on an owner) or keeps an owner in its anchors.
bool AnchorsAnObject(lua_State* L, ObjectHolder* h, int index)
{
    if (h->owned || h->how != Hold::None) return true;
    lua_getfenv(L, index);
    bool anchored = false;
    if (HasOwnEnvironment(L, -1))
    {
        lua_rawgeti(L, -1, 1);
        anchored = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return anchored;
}

// Gives the holder at the top the anchors of the environment at envIndex, in a table of its own
// (never shared: the table also keeps that holder's method values).
void CopyAnchors(lua_State* L, int envIndex)
{
    if (!HasOwnEnvironment(L, envIndex)) return;
    if (envIndex < 0 && envIndex > LUA_REGISTRYINDEX) envIndex = lua_gettop(L) + envIndex + 1;
    const int n = static_cast<int>(lua_objlen(L, envIndex));
    if (n == 0) return;
    lua_createtable(L, n, 0);
    for (int k = 1; k <= n; ++k)
    {
        lua_rawgeti(L, envIndex, k);
        lua_rawseti(L, -2, k);
    }
    lua_setfenv(L, -2);
}

namespace
{
// The view at the top checks link from now on: it reads as gone once what it hangs on has ended.
void CheckThrough(lua_State* L, ko::misc::CLifeLink* link)
{
    ObjectHolder* view = ToHolder(L, -1);
    if (view && view->how == Hold::None) view->CheckAgainst(link);
}
} // namespace

// A view into a Lua-owned object (a member, a reference a method returned, a cast) keeps that object
// alive, also through a chain of views, and checks its owner's life: a finalizer of the collection that
// ends the owner may still reach the view.
void KeepParentAlive(lua_State* L, ObjectHolder* parent, int parentIndex)
{
    ObjectHolder* result = ToHolder(L, -1);
    if (!result || result == parent) return;
    if (result->cls->KeepsParent && parent->cls->KeepsParent)
    {
        // An iterator made from another keeps alive what keeps its container alive.
        lua_getfenv(L, parentIndex); // result, anchors
        lua_insert(L, -2);           // anchors, result
        CopyAnchors(L, -2);          // anchors, result (with a copy of them)
        lua_remove(L, -2);           // result
        if (parent->how == Hold::Checked) CheckThrough(L, parent->Link());
        return;
    }
    // An owning, counted or engine-owned result keeps or checks its own object.
    if (!result->cls->KeepsParent && (result->owned || result->how != Hold::None)) return;
    if (!AnchorsAnObject(L, parent, parentIndex)) return;
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, parentIndex);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    CheckThrough(L, parent->LinkForViews());
}

// A free function's view may point into any of its arguments: it keeps the Lua-owned ones alive, and
// checks the first of them.
void KeepArgumentsAlive(lua_State* L, int args)
{
    ObjectHolder* result = ToHolder(L, -1);
    if (!result || ((result->owned || result->how != Hold::None) && !result->cls->KeepsParent)) return;
    int kept = 0;
    ObjectHolder* first = nullptr;
    for (int k = 1; k <= args; ++k)
    {
        ObjectHolder* h = ToHolder(L, k);
        if (!h || h == result || !AnchorsAnObject(L, h, k)) continue;
        if (kept == 0)
        {
            lua_createtable(L, 1, 0);
            first = h;
        }
        lua_pushvalue(L, k);
        lua_rawseti(L, -2, ++kept);
    }
    if (kept == 0) return;
    lua_setfenv(L, -2);
    CheckThrough(L, first->LinkForViews());
}

int SetAnchorsAside(lua_State* L, const GenericClass* cls, int operandIndex)
{
    if (!cls->KeepsParent) return LUA_NOREF;
    lua_getfenv(L, operandIndex);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void TakeAnchorsAside(lua_State* L, int aside, const ObjectHolder* operand, int results)
{
    if (aside == LUA_NOREF) return;
    ObjectHolder* result = results == 1 ? ToHolder(L, -1) : nullptr;
    if (result && result->cls->KeepsParent)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, aside); // result, anchors
        lua_insert(L, -2);                        // anchors, result
        CopyAnchors(L, -2);                       // anchors, result (with a copy of them)
        lua_remove(L, -2);                        // result
        if (operand->how == Hold::Checked) CheckThrough(L, operand->Link());
    }
    luaL_unref(L, LUA_REGISTRYINDEX, aside);
}

// What only this policy does: a result that keeps its own object (a new one, owned or counted) is no
// view, so the view rule anchors nothing for it, yet it may go on using what it was made from. The
// arguments of a constructor or free function stand at 1, 2, ... and the result on top; the argument
// joins the anchors of the result's environment.
int KeepAlivePolicy::AfterCall(CHost*, lua_State* L, ObjectHolder*, bool, int results)
{
    const int top = lua_gettop(L);
    if (results != 1 || m_Index < 1 || m_Index >= top || !ToHolder(L, top) || lua_isnil(L, m_Index))
        return results;
    Anchor(L, top, m_Index);
    return results;
}

void Anchor(lua_State* L, int holder, int value)
{
    const int top = lua_gettop(L);
    if (holder < 0 && holder > LUA_REGISTRYINDEX) holder = top + holder + 1;
    if (value < 0 && value > LUA_REGISTRYINDEX) value = top + value + 1;
    lua_getfenv(L, holder);
    if (!HasOwnEnvironment(L, -1))
    {
        lua_pop(L, 1);
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, -1);
        lua_setfenv(L, holder);
    }
    lua_pushvalue(L, value);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 1);
}

// ---- the finalizer ----

int GenericClass::Deleter(lua_State* L)
{
    test_hooks::Crossing(CHost::FromState(L), test_hooks::Door::Finalizer);
    if (CHost* host = CHost::FromState(L)) host->FinalizeLostHolders();
    ObjectHolder* h = ToHolder(L, 1);
    if (!h) return 0;
    // One made while the state closes is no longer the host's to finalize.
    if (CHost* host = CHost::FromState(L); host && host->InLuaClose()) host->ForgetLateHolder(h);
    FinalizeHolder(h);
    return 0;
}

void GenericClass::FinalizeHolder(ObjectHolder* h)
{
    // Views into the object read as gone from here on, whatever finalizer reaches them later.
    if (h->life)
    {
        h->life->End();
        h->life->Release();
        h->life = nullptr;
    }
    void* raw = h->raw;
    void* hold = h->hold;
    h->raw = nullptr;
    h->hold = nullptr;
    const Hold how = h->how;
    h->how = Hold::None;
    if (how == Hold::Counted)
    {
        // Counted holders let their reference go; the count decides whether the object goes.
        h->cls->DropHold(hold);
    }
    else if (h->owned && raw)
        h->cls->m_Destroy(raw);
    if (how == Hold::Checked) static_cast<ko::misc::CLifeLink*>(hold)->Release();
}

// ---- arguments and the in-flight note ----

namespace
{
void ReportGoneArgument(CHost* host, lua_State* L, bool asNone)
{
    const CHost::CallSite& site = host->Site();
    host->ReportOnce(
        L, *site.name ? std::string(site.scope) + (*site.scope ? "." : "") + site.name : RunningMember(L),
        asNone ? "an object given is gone (the engine destroyed it, or what it was part of was "
                 "collected); none is used"
               : "an object given is gone (the engine destroyed it, or what it was part of was "
                 "collected); nothing is done");
    if (!asNone) throw CallAborted{};
}
} // namespace

void* ObjectArgument(CHost* host, lua_State* L, const ObjectHolder& h, TypeKey key, bool asNone)
{
    void* object = h.Object();
    if (!object)
    {
        if (h.Gone()) ReportGoneArgument(host, L, asNone);
        return nullptr;
    }
    void* cast = h.cls->UpCastTo(host, key, object);
    if (h.how == Hold::Checked && cast) CHost::NoteInFlight(cast, h.Link());
    return cast;
}

} // namespace i

// ---- the host's in-flight registry and the holders made while a state closes ----

void CHost::NoteInFlight(const void* object, ko::misc::CLifeLink* link)
{
    link->AddRef();
    s_InFlight.push_back({object, link});
}

void CHost::ForgetLateHolder(i::ObjectHolder* h)
{
    auto it = std::find(m_LateHolders.begin(), m_LateHolders.end(), h);
    if (it != m_LateHolders.end()) m_LateHolders.erase(it);
}

int CHost::FinalizeLateHolders(lua_State* L)
{
    CHost* host = FromState(L);
    if (!host || !host->InLuaClose()) return 0;
    // Finalizing one may run native code that makes more (a destructor calling a script).
    while (!host->m_LateHolders.empty())
    {
        i::ObjectHolder* h = host->m_LateHolders.back();
        host->m_LateHolders.pop_back();
        i::GenericClass::FinalizeHolder(h);
    }
    host->m_Life = Life::Sealed;
    return 0;
}

// ---- holders Lua freed without finalizing them ----

namespace
{
// Lua 5.1's header before the bytes of a userdata (lobject.h's Udata): a holder's block is this header and
// the holder, and that size is what Lua tells its allocator when it frees the block.
union LuaUdataHeader
{
    struct
    {
        void* next;
        unsigned char type;
        unsigned char marked;
        void* metatable;
        void* environment;
        std::size_t length;
    } fields;
    double alignDouble;
    void* alignPointer;
    long alignLong;
};
} // namespace

const std::size_t CHost::HolderBlockSize = sizeof(LuaUdataHeader) + sizeof(i::ObjectHolder);

void CHost::TrackHolder(i::ObjectHolder* h)
{
    h->slot = static_cast<uint32_t>(m_Holders.size());
    m_Holders.push_back(h);
}

void CHost::HolderBlockFreed(void* ud, void* block, std::size_t size)
{
    // Any block of the size comes here: only one at a slot of the list is a holder (the slot is read
    // within the block, which is still Lua's).
    auto* host = static_cast<CHost*>(ud);
    auto* h = reinterpret_cast<i::ObjectHolder*>(static_cast<char*>(block) + size - sizeof(i::ObjectHolder));
    if (!host || h->slot >= host->m_Holders.size() || host->m_Holders[h->slot] != h) return;
    i::ObjectHolder* last = host->m_Holders.back();
    host->m_Holders[h->slot] = last;
    last->slot = h->slot;
    host->m_Holders.pop_back();
    // Inside the collector no native code may run: the holder is finalized at the next safe point.
    if (h->raw || h->hold || h->life) host->m_LostHolders.push_back(*h);
}

void CHost::FinalizeLostHoldersNow()
{
    // Finalizing one may free more (a destructor that lets a state go).
    while (!m_LostHolders.empty())
    {
        i::ObjectHolder h = m_LostHolders.back();
        m_LostHolders.pop_back();
        i::GenericClass::FinalizeHolder(&h);
    }
}

ko::misc::CLifeLink* CHost::FindInFlight(const void* object)
{
    for (auto it = s_InFlight.rbegin(); it != s_InFlight.rend(); ++it)
        if (it->object == object) return it->link;
    return nullptr;
}

i::GenericMethodPolicy* MakeKeepAlivePolicy(int index)
{
    return i::Make<i::KeepAlivePolicy>(index);
}

} // namespace mluabind

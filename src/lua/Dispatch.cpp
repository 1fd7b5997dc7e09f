// Bound classes and their holders: registration, metatables, ownership policies, declarations.
#include "lua/DebugLibrary.h"
#include "lua/DispatchShared.h"
#include "lua/host/RegistryKeys.h"

#include <algorithm>
#include <cstring>

namespace mluabind
{
namespace i
{

namespace
{
// The table getmetatable gives a script for a holder: the metatable's operators and look-ups, which
// take any value safely, without the finalizer and the holder's mark.
void SetPublicFace(lua_State* L, int metatable)
{
    lua_createtable(L, 0, 8);
    lua_pushnil(L);
    while (lua_next(L, metatable))
    {
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__gc") != 0)
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        }
        else
            lua_pop(L, 1);
    }
    lua_setfield(L, metatable, "__metatable");
}
} // namespace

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
    if (checked && !owned) return static_cast<ko::misc::CLifeLink*>(hold);
    if (!life) life = new ko::misc::CLifeLink();
    return life;
}

const char* const OperatorNames[OperatorCount] = {"__add", "__sub",      "__mul",    "__div",
                                                  "__mod", "__unm",      "__eq",     "__lt",
                                                  "__le",  "__tostring", "__concat", "__call"};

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

// ---- policies ----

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
            if (h->raw && !h->counted && !h->checked && h->cls->IsCounted())
                if (void* hold = h->cls->HoldOf(h->raw, true))
                {
                    h->hold = hold;
                    h->counted = 1;
                }
        }
    return results;
}

GenericMethod::~GenericMethod()
{
    DestroyDeclaration(Policy);
}
GenericFunction::~GenericFunction()
{
    DestroyDeclaration(Policy);
}

// ---- adapters ----

GenericClass* ClassUpCastConvertAdapter::PeekTargetGenericClass(CHost* host)
{
    if (!m_Target) m_Target = host->FindClassByType(m_Base);
    return m_Target;
}

GenericClass* ClassUpCastConvertAdapter::GetTargetGenericClass(CHost* host)
{
    if (!m_Target)
    {
        m_Target = host->FindClassByType(m_Base);
        if (!m_Target)
            host->ReportError("ClassUpCastConvertAdapter::GetTargetGenericClass: panic - can't find generic "
                              "class for %s!\n",
                              Demangle(m_BaseName).c_str());
    }
    return m_Target;
}

// ---- classes ----

GenericClass::GenericClass(const char* name, TypeKey key, const char* rttiName, Destroyer destroy)
    : DeclaratedClass(name), m_Key(key), m_Destroy(destroy)
{
    m_RttiName = Demangle(rttiName);
    if (!name)
    {
        ShortName = m_RttiName;
        FullName = m_RttiName;
    }
}

GenericClass::~GenericClass()
{
    for (auto& m : m_Methods) DestroyDeclaration(m.second);
    for (auto& m : m_Operators) DestroyDeclaration(m.second);
    for (CustomClass::Constructor* c : m_Constructors)
    {
        DestroyDeclaration(c->policy);
        DestroyDeclaration(c);
    }
    for (auto& p : m_Properties) DestroyDeclaration(p.second);
    for (auto& c : m_Constants) DestroyDeclaration(c.second);
    for (auto& b : m_Bases) DestroyDeclaration(b.second);
}

bool GenericClass::AddMethod(const char* name, GenericMethod* method)
{
    if (!m_Methods.empty() && std::strcmp(m_Methods.back().first, method->Name.c_str()) > 0)
        m_Unsorted = true;
    m_Methods.emplace_back(method->Name.c_str(), method);
    if (m_Initialized) SortDeclarations();
    return true;
}

void GenericClass::SortDeclarations()
{
    if (!m_Unsorted) return;
    m_Unsorted = false;
    // Stable: the overloads of one name stay in declaration order.
    std::stable_sort(m_Methods.begin(), m_Methods.end(),
                     [](const MethodEntry& a, const MethodEntry& b)
                     { return std::strcmp(a.first, b.first) < 0; });
    std::stable_sort(m_Operators.begin(), m_Operators.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool GenericClass::AddConstructor(CustomClass::Constructor* constructor)
{
    m_Constructors.push_back(constructor);
    if (constructor->argCount == 1 && !constructor->copy) ++m_ImplicitConstructors;
    return true;
}

bool GenericClass::AddProperty(const char* name, GenericMember* member)
{
    m_Properties.emplace_back(name, member);
    return true;
}

bool GenericClass::AddConstant(const char* name, GenericConstant* constant)
{
    m_Constants.emplace_back(name, constant);
    return true;
}

bool GenericClass::AddOperator(int id, GenericMethod* method)
{
    if (!m_Operators.empty() && m_Operators.back().first > id) m_Unsorted = true;
    m_Operators.emplace_back(id, method);
    if (m_Initialized) SortDeclarations();
    return true;
}

bool GenericClass::AddBase(ClassConvertAdapter* adapter)
{
    if (!m_Bases.emplace(adapter->BaseType(), adapter).second) DestroyDeclaration(adapter);
    return true;
}

void GenericClass::Initialize(CHost* host)
{
    SortDeclarations();
    m_Initialized = true;
    m_BasePaths.clear();
    for (auto& link : m_Bases) m_BasePaths[link.first] = {this};
    for (auto& link : m_Bases)
    {
        GenericClass* base = link.second->GetTargetGenericClass(host);
        if (!base) continue;
        for (auto& entry : base->m_BasePaths)
        {
            auto it = m_BasePaths.find(entry.first);
            const std::size_t current = it == m_BasePaths.end() ? 10000 : it->second.size();
            if (entry.second.size() + 1 < current)
            {
                std::vector<GenericClass*> chain = entry.second;
                chain.push_back(this);
                m_BasePaths[entry.first] = std::move(chain);
            }
        }
    }
    // A class derived natively from a counted or engine-owned class is held as its base is.
    m_KindLink = nullptr;
    m_KindBase = nullptr;
    if (!m_Hold && !m_Link)
        for (auto& link : m_Bases)
        {
            GenericClass* base =
                link.second->FixedPerObject() ? link.second->PeekTargetGenericClass(host) : nullptr;
            if (base && (base->IsCounted() || base->IsEngineOwned()))
            {
                m_KindLink = link.second;
                m_KindBase = base;
                break;
            }
        }
}

void GenericClass::PushMetatable(lua_State* L)
{
    // Made once per class and state; every later holder takes it from the registry.
    if (m_MetatableRef != LUA_NOREF)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_MetatableRef);
        return;
    }
    lua_pushlightuserdata(L, registry::Key(registry::Metatables));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, registry::Key(registry::Metatables));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushstring(L, FullName.c_str());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        PushBindingClosure(L, &Guarded<&GenericClass::Deleter>, 0);
        lua_setfield(L, -2, "__gc");
        // A class placed outside a registration bracket gets its look-up table with its first object.
        if (!m_LookupBuilt)
            if (CHost* host = CHost::FromState(L)) BuildLookup(host, L);
        // __index knows its metatable, to tell its own holders at one comparison. A class with no
        // methods has no method values to look for first.
        const bool methods = !m_LookupBuilt || std::any_of(m_Lookups.begin(), m_Lookups.end(),
                                                           [](const std::unique_ptr<MemberLookup>& e)
                                                           { return e->kind == MemberLookup::Method; });
        lua_pushvalue(L, -1);
        if (methods)
        {
            lua_pushlightuserdata(L, this);
            PushBindingClosure(L, &GenericClass::IndexFast, 2);
        }
        else
            PushBindingClosure(L, &Guarded<&GenericClass::IndexMember>, 1);
        lua_setfield(L, -2, "__index");
        PushBindingClosure(L, &Guarded<&GenericClass::MetaOperatorNewIndex>, 0);
        lua_setfield(L, -2, "__newindex");
        for (auto& op : m_Operators)
        {
            lua_pushnumber(L, op.first);
            PushBindingClosure(L, &Guarded<&GenericClass::LuaOperatorCallProxieFunction>, 1);
            lua_setfield(L, -2, OperatorNames[op.first]);
        }
        lua_pushlightuserdata(L, registry::Key(registry::HolderTag));
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        SetPublicFace(L, lua_gettop(L));
        lua_pushstring(L, FullName.c_str());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    lua_pushvalue(L, -1);
    m_MetatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

ObjectHolder* GenericClass::NewObjectHolder(lua_State* L)
{
    auto* h = static_cast<ObjectHolder*>(lua_newuserdata(L, sizeof(ObjectHolder)));
    *h = ObjectHolder{nullptr, this, nullptr, nullptr, 1, 0, 0, 0, 0};
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    PushMetatable(L);
    lua_setmetatable(L, -2);
    // A holder made while the state closes is never finalized by Lua: the host does it.
    if (CHost* host = CHost::FromState(L); host && host->Closing()) host->NoteLateHolder(h);
    return h;
}

ObjectHolder* GenericClass::PushHolder(lua_State* L, void* object, bool owned, bool isConst, void* hold,
                                       ko::misc::CLifeLink* link)
{
    // What keeps the object was taken before this allocation, which may run a collection step whose
    // finalizers free it; a Lua error ending the step (a finalizer that raises) gives it back here.
    ObjectHolder* h;
    try
    {
        h = NewObjectHolder(L);
    }
    catch (...)
    {
        ObjectHolder lost{object,          this, hold ? hold : link, nullptr, owned, 0, hold != nullptr,
                          link != nullptr, 0};
        FinalizeHolder(&lost);
        throw;
    }
    h->raw = object;
    h->owned = owned;
    h->isConst = isConst;
    if (hold || link)
    {
        h->hold = hold ? hold : link;
        h->counted = hold != nullptr;
        h->checked = link != nullptr;
    }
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

ObjectHolder* GenericClass::PushSharing(lua_State* L, void* object, const ObjectHolder& source,
                                        bool unchecked)
{
    if (!source.checked && !unchecked) return PushObject(L, object, false, source.isConst != 0);
    auto* link = source.checked ? static_cast<ko::misc::CLifeLink*>(source.hold) : nullptr;
    if (link) link->AddRef();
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
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_ViewsRef);
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TUSERDATA)
        {
            // A policy may have adopted it since: then it no longer stands for a plain counted view and a
            // new one is made in its place.
            auto* h = static_cast<ObjectHolder*>(lua_touserdata(L, -1));
            if (h->raw == object && h->cls == this && h->counted && !h->owned && (h->isConst != 0) == isConst)
            {
                lua_remove(L, -2);
                return h;
            }
        }
        lua_pop(L, 2);
    }
    ObjectHolder* h = PushObject(L, object, false, isConst);
    if (!h || !h->counted || h->owned) return h;
    // The holder keeps the object from here on, so the table may be made now.
    if (m_ViewsRef == LUA_NOREF)
    {
        PushWeakTable(L, "v");
        m_ViewsRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ViewsRef);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return h;
}

void GenericClass::ExportConstants(CHost* host, lua_State* L, int table)
{
    for (auto& c : m_Constants)
    {
        lua_pushstring(L, c.first.c_str());
        c.second->Push(host, L);
        lua_rawset(L, table);
    }
    for (auto& link : m_Bases)
        if (link.second->ExportsConstants())
            if (GenericClass* base = link.second->GetTargetGenericClass(host))
                base->ExportConstants(host, L, table);
}

} // namespace i

// ---- declarations ----

i::GenericMethodPolicy* MakeAdoptPolicy(int index)
{
    return i::Make<i::AdoptPolicy>(index);
}

NamespaceDeclaration& DeclareNamespace(const char* name)
{
    return *i::Make<NamespaceDeclaration>(name);
}

namespace
{
template <typename T> void Prefix(const std::string& ns, T& item)
{
    if (!ns.empty()) item.FullName = ns + "." + item.FullName;
}
} // namespace

NamespaceDeclaration& NamespaceDeclaration::AddClass(i::GenericClass& cls)
{
    Prefix(m_Name, cls);
    m_Classes.push_back(&cls);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::AddFunction(i::GenericFunction& function)
{
    Prefix(m_Name, function);
    m_Functions.push_back(&function);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::AddConstant(i::GenericConstant& constant)
{
    Prefix(m_Name, constant);
    m_Constants.push_back(&constant);
    return *this;
}

NamespaceDeclaration& NamespaceDeclaration::AddNamespace(NamespaceDeclaration& child)
{
    for (i::GenericClass* c : child.m_Classes) AddClass(*c);
    for (i::GenericFunction* f : child.m_Functions) AddFunction(*f);
    for (i::GenericConstant* c : child.m_Constants) AddConstant(*c);
    child.~NamespaceDeclaration();
    return *this;
}

} // namespace mluabind

// A bound object's members: the per-class look-up, the kept method values and the index, call and
// operator entry points.
#include "lua/binding/DispatchShared.h"
#include "lua/binding/RegistryKeys.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mluabind
{
namespace i
{

void PushWeakTable(lua_State* L, const char* mode)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

void PushTableAt(lua_State* L, int index, const void* key, const char* weakMode)
{
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, index);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    if (weakMode)
        PushWeakTable(L, weakMode);
    else
        lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, index);
}

bool GenericClass::FindMethod(CHost* host, const char* name, const GenericClass*& where,
                              const char*& declared) const
{
    auto it =
        std::lower_bound(m_Methods.begin(), m_Methods.end(), name,
                         [](const MethodEntry& e, const char* n) { return std::strcmp(e.first, n) < 0; });
    if (it != m_Methods.end() && std::strcmp(it->first, name) == 0)
    {
        where = this;
        declared = it->first;
        return true;
    }
    for (auto& link : m_Bases)
        if (GenericClass* base = link.second->GetTargetGenericClass(host))
            if (base->FindMethod(host, name, where, declared)) return true;
    return false;
}

int GenericClass::IndexProperty(CHost* host, lua_State* L, const char* name, const CallSelf& self) const
{
    for (auto& p : m_Properties)
        if (p.first == name)
        {
            if (!self.object)
            {
                ReportNoObject(host, L, self.holder, NoObject::Read, FullName.c_str(), name);
                return 0;
            }
            return p.second->Get(host, L, self);
        }
    for (auto& c : m_Constants)
        if (c.first == name)
        {
            c.second->Push(host, L);
            return 1;
        }
    for (auto& link : m_Bases)
        if (GenericClass* base = link.second->GetTargetGenericClass(host))
        {
            const CallSelf up{self.holder, link.second->UpCast(self.object), self.isConst};
            const int n = base->IndexProperty(host, L, name, up);
            if (n >= 0) return n;
        }
    return -1;
}

bool GenericClass::NewIndexProperty(CHost* host, lua_State* L, const char* name, const CallSelf& self) const
{
    for (auto& p : m_Properties)
        if (p.first == name)
        {
            if (!self.object)
                ReportNoObject(host, L, self.holder, NoObject::Assign, FullName.c_str(), name);
            else
                p.second->Set(host, L, self, 3);
            return true;
        }
    for (auto& link : m_Bases)
        if (GenericClass* base = link.second->GetTargetGenericClass(host))
        {
            const CallSelf up{self.holder, link.second->UpCast(self.object), self.isConst};
            if (base->NewIndexProperty(host, L, name, up)) return true;
        }
    return false;
}

// ---- the flattened look-up ----

void GenericClass::PushLookupTable(lua_State* L)
{
    if (m_LookupRef == LUA_NOREF)
    {
        lua_newtable(L);
        m_LookupRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_LookupRef);
}

// Whether every class above this one is registered, asked without reporting the missing ones.
bool GenericClass::Reaches(CHost* host) const
{
    for (auto& link : m_Bases)
    {
        GenericClass* base = link.second->PeekTargetGenericClass(host);
        if (!base || !base->Reaches(host)) return false;
    }
    return true;
}

// The casts UpCastTo applies, in order; false where it would give no object.
bool GenericClass::BuildUpCast(TypeKey key, std::vector<const ClassConvertAdapter*>& out) const
{
    if (key == m_Key) return true;
    auto path = m_BasePaths.find(key);
    if (path == m_BasePaths.end()) return false;
    const std::vector<GenericClass*>& chain = path->second;
    if (chain.size() == 1)
    {
        auto link = m_Bases.find(key);
        if (link == m_Bases.end()) return false;
        out.push_back(link->second);
        return true;
    }
    GenericClass* above = chain[chain.size() - 2];
    auto link = m_Bases.find(above->m_Key);
    if (link == m_Bases.end()) return false;
    out.push_back(link->second);
    return above->BuildUpCast(key, out);
}

// The property or constant IndexProperty would answer with, and the casts on the way to it.
bool GenericClass::FindPropertyPath(CHost* host, const char* name, MemberLookup& entry) const
{
    for (auto& p : m_Properties)
        if (p.first == name)
        {
            entry.kind = MemberLookup::Property;
            entry.where = this;
            entry.member = p.second;
            return true;
        }
    for (auto& c : m_Constants)
        if (c.first == name)
        {
            entry.kind = MemberLookup::Constant;
            entry.where = this;
            entry.constant = c.second;
            return true;
        }
    for (auto& link : m_Bases)
        if (GenericClass* base = link.second->GetTargetGenericClass(host))
        {
            entry.casts.push_back(link.second);
            if (base->FindPropertyPath(host, name, entry)) return true;
            entry.casts.pop_back();
        }
    return false;
}

void GenericClass::CollectNames(CHost* host, std::vector<const char*>& names) const
{
    for (auto& m : m_Methods) names.push_back(m.first);
    for (auto& p : m_Properties) names.push_back(p.first.c_str());
    for (auto& c : m_Constants) names.push_back(c.first.c_str());
    for (auto& link : m_Bases)
        if (GenericClass* base = link.second->GetTargetGenericClass(host)) base->CollectNames(host, names);
}

bool GenericClass::BuildLookup(CHost* host, lua_State* L)
{
    if (!Reaches(host)) return false;
    PushLookupTable(L);
    const int table = lua_gettop(L);
    // A class placed again is looked up afresh.
    lua_pushnil(L);
    while (lua_next(L, table))
    {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, table);
    }
    m_Lookups.clear();
    m_ByAddress.clear();
    std::vector<const char*> names;
    CollectNames(host, names);
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const char* a, const char* b) { return std::strcmp(a, b) == 0; }),
                names.end());
    for (const char* name : names)
    {
        auto entry = std::make_unique<MemberLookup>();
        const GenericClass* where = nullptr;
        const char* declared = nullptr;
        if (FindMethod(host, name, where, declared))
        {
            auto range = std::equal_range(
                where->m_Methods.begin(), where->m_Methods.end(), MethodEntry{declared, nullptr},
                [](const MethodEntry& a, const MethodEntry& b) { return std::strcmp(a.first, b.first) < 0; });
            entry->kind = MemberLookup::Method;
            entry->where = where;
            entry->name = declared;
            entry->first = std::size_t(range.first - where->m_Methods.begin());
            entry->count = std::size_t(range.second - range.first);
            entry->reachable = BuildUpCast(where->m_Key, entry->casts);
            entry->fixedCast = entry->reachable &&
                               std::all_of(entry->casts.begin(), entry->casts.end(),
                                           [](const ClassConvertAdapter* a) { return a->FixedPerObject(); });
        }
        else if (!FindPropertyPath(host, name, *entry))
            continue;
        entry->key = name;
        lua_pushstring(L, name);
        lua_pushlightuserdata(L, entry.get());
        lua_rawset(L, table);
        m_Lookups.push_back(std::move(entry));
    }
    // An open-addressing table at most half full, keyed by the address of each interned name.
    std::size_t size = 8;
    unsigned bits = 3;
    while (size < m_Lookups.size() * 2)
    {
        size *= 2;
        ++bits;
    }
    m_AddressShift = 64 - bits;
    m_ByAddress.assign(size, {nullptr, nullptr});
    for (auto& entry : m_Lookups)
    {
        lua_pushstring(L, entry->key.c_str());
        const char* key = lua_tostring(L, -1);
        lua_pop(L, 1);
        std::size_t k = HashAddress(key);
        while (m_ByAddress[k].first) k = (k + 1) & (size - 1);
        m_ByAddress[k] = {key, entry.get()};
    }
    lua_pop(L, 1);
    m_LooksUpData =
        std::any_of(m_Lookups.begin(), m_Lookups.end(),
                    [](const std::unique_ptr<MemberLookup>& e) { return e->kind != MemberLookup::Method; });
    m_LookupBuilt = true;
    return true;
}

int GenericClass::ReadMember(lua_State* L, ObjectHolder* h, const MemberLookup& entry) const
{
    if (entry.kind == MemberLookup::Method)
    {
        // One value per (object, method), made at the first read and kept under the method's name (a
        // holder's class, and so the entry a name finds, never changes): in the holder's own
        // environment, where IndexFast finds it with one raw get, or, once the holder has a metatable
        // of its own, in the table that is its __index. A read allocates nothing after the first.
        // The stack holds the holder at 1 and the name at 2 throughout; below, what is above them.
        bool fresh = false, kept = false;
        if (h->ownMeta && lua_getmetatable(L, 1))
        {
            lua_pushliteral(L, "__index"); // metatable, "__index"
            lua_rawget(L, -2);             // metatable, __index
            lua_remove(L, -2);             // __index
            kept = lua_istable(L, -1);
            if (!kept) lua_pop(L, 1); // (nothing)
        }
        if (!kept)
        {
            lua_getfenv(L, 1); // env
            if (!HasOwnEnvironment(L, -1))
            {
                lua_pop(L, 1);            // (nothing)
                lua_createtable(L, 0, 1); // table
                lua_pushvalue(L, -1);     // table, table
                lua_setfenv(L, 1);        // table (now the holder's environment)
                fresh = true;
            }
        }
        // From here "table" is where the method values are kept: the __index or the environment.
        if (!fresh)
        {
            // Kept already, for a holder whose __index was made for a class without methods (a class
            // registered again under its name) and so does not look here first.
            lua_pushvalue(L, 2); // table, name
            lua_rawget(L, -2);   // table, value
            if (lua_tocfunction(L, -1) == &Guarded<&GenericClass::MethodValueCall>) return 1;
            lua_pop(L, 1); // table
        }
        lua_pushvalue(L, 2); // table, name
        // What a call needs, in one block (one upvalue read), and the holder itself, so the object lives
        // as long as the method value.
        auto* binding = static_cast<MethodBinding*>(lua_newuserdata(L, sizeof(MethodBinding)));
        // table, name, binding
        GenericMethod* only = entry.count == 1 ? entry.where->m_Methods[entry.first].second : nullptr;
        *binding = MethodBinding{h, &entry, CHost::FromState(L), only, nullptr, nullptr};
        lua_pushvalue(L, 1);                                              // table, name, binding, holder
        lua_pushcclosure(L, &Guarded<&GenericClass::MethodValueCall>, 2); // table, name, closure
        lua_pushvalue(L, -1);                                             // table, name, closure, closure
        lua_insert(L, -4);                                                // closure, table, name, closure
        lua_rawset(L, -3);                                                // closure, table
        lua_pop(L, 1);                                                    // closure
        return 1;
    }
    // Only objects need the host (to find their class); numbers and texts are pushed without it.
    const bool object = entry.kind == MemberLookup::Constant || entry.member->MayPushObject;
    CHost* host = object ? CHost::FromState(L) : nullptr;
    int n;
    if (entry.kind == MemberLookup::Constant)
    {
        entry.constant->Push(host, L);
        n = 1;
    }
    else
    {
        const CallSelf self{h, entry.Cast(h->Object()), h->isConst != 0};
        if (!self.object)
        {
            ReportNoObject(CHost::FromState(L), L, h, NoObject::Read, entry.where->FullName.c_str(),
                           lua_tostring(L, 2));
            return 0;
        }
        n = entry.member->Get(host, L, self);
    }
    if (n == 1 && object) KeepParentAlive(L, h, 1);
    return n;
}

int GenericClass::IndexFast(lua_State* L)
{
    // A method value made before. Only holders' own environments keep our method values, only under
    // their names; the registry, where a holder without one points, has none. Nothing here can throw,
    // so the guard is kept for the rest. A name the metatable's class reads as a property or constant
    // is never kept per object: it goes straight to its read.
    if (lua_type(L, 1) == LUA_TUSERDATA)
    {
        if (lua_type(L, 2) == LUA_TSTRING)
        {
            const auto* made = static_cast<const GenericClass*>(lua_touserdata(L, lua_upvalueindex(2)));
            const MemberLookup* entry =
                made->m_LooksUpData ? made->FindByAddress(lua_tostring(L, 2)) : nullptr;
            if (entry && entry->kind != MemberLookup::Method)
            {
                // A plain value read straight from a holder of this very class (its metatable is the
                // class's, upvalue 1): the common property, read here without a second look-up.
                if (entry->kind == MemberLookup::Property && entry->casts.empty() &&
                    !entry->member->MayPushObject && lua_objlen(L, 1) == sizeof(ObjectHolder) &&
                    lua_getmetatable(L, 1))
                {
                    const bool ours = lua_topointer(L, -1) == lua_topointer(L, lua_upvalueindex(1));
                    lua_pop(L, 1);
                    const auto* h = static_cast<const ObjectHolder*>(lua_touserdata(L, 1));
                    if (ours && h->cls == made)
                        if (void* object = h->Object())
                            return entry->member->Get(
                                nullptr, L, CallSelf{const_cast<ObjectHolder*>(h), object, h->isConst != 0});
                }
                return Guarded<&GenericClass::IndexMember>(L);
            }
        }
        lua_getfenv(L, 1);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_tocfunction(L, -1) == &Guarded<&GenericClass::MethodValueCall>)
        {
            // Read a second time: the holder is kept for a while. Its values move where Lua finds them
            // without calling anything.
            if (lua_objlen(L, 1) == sizeof(ObjectHolder) &&
                !static_cast<const ObjectHolder*>(lua_touserdata(L, 1))->ownMeta)
                Guarded<&GenericClass::OwnMetatable>(L);
            return 1;
        }
        lua_pop(L, 2);
    }
    return Guarded<&GenericClass::IndexMember>(L);
}

int GenericClass::OwnMetatable(lua_State* L)
{
    ObjectHolder* h = ToHolder(L, 1);
    if (!h || h->ownMeta) return 0;
    const int top = lua_gettop(L);
    // Above what the caller left (up to top), the stack holds:
    lua_getfenv(L, 1); // env
    const int env = top + 1;
    if (!HasOwnEnvironment(L, env))
    {
        lua_settop(L, top);
        return 0;
    }
    // The values table: the method values kept so far, and the holder, for the names it lacks.
    lua_createtable(L, 0, 4); // env, values
    const int values = top + 2;
    lua_pushnil(L); // env, values, nil
    while (lua_next(L, env))
    {
        // env, values, key, value
        if (lua_type(L, -2) == LUA_TSTRING &&
            lua_tocfunction(L, -1) == &Guarded<&GenericClass::MethodValueCall>)
        {
            lua_pushvalue(L, -2);  // env, values, key, value, key
            lua_insert(L, -2);     // env, values, key, key, value
            lua_rawset(L, values); // env, values, key
        }
        else
            lua_pop(L, 1); // env, values, key
    }
    // env, values
    lua_pushlightuserdata(L, registry::Key(registry::ValuesHolder)); // env, values, key
    lua_pushvalue(L, 1);                                             // env, values, key, holder
    lua_rawset(L, values);                                           // env, values
    lua_pushlightuserdata(L, registry::Key(registry::ValuesMeta));
    lua_rawget(L, LUA_REGISTRYINDEX); // env, values, valuesMeta
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);                                                 // env, values
        lua_createtable(L, 0, 1);                                      // env, values, valuesMeta
        lua_pushcclosure(L, &Guarded<&GenericClass::IndexKept>, 0);    // env, values, valuesMeta, IndexKept
        lua_setfield(L, -2, "__index");                                // env, values, valuesMeta
        lua_pushlightuserdata(L, registry::Key(registry::ValuesMeta)); // env, values, valuesMeta, key
        lua_pushvalue(L, -2);             // env, values, valuesMeta, key, valuesMeta
        lua_rawset(L, LUA_REGISTRYINDEX); // env, values, valuesMeta
    }
    lua_setmetatable(L, values); // env, values
    // The holder's own metatable: its class's entries (so operators, __gc and the holder's mark stay
    // the same values), with the values table as __index.
    if (!lua_getmetatable(L, 1))
    {
        lua_settop(L, top);
        return 0;
    }
    const int shared = top + 3; // env, values, shared
    lua_createtable(L, 0, 8);   // env, values, shared, own
    lua_pushnil(L);             // env, values, shared, own, nil
    while (lua_next(L, shared))
    {
        // env, values, shared, own, key, value
        lua_pushvalue(L, -2);      // env, values, shared, own, key, value, key
        lua_insert(L, -2);         // env, values, shared, own, key, key, value
        lua_rawset(L, shared + 1); // env, values, shared, own, key
    }
    lua_pushliteral(L, "__index"); // env, values, shared, own, "__index"
    lua_pushvalue(L, values);      // env, values, shared, own, "__index", values
    lua_rawset(L, -3);             // env, values, shared, own
    lua_setmetatable(L, 1);        // env, values, shared
    h->ownMeta = 1;
    lua_settop(L, top);
    return 0;
}

int GenericClass::IndexKept(lua_State* L)
{
    // A name the values table lacks: a property, a constant, a method not read yet on this holder.
    ObjectHolder* h = nullptr;
    if (lua_istable(L, 1))
    {
        lua_pushlightuserdata(L, registry::Key(registry::ValuesHolder));
        lua_rawget(L, 1);
        h = ToHolder(L, -1);
    }
    if (!h || !h->ownMeta) return 0;
    lua_replace(L, 1);
    if (lua_type(L, 2) == LUA_TSTRING)
        if (const MemberLookup* entry = h->cls->FindByAddress(lua_tostring(L, 2)))
            return h->cls->ReadMember(L, h, *entry);
    return MetaOperatorIndex(L);
}

int GenericClass::IndexMember(lua_State* L)
{
    // Upvalue 1: the metatable of this class's holders. A full userdata of a holder's size with it
    // is one of our holders; a script can give the metatable to a table, which has no block. The
    // holder's own class, which may differ from the class that made the metatable when a class is
    // registered again under the same name, answers the name.
    if (lua_getmetatable(L, 1))
    {
        // Tables compared by address: the same answer as a raw comparison, without its call.
        if (lua_topointer(L, -1) == lua_topointer(L, lua_upvalueindex(1)) && lua_type(L, 2) == LUA_TSTRING)
        {
            auto* h = static_cast<ObjectHolder*>(lua_touserdata(L, 1));
            if (h && lua_objlen(L, 1) == sizeof(ObjectHolder))
                if (const MemberLookup* entry = h->cls->FindByAddress(lua_tostring(L, 2)))
                {
                    // A plain value read straight from the holder's own object: the common property.
                    if (entry->kind == MemberLookup::Property && entry->casts.empty() &&
                        !entry->member->MayPushObject)
                        if (void* object = h->Object())
                            return entry->member->Get(nullptr, L, CallSelf{h, object, h->isConst != 0});
                    return h->cls->ReadMember(L, h, *entry);
                }
        }
        lua_pop(L, 1);
    }
    // Unknown names, other key types, foreign values and classes whose bases are missing.
    return MetaOperatorIndex(L);
}

// Inlined into its guard, the only caller: a kept method value's call is the binding's hottest path.
__attribute__((always_inline)) inline int GenericClass::MethodValueCall(lua_State* L)
{
    auto* binding = static_cast<MethodBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
    CHost* host = binding->host;
    ObjectHolder* h = binding->holder;
    const MemberLookup* entry = binding->entry;
    const GenericClass* cls = entry->where;
    // A method of a base class acts on the caller's own object, up-cast now; through native
    // inheritance the cast of the same object is the one made last time.
    void* object = h->Object();
    if (entry->fixedCast)
    {
        if (object != binding->castFrom)
        {
            binding->castFrom = object;
            binding->castTo = entry->Cast(object);
        }
        object = binding->castTo;
    }
    else
        object = entry->reachable ? entry->Cast(object) : nullptr;
    const CallSelf self{h, object, h->isConst != 0};
    if (!self.object)
    {
        // An empty smart pointer reaches its pointee's methods with no object behind them.
        ReportNoObject(host, L, h, NoObject::Call, cls->FullName.c_str(), entry->name);
        return 0;
    }
    auto first = cls->m_Methods.begin() + std::ptrdiff_t(entry->first);
    int n;
    GenericMethod* only = binding->only;
    if (only && only->GetMatchCost(host, L, self) < NoMatch)
    {
        CallGuard guard(host);
        n = only->Invoke(host, L, self);
    }
    else
        n = DispatchMethod(host, L, cls, first, first + std::ptrdiff_t(entry->count), self, entry->name);
    if (n == 1 && (only ? only->MayPushObject : lua_type(L, -1) == LUA_TUSERDATA))
        KeepParentAlive(L, h, lua_upvalueindex(2));
    return n;
}

std::string RunningMember(lua_State* L)
{
    std::string name = "a call";
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_checkstack(L, 3)) return name;
    const int top = lua_gettop(L);
    lua_getinfo(L, "f", &ar);
    const lua_CFunction f = lua_tocfunction(L, -1);
    if (f == &Guarded<&GenericClass::MethodValueCall> && lua_getupvalue(L, -1, 1))
    {
        const auto* binding = static_cast<const MethodBinding*>(lua_touserdata(L, -1));
        name = binding->entry->where->FullName + "." + binding->entry->name;
    }
    else if (f == &Guarded<&GenericClass::LuaMethodCallProxieFunction> && lua_getupvalue(L, -1, 2) &&
             lua_getupvalue(L, -2, 3))
        name = static_cast<const GenericClass*>(lua_touserdata(L, -2))->FullName + "." +
               static_cast<const char*>(lua_touserdata(L, -1));
    else if (f == &LuaGlobalFunctionDispatcher && lua_getupvalue(L, -1, 1) && lua_isstring(L, -1))
        name = lua_tostring(L, -1);
    else if (f == &GenericClass::ConstructorCallDispatcher && lua_getupvalue(L, -1, 1))
        name = static_cast<const GenericClass*>(lua_touserdata(L, -1))->FullName;
    else if (f == &Guarded<&GenericClass::LuaOperatorCallProxieFunction> && lua_getupvalue(L, -1, 1))
    {
        const int id = int(lua_tonumber(L, -1));
        name = id >= 0 && id < OperatorCount ? OperatorNames[id] : "an operator";
    }
    else if (f == &Guarded<&GenericClass::MetaOperatorNewIndex> && lua_type(L, 2) == LUA_TSTRING)
        if (const ObjectHolder* h = ToHolder(L, 1)) name = h->cls->FullName + "." + lua_tostring(L, 2);
    lua_settop(L, top);
    return name;
}

int GenericClass::MetaOperatorIndex(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    ObjectHolder* h = ToHolder(L, 1);
    if (!h) return 0;
    if (lua_type(L, 2) != LUA_TSTRING)
    {
        host->ReportErrorOn(L, "MetaOperatorIndex: panic - currently supports only string indexes.\n");
        return 0;
    }
    const char* key = lua_tostring(L, 2);
    const GenericClass* where = nullptr;
    const char* declared = nullptr;
    if (h->cls->FindMethod(host, key, where, declared))
    {
        // The closure holds the holder itself, so the object lives as long as the method value.
        lua_pushvalue(L, 1);
        lua_pushlightuserdata(L, const_cast<GenericClass*>(where));
        lua_pushlightuserdata(L, const_cast<char*>(declared));
        lua_pushcclosure(L, &Guarded<&GenericClass::LuaMethodCallProxieFunction>, 3);
        return 1;
    }
    const int n = h->cls->IndexProperty(host, L, key, CallSelf{h, h->Object(), h->isConst != 0});
    if (n == 1) KeepParentAlive(L, h, 1);
    if (n >= 0) return n;
    host->ReportErrorOn(L, "MetaOperatorIndex: error - unknown symbol %s.\n", key);
    return 0;
}

int GenericClass::MetaOperatorNewIndex(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    ObjectHolder* h = ToHolder(L, 1);
    if (!h) return 0;
    if (lua_type(L, 2) != LUA_TSTRING)
    {
        host->ReportErrorOn(L, "MetaOperatorNewIndex: panic - currently supports only string indexes.\n");
        return 0;
    }
    const char* key = lua_tostring(L, 2);
    if (h->isConst)
    {
        host->ReportErrorOn(
            L, "MetaOperatorNewIndex: can't assign a value to a member '%s' of a const object.\n", key);
        return 0;
    }
    lua_settop(L, 3);
    if (!h->cls->NewIndexProperty(host, L, key, CallSelf{h, h->Object(), false}))
        host->ReportErrorOn(L, "MetaOperatorIndex: error - unknown symbol %s.\n", key);
    return 0;
}

int GenericClass::LuaMethodCallProxieFunction(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    auto* h = static_cast<ObjectHolder*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* cls = static_cast<const GenericClass*>(lua_touserdata(L, lua_upvalueindex(2)));
    auto* name = static_cast<const char*>(lua_touserdata(L, lua_upvalueindex(3)));
    auto range = std::equal_range(cls->m_Methods.begin(), cls->m_Methods.end(), MethodEntry{name, nullptr},
                                  [](const MethodEntry& a, const MethodEntry& b)
                                  { return std::strcmp(a.first, b.first) < 0; });
    if (range.first == range.second)
    {
        host->ReportErrorOn(
            L, "GenericClass::LuaMethodCallProxieFunction: panic - can't find GenericMethod %s!\n", name);
        return 0;
    }
    // A method of a base class acts on the caller's own object, up-cast now.
    const CallSelf self{h, h->cls->UpCastTo(host, cls->m_Key, h->Object()), h->isConst != 0};
    if (!self.object)
    {
        // An empty smart pointer reaches its pointee's methods with no object behind them.
        ReportNoObject(host, L, h, NoObject::Call, cls->FullName.c_str(), name);
        return 0;
    }
    const int n = DispatchMethod(host, L, cls, range.first, range.second, self, name);
    if (n == 1) KeepParentAlive(L, h, lua_upvalueindex(1));
    return n;
}

int GenericClass::LuaOperatorCallProxieFunction(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    const int id = static_cast<int>(lua_tonumber(L, lua_upvalueindex(1)));
    auto has = [id](const GenericClass* c)
    {
        return std::binary_search(c->m_Operators.begin(), c->m_Operators.end(),
                                  std::make_pair(id, (GenericMethod*)nullptr),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    ObjectHolder* h = nullptr;
    for (int k = 1; k <= 2 && k <= lua_gettop(L) && !h; ++k)
    {
        ObjectHolder* c = ToHolder(L, k);
        if (c && has(c->cls)) h = c;
    }
    const char* opName = id >= 0 && id < OperatorCount ? OperatorNames[id] : "?";
    if (!h)
    {
        host->ReportErrorOn(
            L,
            "GenericClass::LuaOperatorCallProxieFunction: panic - can't find a variable to call "
            "operator handler for '%s'",
            opName);
        return 0;
    }
    const GenericClass* cls = h->cls;
    void* object = h->Object();
    if (!object)
    {
        ReportNoObject(host, L, h, NoObject::Call, cls->FullName.c_str(), opName);
        return 0;
    }
    if (id == OpUnm) lua_pop(L, 1);
    auto range = std::equal_range(cls->m_Operators.begin(), cls->m_Operators.end(),
                                  std::make_pair(id, (GenericMethod*)nullptr),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    const int anchor = SetAnchorsAside(L, cls, lua_touserdata(L, 1) == h ? 1 : 2);
    int n = 0;
    try
    {
        n = DispatchMethod(host, L, cls, range.first, range.second, CallSelf{h, object, h->isConst != 0},
                           opName);
    }
    catch (...)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, anchor);
        throw;
    }
    TakeAnchorsAside(L, anchor, h, n);
    return n;
}

} // namespace i
} // namespace mluabind

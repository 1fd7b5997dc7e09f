// Bound classes: registration, bases, metatables and their public face, and the declarations.
#include "lua/binding/DispatchShared.h"
#include "lua/binding/RegistryKeys.h"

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
    lua_createtable(L, 0, 8); // face
    lua_pushnil(L);           // face, nil
    while (lua_next(L, metatable))
    {
        // face, key, value
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__gc") != 0)
        {
            lua_pushvalue(L, -2); // face, key, value, key
            lua_insert(L, -2);    // face, key, key, value
            lua_rawset(L, -4);    // face, key
        }
        else
            lua_pop(L, 1); // face, key
    }
    lua_setfield(L, metatable, "__metatable"); // (nothing)
}
} // namespace

const char* const OperatorNames[OperatorCount] = {"__add", "__sub",      "__mul",    "__div",
                                                  "__mod", "__unm",      "__eq",     "__lt",
                                                  "__le",  "__tostring", "__concat", "__call"};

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
    lua_rawget(L, LUA_REGISTRYINDEX); // cache (the metatables by class name)
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);   // (nothing)
        lua_newtable(L); // cache
        lua_pushlightuserdata(L, registry::Key(registry::Metatables));
        lua_pushvalue(L, -2);             // cache, key, cache
        lua_rawset(L, LUA_REGISTRYINDEX); // cache
    }
    lua_pushstring(L, FullName.c_str()); // cache, name
    lua_rawget(L, -2);                   // cache, metatable
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);   // cache
        lua_newtable(L); // cache, metatable (filled field by field below)
        lua_pushcclosure(L, &Guarded<&GenericClass::Deleter>, 0);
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
            lua_pushcclosure(L, &GenericClass::IndexFast, 2);
        }
        else
            lua_pushcclosure(L, &Guarded<&GenericClass::IndexMember>, 1);
        lua_setfield(L, -2, "__index");
        lua_pushcclosure(L, &Guarded<&GenericClass::MetaOperatorNewIndex>, 0);
        lua_setfield(L, -2, "__newindex");
        for (auto& op : m_Operators)
        {
            lua_pushnumber(L, op.first);
            lua_pushcclosure(L, &Guarded<&GenericClass::LuaOperatorCallProxieFunction>, 1);
            lua_setfield(L, -2, OperatorNames[op.first]);
        }
        lua_pushlightuserdata(L, registry::Key(registry::HolderTag)); // cache, metatable, tag
        lua_pushboolean(L, 1);                                        // cache, metatable, tag, true
        lua_rawset(L, -3);                                            // cache, metatable
        SetPublicFace(L, lua_gettop(L));
        lua_pushstring(L, FullName.c_str()); // cache, metatable, name
        lua_pushvalue(L, -2);                // cache, metatable, name, metatable
        lua_rawset(L, -4);                   // cache, metatable
    }
    lua_remove(L, -2);                               // metatable
    lua_pushvalue(L, -1);                            // metatable, metatable
    m_MetatableRef = luaL_ref(L, LUA_REGISTRYINDEX); // metatable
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

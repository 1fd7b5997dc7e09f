// Everything a script's use of a bound class or function goes through: field access, overload choice,
// calls, construction, operators, ownership policies and the cast built-ins.
#include "lua/Declare.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>

#include "core/app/ConversionRing.h"
#include "core/text/String.h"

namespace mluabind
{
namespace i
{

namespace
{
// Key of the marker every metatable of ours carries; nothing else can hold this light userdata.
const char g_HolderTag = 0;

constexpr int MaxMethodCandidates = 49;
constexpr int MaxFunctionCandidates = 19;

const char* const TagKey = "__MLUABIND_LUANAMESPACEDESCRIPTIONTAG";
const char* const StorageKey = "__MLUABIND_LUAOPERATORCLOSURESSTORAGE";

// Runs a native entry point; a C++ exception becomes a Lua error, a reported failure no results.
// The text is copied out of the handler, so the Lua error is raised after the exception is gone;
// a plain buffer keeps the path without exceptions free of any construction.
template <lua_CFunction Body> int Guarded(lua_State* L)
{
    char error[1024];
    try
    {
        return Body(L);
    }
    catch (const CallAborted&)
    {
        return 0;
    }
    catch (const std::exception& e)
    {
        std::snprintf(error, sizeof error, "%s", e.what());
    }
    lua_pushstring(L, error);
    return lua_error(L);
}

std::string Candidates(CHost* host, GenericMethod* const* list, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k)
    {
        list[k]->Describe(host, out);
        out += "\n";
    }
    return out;
}

// A holder's environment is the registry until it needs a table of its own: its anchors (the
// objects it keeps alive, at 1, 2, ...) and its method values (by name). Never the globals, where
// scripts set names: IndexFast looks a kept method value up without asking which table it has.
bool HasOwnEnvironment(lua_State* L, int envIndex)
{
    return lua_istable(L, envIndex) && !lua_rawequal(L, envIndex, LUA_REGISTRYINDEX) &&
           !lua_rawequal(L, envIndex, LUA_GLOBALSINDEX);
}

// Whether a holder keeps a Lua-owned object alive: it owns it, or it is a view anchored to its owner.
bool AnchorsAnObject(lua_State* L, ObjectHolder* h, int index)
{
    if (h->owned) return true;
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

// A view into a Lua-owned object (a member, a reference a method returned, a cast) keeps that object
// alive, also through a chain of views.
void KeepParentAlive(lua_State* L, ObjectHolder* parent, int parentIndex)
{
    ObjectHolder* result = ToHolder(L, -1);
    if (!result || result == parent) return;
    if (result->cls->KeepsParent && parent->cls->KeepsParent)
    {
        // An iterator made from another keeps alive what keeps its container alive.
        lua_getfenv(L, parentIndex);
        lua_insert(L, -2);
        CopyAnchors(L, -2);
        lua_remove(L, -2);
        return;
    }
    if (!result->cls->KeepsParent && (result->owned || !AnchorsAnObject(L, parent, parentIndex))) return;
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, parentIndex);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
}

// A free function's view may point into any of its arguments: it keeps the Lua-owned ones alive.
void KeepArgumentsAlive(lua_State* L, int args)
{
    ObjectHolder* result = ToHolder(L, -1);
    if (!result || (result->owned && !result->cls->KeepsParent)) return;
    int kept = 0;
    for (int k = 1; k <= args; ++k)
    {
        ObjectHolder* h = ToHolder(L, k);
        if (!h || h == result || !AnchorsAnObject(L, h, k)) continue;
        if (kept == 0) lua_createtable(L, 1, 0);
        lua_pushvalue(L, k);
        lua_rawseti(L, -2, ++kept);
    }
    if (kept > 0) lua_setfenv(L, -2);
}

const char* Cause(int best)
{
    return best >= NoMatch ? "no one can be used" : "ambiguity";
}

// Overload choice: the overloads of the lowest cost, the first max of them kept for the report. A
// call goes ahead only when exactly one overload has the lowest cost and it matches.
template <typename T, int Max> struct Choice
{
    T* candidates[Max];
    int count = 0;
    int best = NoMatch;

    void Offer(T* overload, int cost)
    {
        if (cost < best)
        {
            best = cost;
            candidates[0] = overload;
            count = 1;
        }
        else if (cost == best && count < Max)
            candidates[count++] = overload;
    }
    T* Winner() const { return best < NoMatch && count == 1 ? candidates[0] : nullptr; }
};

template <typename It>
int DispatchMethod(CHost* host, lua_State* L, const GenericClass* cls, It begin, It end, const CallSelf& self,
                   const char* name)
{
    Choice<GenericMethod, MaxMethodCandidates> choice;
    for (It it = begin; it != end; ++it) choice.Offer(it->second, it->second->GetMatchCost(host, L, self));
    if (GenericMethod* method = choice.Winner())
    {
        CallGuard guard(host);
        return method->Invoke(host, L, self);
    }
    std::string args;
    DescribeArguments(L, 1, lua_gettop(L), args);
    host->ReportErrorOn(L,
                        "Can't match method to call '%s.%s%s', candidates are:\n%sParameters are:\n%sCaused "
                        "by: %s.\n",
                        cls->FullName.c_str(), name, self.isConst ? " const" : "",
                        Candidates(host, choice.candidates, choice.count).c_str(), args.c_str(),
                        Cause(choice.best));
    return 0;
}

const char* TargetName(lua_State* L, int index, std::string& storage)
{
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    if (lua_type(L, index) == LUA_TTABLE)
    {
        lua_getfield(L, index, TagKey);
        if (lua_type(L, -1) == LUA_TSTRING) storage = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (!storage.empty()) return storage.c_str();
    }
    return nullptr;
}

int LuaCast(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    ObjectHolder* h = lua_gettop(L) >= 2 ? ToHolder(L, 1) : nullptr;
    if (!h)
    {
        host->ReportErrorOn(L, "LuaCast: missings parameters");
        return 0;
    }
    std::string storage;
    const char* name = TargetName(L, 2, storage);
    if (!name)
    {
        host->ReportErrorOn(L, "LuaCast: can't retreive target type name");
        return 0;
    }
    GenericClass* target = host->FindClassByName(name);
    if (!target)
    {
        host->ReportErrorOn(L, "LuaCast: can't target generic class for %s", name);
        return 0;
    }
    void* converted = h->cls->ConvertTo(host, target->Key(), h->object);
    if (!converted)
        lua_pushnil(L);
    else
    {
        target->PushObject(L, converted, false, h->isConst != 0);
        KeepParentAlive(L, h, 1);
    }
    return 1;
}

int LuaCastUnsafe(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    // A foreign full userdata has no object to reinterpret; it counts as a missing parameter.
    ObjectHolder* h = lua_gettop(L) >= 2 ? ToHolder(L, 1) : nullptr;
    const bool light = lua_gettop(L) >= 2 && lua_type(L, 1) == LUA_TLIGHTUSERDATA;
    if (!h && !light)
    {
        host->ReportErrorOn(L, "LuaCastUnsafe: missings parameters");
        return 0;
    }
    std::string storage;
    const char* name = TargetName(L, 2, storage);
    if (!name)
    {
        host->ReportErrorOn(L, "LuaCastUnsafe: can't retreive target type name");
        return 0;
    }
    GenericClass* target = host->FindClassByName(name);
    if (!target)
        lua_pushnil(L);
    else if (light)
        target->PushObject(L, lua_touserdata(L, 1), false, false);
    else
    {
        target->PushObject(L, h->object, false, h->isConst != 0);
        KeepParentAlive(L, h, 1);
    }
    return 1;
}

int LuaConst(lua_State* L)
{
    if (lua_gettop(L) == 0)
    {
        lua_pushnil(L);
        return 1;
    }
    if (ObjectHolder* h = ToHolder(L, 1)) h->isConst = lua_gettop(L) >= 2 ? lua_toboolean(L, 2) != 0 : 1;
    lua_pushvalue(L, 1);
    return 1;
}

int TypeOf(lua_State* L, bool extended, bool rtti)
{
    const int top = lua_gettop(L);
    if (top == 0)
    {
        lua_pushstring(L, "nil");
        return 1;
    }
    const int t = lua_type(L, top);
    if (t == LUA_TLIGHTUSERDATA)
        lua_pushstring(L, "raw pointer");
    else if (t == LUA_TUSERDATA)
    {
        ObjectHolder* h = ToHolder(L, top);
        if (!h)
            lua_pushstring(L, "userdata");
        else if (rtti)
            lua_pushstring(L, h->cls->RttiName().c_str());
        else
        {
            std::string text = h->cls->FullName;
            if (extended && h->isConst) text += " const";
            if (extended && h->owned) text += " owned";
            lua_pushlstring(L, text.data(), text.size());
        }
    }
    else
        lua_pushstring(L, lua_typename(L, t));
    return 1;
}
int GetType(lua_State* L)
{
    return TypeOf(L, false, false);
}
int GetTypeEx(lua_State* L)
{
    return TypeOf(L, true, false);
}
int GetRttiType(lua_State* L)
{
    return TypeOf(L, false, true);
}

} // namespace

const char* const OperatorNames[OperatorCount] = {"__add", "__sub",      "__mul",    "__div",
                                                  "__mod", "__unm",      "__eq",     "__lt",
                                                  "__le",  "__tostring", "__concat", "__call"};

ObjectHolder* ToHolder(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ObjectHolder)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&g_HolderTag));
    lua_rawget(L, -2);
    const bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<ObjectHolder*>(lua_touserdata(L, index)) : nullptr;
}

void DescribeArguments(lua_State* L, int first, int last, std::string& out)
{
    if (last < first)
    {
        out += "None\n";
        return;
    }
    for (int k = first; k <= last; ++k)
    {
        out += "* ";
        switch (lua_type(L, k))
        {
        case LUA_TNIL:
            out += "lua type: nil";
            break;
        case LUA_TBOOLEAN:
            out += "boolean";
            break;
        case LUA_TNUMBER:
            out += "number";
            break;
        case LUA_TSTRING:
            out += "string";
            break;
        case LUA_TTABLE:
            out += "table";
            break;
        case LUA_TLIGHTUSERDATA:
            out += "raw pointer";
            break;
        case LUA_TUSERDATA:
            if (ObjectHolder* h = ToHolder(L, k))
            {
                out += "custom class: ";
                if (h->isConst) out += "const ";
                out += h->cls->FullName;
            }
            else
                out += "unknown";
            break;
        default:
            out += "unknown";
            break;
        }
        out += "\n";
    }
}

// ---- conversions ----

const char16_t* WideArgument(CHost* host, const char* text, std::size_t length)
{
    // Lua strings may hold zero bytes; the conversion takes the text up to the first one. A text
    // too long for the shared conversion buffers is converted whole into a temporary of the call.
    if (length < 512) return ko::core::AnsiToWideRing(text);
    auto* whole = new std::u16string(ko::AnsiToWide(std::string(text)));
    host->PushCleanup(whole, [](void* p) { delete static_cast<std::u16string*>(p); });
    return whole->c_str();
}

std::string WideToAnsi(const std::u16string& text)
{
    return ko::WideToAnsi(text);
}

std::string WideCharToAnsi(char16_t c)
{
    return ko::WideToAnsi(std::u16string(1, c));
}

int SingleWideChar(const char* text, std::size_t length)
{
    if (length == 0 || length > 3) return -1;
    const std::u16string w = ko::AnsiToWide(std::string(text, length));
    return w.size() == 1 ? int(w[0]) : -1;
}

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::string TypeNameOf(const std::type_info& type)
{
    return Demangle(type.name());
}

const char* ClassNameOr(CHost* host, TypeKey key, const char* fallback)
{
    GenericClass* cls = host ? host->FindClassByType(key) : nullptr;
    return cls ? cls->FullName.c_str() : fallback;
}

GenericClass* FindClassForParam(CHost* host, lua_State* L, TypeKey key, const std::type_info& type)
{
    GenericClass* cls = host->FindClassByType(key);
    if (!cls)
        host->ReportErrorOn(
            L, "ParameterMatcherForClasses::MatchParam: panic - can't find generic class for '%s'.",
            TypeNameOf(type).c_str());
    return cls;
}

void ReportSetterMismatch(CHost* host, lua_State* L, int valueIndex)
{
    std::string args;
    DescribeArguments(L, valueIndex, valueIndex, args);
    host->ReportErrorOn(L,
                        "FreePropertyClass::PerformNewIndexOperator: can't convert params to call "
                        "setter.\nParameters are:\n%s",
                        args.c_str());
}

void AbortExtraction(CHost* host, lua_State* L, const char* message, const char* arg)
{
    host->ReportErrorOn(L, message, arg);
    throw CallAborted();
}

// ---- policies ----

void AdoptPolicy::BeforeCall(CHost*, lua_State* L, ObjectHolder* holder, bool, int argBase)
{
    if (m_Index == 0)
    {
        if (holder) holder->owned = 0;
    }
    else if (m_Index >= 1)
    {
        const int index = argBase + m_Index - 1;
        if (index <= lua_gettop(L))
            if (ObjectHolder* h = ToHolder(L, index)) h->owned = 0;
    }
}

int AdoptPolicy::AfterCall(CHost*, lua_State* L, ObjectHolder*, bool, int results)
{
    if (m_Index == -1 && results == 1)
        if (ObjectHolder* h = ToHolder(L, -1)) h->owned = 1;
    return results;
}

// ---- methods and functions ----

void GenericFunction::BuildFilter(CHost* host, unsigned generation)
{
    FilterGeneration = generation;
    Filtered = Shapes && ArgCount > 0 && ArgCount <= MaxShapedParams;
    if (!Filtered) return;
    AllSimple = true;
    for (int k = 0; k < ArgCount; ++k)
    {
        const ParamShape& p = Shapes[k];
        AllSimple = AllSimple && p.simple;
        Reject[k] = 0;
        if (!p.cls)
            Reject[k] = uint16_t(~(p.exact | p.conv));
        else if (GenericClass* cls = host->FindClassByType(p.cls); cls && !cls->HasImplicitConstructors())
        {
            // Only an object, or nil for a pointer, can stand for a class nothing is built from.
            uint16_t takes = 1u << LUA_TUSERDATA;
            if (p.isPtr) takes |= 1u << LUA_TNIL;
            Reject[k] = uint16_t(~takes);
        }
    }
}

void OverloadSet::Add(GenericFunction* f)
{
    all.push_back(f);
    if (f->ArgCount < 0) anyCount = true;
    if (anyCount)
    {
        byCount.clear();
        return;
    }
    if (byCount.size() <= std::size_t(f->ArgCount)) byCount.resize(f->ArgCount + 1);
    byCount[f->ArgCount].push_back(f);
}

GenericMethod::~GenericMethod()
{
    DestroyDeclaration(Policy);
}
GenericFunction::~GenericFunction()
{
    DestroyDeclaration(Policy);
}

void GenericMethod::Describe(CHost* host, std::string& out) const
{
    out += Name;
    out += "(";
    Signature(host, out);
    out += ")";
    if (IsConst) out += " const";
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
    m_Methods.emplace_back(method->Name.c_str(), method);
    std::stable_sort(m_Methods.begin(), m_Methods.end(),
                     [](const MethodEntry& a, const MethodEntry& b)
                     { return std::strcmp(a.first, b.first) < 0; });
    return true;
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
    m_Operators.emplace_back(id, method);
    std::stable_sort(m_Operators.begin(), m_Operators.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

bool GenericClass::AddBase(ClassConvertAdapter* adapter)
{
    if (!m_Bases.emplace(adapter->BaseType(), adapter).second) DestroyDeclaration(adapter);
    return true;
}

void GenericClass::Initialize(CHost* host)
{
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
}

void* GenericClass::UpCastTo(CHost* host, TypeKey key, void* object) const
{
    if (key == m_Key) return object;
    auto path = m_BasePaths.find(key);
    if (path == m_BasePaths.end()) return nullptr;
    const std::vector<GenericClass*>& chain = path->second;
    if (chain.size() == 1)
    {
        auto link = m_Bases.find(key);
        return link == m_Bases.end() ? nullptr : link->second->UpCast(object);
    }
    GenericClass* above = chain[chain.size() - 2];
    auto link = m_Bases.find(above->m_Key);
    if (link == m_Bases.end()) return nullptr;
    return above->UpCastTo(host, key, link->second->UpCast(object));
}

void* GenericClass::ConvertTo(CHost* host, TypeKey key, void* object) const
{
    if (!object) return nullptr;
    if (IsDerivedFrom(key)) return UpCastTo(host, key, object);
    if (GenericClass* target = host->FindClassByType(key))
    {
        auto path = target->m_BasePaths.find(m_Key);
        if (path != target->m_BasePaths.end())
        {
            // The chain runs from the class right above us down to the target.
            void* current = object;
            TypeKey from = m_Key;
            for (GenericClass* step : path->second)
            {
                auto link = step->m_Bases.find(from);
                if (link == step->m_Bases.end() || !link->second->CanDownCast())
                {
                    current = nullptr;
                    break;
                }
                current = link->second->DownCast(current);
                if (!current) break;
                from = step->m_Key;
            }
            if (current) return current;
        }
    }
    for (auto& link : m_Bases)
    {
        GenericClass* base = host->FindClassByType(link.first);
        if (!base) continue;
        if (void* r = base->ConvertTo(host, key, link.second->UpCast(object))) return r;
    }
    return nullptr;
}

bool GenericClass::CanConstructFrom(CHost* host, lua_State* L, int index) const
{
    if (m_ImplicitConstructors == 0) return false;
    for (CustomClass::Constructor* c : m_Constructors)
        if (c->argCount == 1 && !c->copy && c->matcher(host, L, index, 1, false) < NoMatch) return true;
    return false;
}

void* GenericClass::ConstructObjectFrom(CHost* host, lua_State* L, int index) const
{
    for (CustomClass::Constructor* c : m_Constructors)
    {
        if (c->argCount != 1 || c->copy || c->matcher(host, L, index, 1, false) >= NoMatch) continue;
        // The policy's argument 1 is the value converted here, not the outer call's first argument.
        if (c->policy) c->policy->BeforeCall(host, L, nullptr, false, index);
        void* object = c->creator(host, L, index);
        if (c->policy) c->policy->AfterCall(host, L, nullptr, false, 0);
        return object;
    }
    host->ReportErrorOn(
        L,
        "GenericClass::ConstructObjectFrom: panic - can't find constructor to impicity create "
        "object '%s'",
        FullName.c_str());
    return nullptr;
}

void GenericClass::PushMetatable(lua_State* L)
{
    // Raw access: scripts that guard their globals (strict mode) must not stop objects being made.
    // Whatever a script stored in place of the tables is replaced, never used as a metatable.
    lua_pushstring(L, StorageKey);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, StorageKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    lua_pushstring(L, FullName.c_str());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushcfunction(L, &Guarded<&GenericClass::Deleter>);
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
            lua_pushcclosure(L, &GenericClass::IndexFast, 1);
        else
            lua_pushcclosure(L, &Guarded<&GenericClass::IndexMember>, 1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &Guarded<&GenericClass::MetaOperatorNewIndex>);
        lua_setfield(L, -2, "__newindex");
        for (auto& op : m_Operators)
        {
            lua_pushnumber(L, op.first);
            lua_pushcclosure(L, &Guarded<&GenericClass::LuaOperatorCallProxieFunction>, 1);
            lua_setfield(L, -2, OperatorNames[op.first]);
        }
        lua_pushlightuserdata(L, const_cast<char*>(&g_HolderTag));
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pushstring(L, FullName.c_str());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

ObjectHolder* GenericClass::NewObjectHolder(lua_State* L)
{
    auto* h = static_cast<ObjectHolder*>(lua_newuserdata(L, sizeof(ObjectHolder)));
    *h = ObjectHolder{nullptr, this, 1, 0};
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setfenv(L, -2);
    PushMetatable(L);
    lua_setmetatable(L, -2);
    return h;
}

ObjectHolder* GenericClass::PushObject(lua_State* L, void* object, bool owned, bool isConst)
{
    ObjectHolder* h = NewObjectHolder(L);
    h->object = object;
    h->owned = owned;
    h->isConst = isConst;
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
                host->ReportErrorOn(L, "Can't read property '%s' of an empty object.\n", name);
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
                host->ReportErrorOn(L, "Can't assign property '%s' of an empty object.\n", name);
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
    m_LookupBuilt = true;
    return true;
}

int GenericClass::ReadMember(lua_State* L, ObjectHolder* h, const MemberLookup& entry) const
{
    if (entry.kind == MemberLookup::Method)
    {
        // One value per (object, method), made at the first read and kept in the holder's own
        // environment under the method's name (a holder's class, and so the entry a name finds, never
        // changes); IndexFast finds it there with one raw get, so a read allocates nothing after the first.
        lua_getfenv(L, 1);
        if (!HasOwnEnvironment(L, -1))
        {
            lua_pop(L, 1);
            lua_createtable(L, 0, 1);
            lua_pushvalue(L, -1);
            lua_setfenv(L, 1);
        }
        else
        {
            // Kept already, for a holder whose __index was made for a class without methods (a class
            // registered again under its name) and so does not look here first.
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_tocfunction(L, -1) == &Guarded<&GenericClass::MethodValueCall>) return 1;
            lua_pop(L, 1);
        }
        lua_pushvalue(L, 2);
        // What a call needs, in one block (one upvalue read), and the holder itself, so the object lives
        // as long as the method value.
        auto* binding = static_cast<MethodBinding*>(lua_newuserdata(L, sizeof(MethodBinding)));
        GenericMethod* only = entry.count == 1 ? entry.where->m_Methods[entry.first].second : nullptr;
        *binding = MethodBinding{h, &entry, CHost::FromState(L), only, nullptr, nullptr};
        lua_pushvalue(L, 1);
        lua_pushcclosure(L, &Guarded<&GenericClass::MethodValueCall>, 2);
        lua_pushvalue(L, -1);
        lua_insert(L, -4); // closure, env, name, closure
        lua_rawset(L, -3);
        lua_pop(L, 1);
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
        const CallSelf self{h, entry.Cast(h->object), h->isConst != 0};
        if (!self.object)
        {
            CHost::FromState(L)->ReportErrorOn(L, "Can't read property '%s' of an empty object.\n",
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
    // so the guard is kept for the rest.
    if (lua_type(L, 1) == LUA_TUSERDATA)
    {
        lua_getfenv(L, 1);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_tocfunction(L, -1) == &Guarded<&GenericClass::MethodValueCall>) return 1;
        lua_pop(L, 2);
    }
    return Guarded<&GenericClass::IndexMember>(L);
}

int GenericClass::IndexMember(lua_State* L)
{
    // Upvalue 1: the metatable of this class's holders. A full userdata of a holder's size with it
    // is one of our holders; a script can give the metatable to a table, which has no block. The
    // holder's own class, which may differ from the class that made the metatable when a class is
    // registered again under the same name, answers the name.
    if (lua_getmetatable(L, 1))
    {
        if (lua_rawequal(L, -1, lua_upvalueindex(1)) && lua_type(L, 2) == LUA_TSTRING)
        {
            auto* h = static_cast<ObjectHolder*>(lua_touserdata(L, 1));
            if (h && lua_objlen(L, 1) == sizeof(ObjectHolder))
                if (const MemberLookup* entry = h->cls->FindByAddress(lua_tostring(L, 2)))
                    return h->cls->ReadMember(L, h, *entry);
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
    void* object = h->object;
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
        host->ReportErrorOn(L, "Can't call method '%s.%s' of an empty object.\n", cls->FullName.c_str(),
                            entry->name);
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
    const int n = h->cls->IndexProperty(host, L, key, CallSelf{h, h->object, h->isConst != 0});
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
    if (!h->cls->NewIndexProperty(host, L, key, CallSelf{h, h->object, false}))
        host->ReportErrorOn(L, "MetaOperatorIndex: error - unknown symbol %s.\n", key);
    return 0;
}

int GenericClass::Deleter(lua_State* L)
{
    ObjectHolder* h = ToHolder(L, 1);
    if (h && h->owned && h->object)
    {
        void* object = h->object;
        h->object = nullptr;
        h->cls->m_Destroy(object);
    }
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
    const CallSelf self{h, h->cls->UpCastTo(host, cls->m_Key, h->object), h->isConst != 0};
    if (!self.object)
    {
        // An empty smart pointer reaches its pointee's methods with no object behind them.
        host->ReportErrorOn(L, "Can't call method '%s.%s' of an empty object.\n", cls->FullName.c_str(),
                            name);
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
    if (!h->object)
    {
        // Only a script calling __gc by hand leaves a holder without its object.
        host->ReportErrorOn(L, "Can't call method '%s.%s' of an empty object.\n", cls->FullName.c_str(),
                            opName);
        return 0;
    }
    if (id == OpUnm) lua_pop(L, 1);
    auto range = std::equal_range(cls->m_Operators.begin(), cls->m_Operators.end(),
                                  std::make_pair(id, (GenericMethod*)nullptr),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    // The operand leaves the stack during the call; what keeps its container alive is kept aside.
    int anchor = LUA_NOREF;
    if (cls->KeepsParent)
    {
        lua_getfenv(L, lua_touserdata(L, 1) == h ? 1 : 2);
        anchor = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    int n = 0;
    try
    {
        n = DispatchMethod(host, L, cls, range.first, range.second, CallSelf{h, h->object, h->isConst != 0},
                           opName);
    }
    catch (...)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, anchor);
        throw;
    }
    if (anchor != LUA_NOREF)
    {
        ObjectHolder* result = n == 1 ? ToHolder(L, -1) : nullptr;
        if (result && result->cls->KeepsParent)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, anchor);
            lua_insert(L, -2);
            CopyAnchors(L, -2);
            lua_remove(L, -2);
        }
        luaL_unref(L, LUA_REGISTRYINDEX, anchor);
    }
    return n;
}

int GenericClass::ConstructorCallDispatcher(lua_State* L)
{
    return Guarded<&GenericClass::ConstructorCall>(L);
}

int GenericClass::ConstructorCall(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    auto* cls = static_cast<GenericClass*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The class table comes first unless a script calls the metamethod by hand without it.
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    Choice<CustomClass::Constructor, MaxMethodCandidates> choice;
    for (CustomClass::Constructor* c : cls->m_Constructors) choice.Offer(c, c->matcher(host, L, 1, 0, true));
    if (CustomClass::Constructor* c = choice.Winner())
    {
        CallGuard guard(host);
        const bool single = c->argCount == 1;
        if (c->policy && !single) c->policy->BeforeCall(host, L, nullptr, false, 1);
        GenericClass* target = host->FindClassByType(c->key);
        if (!target)
        {
            host->ReportErrorOn(L, "CustomClass::Constructor panic - can't find GenericClass!\n");
            return 0;
        }
        if (c->policy && single) c->policy->BeforeCall(host, L, nullptr, false, 1);
        void* object = c->creator(host, L, 1);
        if (c->policy && single) c->policy->AfterCall(host, L, nullptr, false, 0);
        target->PushObject(L, object, true, false);
        return c->policy && !single ? c->policy->AfterCall(host, L, nullptr, false, 1) : 1;
    }
    std::string list;
    for (int k = 0; k < choice.count; ++k)
    {
        list += cls->ShortName;
        list += "(";
        choice.candidates[k]->signature(host, list);
        list += ")\n";
    }
    std::string args;
    DescribeArguments(L, 1, lua_gettop(L), args);
    host->ReportErrorOn(
        L, "Can't match constructor to create %s, candidates are:\n%sParameters are:\n%sCaused by: %s.",
        cls->FullName.c_str(), list.c_str(), args.c_str(), Cause(choice.best));
    return 0;
}

} // namespace i

namespace
{
int CallFunction(CHost* host, lua_State* L, i::GenericFunction* f)
{
    CallGuard guard(host);
    const int args = lua_gettop(L);
    if (f->Policy) f->Policy->BeforeCall(host, L, nullptr, false, 1);
    int results = f->Call(host, L);
    if (f->Policy) results = f->Policy->AfterCall(host, L, nullptr, false, results);
    if (results == 1 && f->MayPushObject) i::KeepArgumentsAlive(L, args);
    return results;
}

// The report of a call no overload takes. costs holds the cost of every overload that takes the
// call's number of arguments, in order; the others cost NoMatch, so the candidates listed are those
// a weighing of every overload in order would list.
int ReportFunctionMismatch(CHost* host, lua_State* L, const i::OverloadSet& set,
                           const std::vector<i::GenericFunction*>& weighed, const int* costs)
{
    i::Choice<i::GenericFunction, i::MaxFunctionCandidates> choice;
    std::size_t next = 0;
    for (i::GenericFunction* f : set.all)
    {
        int cost = i::NoMatch;
        if (next < weighed.size() && weighed[next] == f) cost = costs[next++];
        choice.Offer(f, cost);
    }
    std::string list;
    for (int k = 0; k < choice.count; ++k)
    {
        list += choice.candidates[k]->FullName;
        list += "(";
        choice.candidates[k]->Signature(host, list);
        list += ")\n";
    }
    std::string args;
    i::DescribeArguments(L, 1, lua_gettop(L), args);
    host->ReportErrorOn(
        L, "Can't match function to call %s, candidates are:\n%sParameters are:\n%sCaused by: %s.\n",
        set.name.c_str(), list.c_str(), args.c_str(), i::Cause(choice.best));
    return 0;
}
} // namespace

int LuaGlobalFunctionDispatcherBody(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    const auto* set = static_cast<const i::OverloadSet*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!set || set->all.empty())
    {
        const char* name = lua_tostring(L, lua_upvalueindex(1));
        host->ReportErrorOn(L, "LuaGlobalFunctionDispatcher: panic - can't find GenericFunction %s!\n",
                            name ? name : "");
        return 0;
    }
    if (set->all.size() == 1)
    {
        i::GenericFunction* f = set->all[0];
        const int cost = f->Matcher(host, L, 1, 0, true);
        if (cost < i::NoMatch) return CallFunction(host, L, f);
        return ReportFunctionMismatch(host, L, *set, set->all, &cost);
    }
    // Only overloads of the call's argument count can match it.
    static const std::vector<i::GenericFunction*> none;
    const std::size_t top = std::size_t(lua_gettop(L));
    const std::vector<i::GenericFunction*>& weighed = set->anyCount               ? set->all
                                                      : top < set->byCount.size() ? set->byCount[top]
                                                                                  : none;
    constexpr std::size_t Inline = 32;
    int inlineCosts[Inline];
    std::unique_ptr<int[]> manyCosts;
    int* costs = inlineCosts;
    if (weighed.size() > Inline)
    {
        manyCosts.reset(new int[weighed.size()]);
        costs = manyCosts.get();
    }
    // The buckets hold only overloads of the call's argument count. Only the winner is kept here;
    // the report, when there is none, is made from the costs.
    const int offered = set->anyCount ? 0 : i::CountChecked;
    // The arguments' types rule out most overloads, and give the cost of those whose parameters
    // are all numbers, booleans and texts, without asking their matchers.
    uint16_t types[i::MaxShapedParams];
    const bool shaped = !set->anyCount && top <= std::size_t(i::MaxShapedParams);
    if (shaped)
        for (std::size_t k = 0; k < top; ++k) types[k] = uint16_t(1u << lua_type(L, int(k) + 1));
    const unsigned generation = host->ClassGeneration();
    i::GenericFunction* winner = nullptr;
    int best = i::NoMatch;
    int ties = 0;
    for (std::size_t k = 0; k < weighed.size(); ++k)
    {
        i::GenericFunction* f = weighed[k];
        int cost = -1;
        if (shaped)
        {
            if (f->FilterGeneration != generation) f->BuildFilter(host, generation);
            if (f->Filtered)
            {
                for (std::size_t a = 0; a < top && cost < 0; ++a)
                    if (types[a] & f->Reject[a]) cost = i::NoMatch;
                if (cost < 0 && f->AllSimple)
                {
                    cost = 1;
                    for (std::size_t a = 0; a < top; ++a)
                        if (!(types[a] & f->Shapes[a].exact)) cost = i::MulCost(cost, 2);
                }
            }
        }
        if (cost < 0) cost = f->Matcher(host, L, 1, offered, true);
        costs[k] = cost;
        if (cost < best)
        {
            best = cost;
            winner = weighed[k];
            ties = 1;
        }
        else if (cost == best)
            ++ties;
    }
    if (best < i::NoMatch && ties == 1) return CallFunction(host, L, winner);
    return ReportFunctionMismatch(host, L, *set, weighed, costs);
}

int LuaGlobalFunctionDispatcher(lua_State* L)
{
    return i::Guarded<&LuaGlobalFunctionDispatcherBody>(L);
}

void CHost::RegisterBuiltins()
{
    lua_register(m_State, "__get_rtti_type", &i::Guarded<&i::GetRttiType>);
    lua_register(m_State, "__get_type", &i::Guarded<&i::GetType>);
    lua_register(m_State, "__get_typeex", &i::Guarded<&i::GetTypeEx>);
    lua_register(m_State, "__cast_unsafe", &i::Guarded<&i::LuaCastUnsafe>);
    lua_register(m_State, "__const", &i::Guarded<&i::LuaConst>);
    lua_register(m_State, "__cast", &i::Guarded<&i::LuaCast>);
}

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

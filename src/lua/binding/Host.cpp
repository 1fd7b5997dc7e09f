// The host of one Lua state: making and closing it, the registration bracket and the class and function
// look-ups, the in-flight registry, protected calls, collection at safe points and the reports.
#include "lua/binding/Host.h"

#include "lua/binding/Declare.h"
#include "lua/binding/DispatchShared.h"
#include "lua/heap/LuaHeap.h"
#include "lua/binding/RegistryKeys.h"
#include "lua/binding/TestHooks.h"
#include "lua/binding/memorysafety/MemorySafety.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mluabind
{

namespace
{
std::size_t g_HeapSize = 5242880;
// Brackets nest (a registration may run another one for the same host inside its own).
std::vector<CHost*> g_Registering;
CHost* g_HostStack[CHost::MaxNesting];
int g_HostDepth = 0;

int AbsIndex(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

int Panic(lua_State* L)
{
    const char* text = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", text ? text : "");
    return 0;
}

int CollectorStep(lua_State* L)
{
    test_hooks::Crossing(CHost::FromState(L), test_hooks::Door::Recovery);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}

// The work the next run of the entry does. Kept here rather than on the stack, where a script's handler
// could read it; taken at once, so an entry run again by anything but RunProtected does nothing.
const std::function<void(lua_State*)>* g_PendingWork = nullptr;

int RunWork(lua_State* L)
{
    const std::function<void(lua_State*)>* work = g_PendingWork;
    g_PendingWork = nullptr;
    // Every call from native code into a state comes through here: the door of the native stack budget.
    i::CheckNativeStack(L);
    test_hooks::Crossing(CHost::FromState(L), test_hooks::Door::Protected);
    if (work) (*work)(L);
    return 0;
}

// Finalizers run by one recovery at most: one that makes a new raising object each time would never end.
constexpr int MaxPendingFinalizers = 1000;
} // namespace

std::string ErrorText(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TNUMBER)
    {
        char text[64];
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, index));
        return text;
    }
    if (lua_type(L, index) != LUA_TSTRING) return std::string();
    std::size_t n = 0;
    const char* text = lua_tolstring(L, index, &n);
    return std::string(text, n);
}

void CHost::SetHeapSize(std::size_t bytes)
{
    g_HeapSize = bytes;
}
std::size_t CHost::GetHeapSize()
{
    return g_HeapSize;
}

CHost::CHost()
{
    ko::lua::LuaHeap& heap = ko::lua::LuaHeap::Global();
    if (!heap.IsInitialised()) heap.Init(g_HeapSize);
    // The allocator's user value carries the host, so every coroutine of the state finds it.
    m_State = lua_newstate(&ko::lua::LuaHeap::LuaAlloc, this);
    heap.SetPressureHandler(&CHost::CollectSoon);
    heap.WatchFrees(HolderBlockSize, &CHost::HolderBlockFreed);
    lua_atpanic(m_State, &Panic);
    // Lua finalizes the oldest userdata last when the state closes: this one, made first and kept in the
    // registry, finalizes the holders other finalizers made meanwhile.
    lua_newuserdata(m_State, 1);
    lua_createtable(m_State, 0, 1);
    lua_pushcfunction(m_State, &CHost::FinalizeLateHolders);
    lua_setfield(m_State, -2, "__gc");
    lua_setmetatable(m_State, -2);
    luaL_ref(m_State, LUA_REGISTRYINDEX);
    RegisterBuiltins();
    lua_pushlightuserdata(m_State, registry::Key(registry::Entry));
    lua_pushcclosure(m_State, &RunWork, 0);
    lua_rawset(m_State, LUA_REGISTRYINDEX);
    lua_pushcfunction(m_State,
                      [](lua_State* L) -> int
                      {
                          if (!PushGlobalByPath(L, lua_tostring(L, 1))) lua_pushnil(L);
                          return 1;
                      });
    m_LookupRef = luaL_ref(m_State, LUA_REGISTRYINDEX);
}

CHost::~CHost()
{
    if (m_Postponed) s_Postponed.erase(std::find(s_Postponed.begin(), s_Postponed.end(), this));
    CloseState();
    ReleaseDeclarations();
}

void CHost::CloseState()
{
    if (!m_State) return;
    m_Life = Life::InLuaClose;
    // After the mark: whatever the hook stands for may pin and unpin the state without deleting it again.
    test_hooks::Crossing(this, test_hooks::Door::Close);
    lua_close(m_State);
    m_State = nullptr;
    m_Holders.clear();
    // The holders whose finalizers Lua skipped, freed with the state.
    FinalizeLostHolders();
    ClosePostponed();
}

void CHost::Dispose(CHost* host)
{
    if (!host || host->m_Life != Life::Open) return;
    if (host->m_Pins == 0 && !i::NativeStackLow())
    {
        delete host;
        return;
    }
    host->m_Life = Life::CloseAsked;
    host->Retire();
    if (host->m_Pins == 0) Close(host);
}

void CHost::Close(CHost* host)
{
    if (!i::NativeStackLow())
    {
        delete host;
        return;
    }
    if (host->m_Postponed) return;
    host->m_Postponed = true;
    s_Postponed.push_back(host);
}

void CHost::ClosePostponed()
{
    while (!s_Postponed.empty() && !i::NativeStackLow())
    {
        CHost* host = s_Postponed.back();
        s_Postponed.pop_back();
        host->m_Postponed = false;
        // Pinned again meanwhile (native code that still held it): its last pin closes it.
        if (host->m_Pins == 0) delete host;
    }
}

void CHost::ReleaseDeclarations()
{
    if (m_Released) return;
    m_Released = true;
    UnwindCleanup(0);
    for (i::GenericClass* cls : m_AllClasses) i::DestroyDeclaration(cls);
    m_AllClasses.clear();
    for (auto& entry : m_Functions)
        for (i::GenericFunction* f : entry.second.all) i::DestroyDeclaration(f);
    m_ClassesByType.clear();
    for (TypeSlot& slot : m_TypeCache) slot = TypeSlot{};
    m_ClassesByName.clear();
    m_Functions.clear();
    m_Placements.clear();
    m_Arena.Release();
}

CHost* CHost::FromState(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<CHost*>(ud);
}

void CHost::BeginRegistration()
{
    // The bracket is one use of the state: a script dropping it from a placement must not close it
    // under the rest of the bracket. The pin goes at the bracket's end.
    ++m_Pins;
    g_Registering.push_back(this);
    // A full current-host stack is left as it is; dispatch finds its host through the state anyway.
    m_RegistrationPushes.push_back(PushCurrentHost(this));
}

void CHost::EndRegistration()
{
    if (g_Registering.empty() || g_Registering.back() != this) return;
    BuildLookups();
    g_Registering.pop_back();
    if (!m_RegistrationPushes.empty())
    {
        if (m_RegistrationPushes.back()) PopCurrentHost();
        m_RegistrationPushes.pop_back();
    }
    Unpin(this);
}

CHost* CHost::RegisteringHost()
{
    return g_Registering.empty() ? nullptr : g_Registering.back();
}

void* CHost::AllocateDeclaration(std::size_t n)
{
    // Declarations outside a bracket have no arena to live in: a programming error, caught early.
    CHost* host = RegisteringHost();
    if (!host) throw std::logic_error("declaration made outside a registration bracket");
    void* p = host->m_Arena.Allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}

bool CHost::PushCurrentHost(CHost* host)
{
    if (g_HostDepth >= MaxNesting) return false;
    g_HostStack[g_HostDepth++] = host;
    return true;
}

void CHost::PopCurrentHost()
{
    if (g_HostDepth > 0) --g_HostDepth;
}

CHost* CHost::CurrentHost()
{
    return g_HostDepth ? g_HostStack[g_HostDepth - 1] : nullptr;
}
int CHost::CurrentHostDepth()
{
    return g_HostDepth;
}

void CHost::UnwindCleanup(std::size_t depth)
{
    while (m_Cleanup.size() > depth)
    {
        const Cleanup entry = m_Cleanup.back();
        m_Cleanup.pop_back();
        if (entry.destroy) entry.destroy(entry.object);
        m_ScratchTop = entry.scratchTop;
    }
}

void* CHost::PushScratch(std::size_t size, std::size_t align)
{
    if (size > ScratchBlock || align == 0 || align > alignof(std::max_align_t) || (align & (align - 1)))
        return nullptr;
    std::size_t block = m_ScratchTop / ScratchBlock;
    std::size_t offset = (m_ScratchTop % ScratchBlock + align - 1) & ~(align - 1);
    if (offset + size > ScratchBlock) ++block, offset = 0;
    while (m_Scratch.size() <= block) m_Scratch.emplace_back(new unsigned char[ScratchBlock]);
    void* room = m_Scratch[block].get() + offset;
    m_Cleanup.push_back({room, nullptr, m_ScratchTop});
    m_ScratchTop = block * ScratchBlock + offset + size;
    return room;
}

void CHost::ReportErrorV(lua_State* L, const char* format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    lua_pushstring(L, text);
    lua_error(L);
}

void CHost::ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportErrorV(m_State, format, args);
    va_end(args);
}

void CHost::ReportErrorOn(lua_State* L, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportErrorV(L ? L : m_State, format, args);
    va_end(args);
}

i::GenericClass* CHost::FindClassByTypeSlow(i::TypeKey key) const
{
    auto it = m_ClassesByType.find(key);
    i::GenericClass* cls = it == m_ClassesByType.end() ? nullptr : it->second;
    // Only found classes are cached: a class registered later is found then.
    if (cls)
    {
        TypeSlot& slot = m_TypeCache[(reinterpret_cast<uintptr_t>(key) >> 3) & (TypeCacheSize - 1)];
        slot.key = key;
        slot.cls = cls;
    }
    return cls;
}

i::GenericClass* CHost::FindClassByName(std::string_view fullName) const
{
    auto it = m_ClassesByName.find(fullName);
    return it == m_ClassesByName.end() ? nullptr : it->second;
}

const std::vector<i::GenericFunction*>* CHost::FindFunctions(std::string_view fullName) const
{
    auto it = m_Functions.find(fullName);
    return it == m_Functions.end() ? nullptr : &it->second.all;
}

i::OverloadSet& CHost::AddOverload(i::GenericFunction& fn)
{
    i::OverloadSet& set = m_Functions[fn.FullName];
    if (set.name.empty()) set.name = fn.FullName;
    set.host = this;
    set.Add(&fn);
    return set;
}

void CHost::BuildLookups()
{
    bool pending = false;
    for (i::GenericClass* cls : m_AllClasses) pending = pending || !cls->m_LookupBuilt;
    if (!pending || !m_State) return;
    RunProtected(
        [&](lua_State* L)
        {
            for (i::GenericClass* cls : m_AllClasses)
                if (!cls->m_LookupBuilt) cls->BuildLookup(this, L);
        });
}

// Walks table[first component] and places the rest below it, creating tables on the way.
namespace
{
// Leaves a table at the top in place of the value there: a path or class table is always a table,
// whatever a script had put under its name.
void TableInPlace(lua_State* L)
{
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
}
} // namespace

// Walks table[first component] and places the rest below it, creating tables on the way.
template <typename Leaf> void CHost::PlaceAt(lua_State* L, int table, const char* path, Leaf&& leaf)
{
    table = AbsIndex(L, table);
    const char* dot = std::strchr(path, '.');
    if (!dot)
    {
        leaf(table, path);
        return;
    }
    std::string component(path, std::min<std::size_t>(dot - path, 255));
    lua_getfield(L, table, component.c_str());
    TableInPlace(L);
    PlaceAt(L, -1, dot + 1, leaf);
    lua_setfield(L, table, component.c_str());
}

void CHost::RunProtected(const std::function<void(lua_State*)>& work, const std::function<void()>& refused)
{
    Pin pin(this);
    // The paths are read and written with the scripts' metamethods, which may raise.
    const int top = lua_gettop(m_State);
    // The entry is the binding's own closure, made once: pushing it allocates nothing, so nothing runs
    // before the protected call.
    lua_pushlightuserdata(m_State, registry::Key(registry::Entry));
    lua_rawget(m_State, LUA_REGISTRYINDEX);
    // Whatever the work runs (a look-up's __index, a finalizer) reports on this state, not on the state
    // that happens to be current: the host is current for the whole call.
    const bool pushed = PushCurrentHost(this);
    const std::function<void(lua_State*)> refuse = [&](lua_State*)
    {
        if (refused)
            refused();
        else
            ReportError("RunProtected: calls into Lua nested too deeply");
    };
    // A script's call hook runs before the entry does and may run other work of the engine meanwhile.
    const std::function<void(lua_State*)>* outer = g_PendingWork;
    g_PendingWork = pushed ? &work : &refuse;
    const int status = lua_pcall(m_State, 0, 0, 0);
    g_PendingWork = outer;
    if (pushed) PopCurrentHost();
    if (status != 0)
    {
        const std::string text = ErrorText(m_State, -1);
        lua_settop(m_State, top);
        if (!text.empty()) ReportError("%s", text.c_str());
        RecoverCollector(text);
    }
    lua_settop(m_State, top);
    Settle();
}

void CHost::RecoverCollector(const std::string& reported)
{
    // A finalizer that raised left the collection threshold doubled (Lua 5.1's GCTM does not restore it
    // on an error), and each finalizer still pending would raise in whatever script allocates next: a
    // handler would lose its frame's work again and again. They run here, until a step ends cleanly.
    if (!m_State || m_Recovering || InLuaClose()) return;
    m_Recovering = true;
    const int top = lua_gettop(m_State);
    std::string other;
    // The finalizers it runs report on this state.
    const bool pushed = PushCurrentHost(this);
    for (int k = 0; k < MaxPendingFinalizers; ++k)
    {
        if (lua_cpcall(m_State, &CollectorStep, nullptr) == 0) break;
        const std::string text = ErrorText(m_State, -1);
        lua_settop(m_State, top);
        if (other.empty() && text != reported) other = text;
    }
    if (pushed) PopCurrentHost();
    lua_settop(m_State, top);
    lua_gc(m_State, LUA_GCRESTART, 0);
    m_Recovering = false;
    // The same finalizer failing for many objects is one fault: told once.
    if (!other.empty()) ReportError("%s", other.c_str());
}

void CHost::CollectSoon(void* ud)
{
    // Called from inside the allocator, where no collection may run: only the threshold (to the bytes in
    // use, so the next check of the state collects) and the step multiplier (0 is Lua's "no limit", so
    // that step ends the cycle) are set; lua_gc does no more than write them. The frame's pacing sets the
    // multiplier back.
    CHost* host = static_cast<CHost*>(ud);
    if (!host || !host->m_State || host->InLuaClose()) return;
    lua_gc(host->m_State, LUA_GCSETSTEPMUL, 0);
    lua_gc(host->m_State, LUA_GCRESTART, 0);
}

void CHost::EnterClass(i::GenericClass& cls)
{
    cls.m_LookupBuilt = false;
    m_ClassesByType[cls.Key()] = &cls;
    for (TypeSlot& slot : m_TypeCache) slot = TypeSlot{};
    ++m_ClassGeneration;
    m_ClassesByName[cls.FullName] = &cls;
}

void CHost::InitializeAfterBases(i::GenericClass& cls, const std::vector<i::GenericClass*>& batch,
                                 std::vector<i::GenericClass*>& done)
{
    if (std::find(done.begin(), done.end(), &cls) != done.end()) return;
    done.push_back(&cls);
    for (const auto& link : cls.Bases())
    {
        i::GenericClass* base = link.second->PeekTargetGenericClass(this);
        if (base && std::find(batch.begin(), batch.end(), base) != batch.end())
            InitializeAfterBases(*base, batch, done);
    }
    cls.Initialize(this);
}

void CHost::PlaceClass(lua_State* L, i::GenericClass& cls)
{
    PlaceAt(L, LUA_GLOBALSINDEX, cls.FullName.c_str(),
            [&](int table, const char*)
            {
                lua_getfield(L, table, cls.ShortName.c_str());
                TableInPlace(L);
                const int t = lua_gettop(L);
                lua_pushstring(L, "__MLUABIND_LUANAMESPACEDESCRIPTIONTAG");
                lua_pushstring(L, cls.FullName.c_str());
                lua_rawset(L, t);
                if (!lua_getmetatable(L, t)) lua_newtable(L);
                if (cls.HasConstructors())
                {
                    lua_pushlightuserdata(L, &cls);
                    lua_pushcclosure(L, &i::GenericClass::ConstructorCallDispatcher, 1);
                    lua_setfield(L, -2, "__call");
                }
                lua_setmetatable(L, t);
                cls.ExportConstants(this, L, t);
                lua_setfield(L, table, cls.ShortName.c_str());
            });
    m_Placements.push_back(Placement{Placement::Class, cls.FullName, &cls});
}

void CHost::PlaceFunction(lua_State* L, i::GenericFunction& fn)
{
    PlaceAt(L, LUA_GLOBALSINDEX, fn.FullName.c_str(),
            [&](int table, const char*)
            {
                auto set = m_Functions.find(fn.FullName);
                lua_pushstring(L, fn.FullName.c_str());
                lua_pushlightuserdata(L, set == m_Functions.end() ? nullptr : &set->second);
                lua_pushcclosure(L, &LuaGlobalFunctionDispatcher, 2);
                lua_setfield(L, table, fn.ShortName.c_str());
            });
    m_Placements.push_back(Placement{Placement::Function, fn.FullName, &fn});
}

void CHost::PlaceConstant(lua_State* L, i::GenericConstant& c)
{
    PlaceAt(L, LUA_GLOBALSINDEX, c.FullName.c_str(),
            [&](int table, const char*)
            {
                lua_pushstring(L, c.ShortName.c_str());
                c.Push(this, L);
                lua_rawset(L, table);
            });
    m_Placements.push_back(Placement{Placement::Constant, c.FullName, nullptr});
}

void CHost::RegisterNamespace(NamespaceDeclaration& ns)
{
    // The descriptors are kept for release first, so a placement that fails loses none of them.
    for (i::GenericClass* cls : ns.m_Classes)
        if (std::find(m_AllClasses.begin(), m_AllClasses.end(), cls) == m_AllClasses.end())
            m_AllClasses.push_back(cls);
    for (i::GenericFunction* fn : ns.m_Functions) AddOverload(*fn);
    RunProtected(
        [&](lua_State* L)
        {
            // Every class of the batch is known and set up, bases first, before any is placed: a table
            // may list a class before its bases.
            for (i::GenericClass* cls : ns.m_Classes) EnterClass(*cls);
            std::vector<i::GenericClass*> done;
            for (i::GenericClass* cls : ns.m_Classes) InitializeAfterBases(*cls, ns.m_Classes, done);
            for (i::GenericClass* cls : ns.m_Classes) PlaceClass(L, *cls);
            for (i::GenericFunction* fn : ns.m_Functions) PlaceFunction(L, *fn);
            for (i::GenericConstant* c : ns.m_Constants) PlaceConstant(L, *c);
        });
    for (i::GenericConstant* c : ns.m_Constants) i::DestroyDeclaration(c);
    ns.~NamespaceDeclaration();
}

void CHost::RegisterFunction(i::GenericFunction& fn)
{
    AddOverload(fn);
    RunProtected([&](lua_State* L) { PlaceFunction(L, fn); });
}

namespace
{
// PushGlobalByPath's component length.
std::size_t ComponentLength(const char* at, const char* dot)
{
    return dot ? std::min<std::size_t>(dot - at, 255) : std::strlen(at);
}

// The walk with raw reads only, where it gives what the full walk gives: every step a table whose own
// entry is set, so no metamethod takes part and no protected call is needed. False (nothing pushed)
// where the full walk must decide.
bool PushGlobalRaw(lua_State* L, const char* name)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX); // table (the globals, then each component's)
    for (const char* at = name;;)
    {
        const char* dot = std::strchr(at, '.');
        if (lua_type(L, -1) != LUA_TTABLE) break;
        lua_pushlstring(L, at, ComponentLength(at, dot)); // table, component
        lua_rawget(L, -2);                                // table, value
        if (lua_isnil(L, -1)) break;
        lua_remove(L, -2); // value (the next table, or the result)
        if (!dot) return true;
        at = dot + 1;
    }
    lua_settop(L, top);
    return false;
}
} // namespace

bool PushGlobalByPath(lua_State* L, const char* name)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX); // table (the globals, then each component's)
    const char* at = name;
    for (;;)
    {
        const char* dot = std::strchr(at, '.');
        lua_pushlstring(L, at, ComponentLength(at, dot)); // table, component
        lua_gettable(L, -2);                              // table, value
        lua_remove(L, -2);                                // value (the next table, or the result)
        if (!dot) break;
        const int t = lua_type(L, -1);
        if (t != LUA_TTABLE && t != LUA_TUSERDATA)
        {
            lua_pop(L, 1);
            return false;
        }
        at = dot + 1;
    }
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

int CHost::PushGlobalProtected(const char* name)
{
    if (PushGlobalRaw(m_State, name)) return 1;
    lua_rawgeti(m_State, LUA_REGISTRYINDEX, m_LookupRef);
    lua_pushstring(m_State, name);
    if (lua_pcall(m_State, 1, 1, 0) != 0) return -1;
    if (!lua_isnil(m_State, -1)) return 1;
    lua_pop(m_State, 1);
    return 0;
}

bool CHost::IsExist(const char* path)
{
    Pin pin(this);
    // Asked again after a look-up that ran script code: a copy of its own.
    const std::string own(path ? path : "");
    const char* name = own.c_str();
    // Protected as a call by name is: the look-up allocates, and the collection step that may start runs
    // finalizers, which may raise. A look-up cut short so is no answer: it is asked once more after the
    // collector's recovery, so the engine never takes a finalizer's error for a missing function.
    int found = -1;
    for (int attempt = 0; attempt < 2 && found < 0; ++attempt)
    {
        bool failed = false;
        std::string error;
        RunProtected(
            [&](lua_State* L)
            {
                const int top = lua_gettop(L);
                found = PushGlobalProtected(name);
                failed = found < 0;
                if (failed) error = ErrorText(L, -1);
                lua_settop(L, top);
            });
        // A script's own __index that raises is not reported, as before; the collector still recovers.
        if (failed) RecoverCollector(error);
    }
    // A state dropped meanwhile (a script's __index, a finalizer of the look-up) has nothing left to call.
    return found == 1 && !CloseAsked();
}

} // namespace mluabind

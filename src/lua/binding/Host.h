// The binding's state: owns one Lua state, keeps the classes and functions declared to it, reports
// script-facing errors and calls Lua functions by name from native code. Its members are defined in
// Host.cpp, except where a declaration names another unit: the calls by name (CallLua.h), the report
// once per member (CallReports.cpp), the built-in casts (Conversion.cpp), the in-flight notes and the
// late holders (Ownership.cpp).
#pragma once

#include "lua/binding/Descriptors.h"

#include "core/memory/BlockArena.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace mluabind
{

class NamespaceDeclaration;

class CHost
{
public:
    CHost();
    virtual ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    // Capacity of the Lua heap made together with the first host; later values have no effect.
    static void SetHeapSize(std::size_t bytes);
    static std::size_t GetHeapSize();

    lua_State* GetState() const { return m_State; }
    // The host whose state (or one of its coroutines) L is.
    static CHost* FromState(lua_State* L);

    void BeginRegistration();
    void EndRegistration();
    static CHost* RegisteringHost();
    // Memory for a descriptor from the registering host's arena.
    static void* AllocateDeclaration(std::size_t n);

    void RegisterNamespace(NamespaceDeclaration& ns);
    void RegisterFunction(i::GenericFunction& function);
    i::GenericClass* FindClassByType(i::TypeKey key) const
    {
        // Every class parameter and pushed object asks this: a small cache in front of the map.
        const TypeSlot& slot = m_TypeCache[(reinterpret_cast<uintptr_t>(key) >> 3) & (TypeCacheSize - 1)];
        if (slot.key == key && key) return slot.cls;
        return FindClassByTypeSlow(key);
    }
    i::GenericClass* FindClassByName(std::string_view fullName) const;
    const std::vector<i::GenericFunction*>* FindFunctions(std::string_view fullName) const;
    // Advances whenever a class is placed: what was worked out from the registered classes is
    // worked out again.
    unsigned ClassGeneration() const { return m_ClassGeneration; }
    bool IsExist(const char* name);

    // Every class, function overload and constant placed in the state, in placement order (a class is
    // the descriptor, a function its overload; a constant lives on in Lua only).
    struct Placement
    {
        enum Kind
        {
            Class,
            Function,
            Constant
        } kind;
        std::string fullName;
        const void* item;
    };
    const std::vector<Placement>& Placements() const { return m_Placements; }

    // Calls the Lua function at a dotted global name with up to 10 arguments; every failure is
    // reported and gives R's default value. The Lua stack is left as it was found. (CallLua.h)
    template <typename R = void, typename... A> R CallLuaFunction(const char* name, const A&... args);
    // How a call by name ended: NoFunction when the name led to no value (nothing was called), Failed
    // for a Lua error or a result of the wrong type.
    enum class CallStatus
    {
        Called,
        NoFunction,
        Failed
    };
    // The same call, telling how it ended, so a caller can stop asking for a function that is gone.
    template <typename R = void, typename... A>
    R CallLuaFunction(CallStatus& status, const char* name, const A&... args);

    // The report every binding failure goes through; this base raises it as a Lua error on L.
    virtual void ReportErrorV(lua_State* L, const char* format, va_list args);
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportErrorOn(lua_State* L, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Reports "member: text" the first time for that member in this state; later ones stay silent, so a
    // failure a script repeats every frame never grows the log by a line a frame. The members reported
    // are kept in native memory: a report made while a call's arguments are converted allocates nothing
    // in Lua's heap (Ownership.h, native callers).
    // L: the thread the report is made on (a coroutine of the state, or null for the state itself).
    // (CallReports.cpp)
    void ReportOnce(lua_State* L, const std::string& member, const char* text);

    // The native call into Lua whose result is being taken, named in the reports of that result (calls from
    // Lua are named from the binding's function that runs them).
    struct CallSite
    {
        const char* scope = "";
        const char* name = "";
    };
    const CallSite& Site() const { return m_Site; }
    // Names the member for the life of the scope.
    class SiteScope
    {
    public:
        SiteScope(CHost* host, const char* scope, const char* name) : m_Host(host), m_Saved(host->m_Site)
        {
            host->m_Site = CallSite{scope, name};
        }
        ~SiteScope() { m_Host->m_Site = m_Saved; }
        SiteScope(const SiteScope&) = delete;
        SiteScope& operator=(const SiteScope&) = delete;

    private:
        CHost* m_Host;
        CallSite m_Saved;
    };

    // The process-wide current-host stack; false (and nothing pushed) when it is full.
    static constexpr int MaxNesting = 32;
    static bool PushCurrentHost(CHost* host);
    static void PopCurrentHost();
    static CHost* CurrentHost();
    static int CurrentHostDepth();

    // The moments of a state's life, in the order they come; a state never goes back.
    enum class Life : unsigned char
    {
        Open,       // takes new work
        CloseAsked, // disposed of while pinned: no new work, closes when the last pin goes
        InLuaClose, // inside lua_close: finalizers run, holders they make are noted as late
        Sealed,     // the late holders are finalized: no holder of an object is made any more
    };

    // Deletes a host now, or, while it is pinned, when the last pin goes: closing the state under native
    // code still using it would pull its stack and declarations away. What a host must give up at once
    // (its name, its life) goes at once through Retire. A state past Open is not disposed of again.
    // Closing is a door of the native stack budget: the state's finalizers run, with Lua's count of C
    // calls started anew, and may drop another state, so states closing inside each other would cross
    // states with no door between. Below the floor the close waits for the end of the next call into a
    // state (or the next close) made with room.
    static void Dispose(CHost* host);
    // Native code that uses a state (calls into it, or goes on after IsExist) pins it for the whole of
    // that use, not one call. A pinned state asked to close reads as closing at once (CloseAsked, its
    // life link ended, IsExist false) and closes when the last pin goes, so nothing may touch the host
    // after its last pin's scope ends. A counter: pinning costs no look-up.
    class Pin
    {
    public:
        explicit Pin(CHost* host) : m_Host(host)
        {
            if (host) ++host->m_Pins;
        }
        ~Pin()
        {
            if (m_Host) Unpin(m_Host);
        }
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;

    private:
        CHost* m_Host;
    };
    int Pins() const { return m_Pins; }
    // Asked to close while pinned, or closing already: no new work should start in it.
    bool CloseAsked() const { return m_Life >= Life::CloseAsked; }

    // The objects of checked holders given to the calls in progress, with the links their holders check:
    // native code may hand such an object to another state (a view of a script's object, a state), and
    // the holder made there checks the same link instead of pointing at it bare. Process-wide, as calls
    // from one state into another nest; each call's guard drops its own. Each entry holds a reference to
    // its link, so the link outlives the note whatever the call does to the holder it came from.
    // (Ownership.cpp)
    static void NoteInFlight(const void* object, ko::misc::CLifeLink* link);
    static ko::misc::CLifeLink* InFlightLink(const void* object)
    {
        return s_InFlight.empty() ? nullptr : FindInFlight(object);
    }
    static std::size_t InFlightDepth() { return s_InFlight.size(); }
    static void UnwindInFlight(std::size_t depth)
    {
        while (s_InFlight.size() > depth)
        {
            ko::misc::CLifeLink* link = s_InFlight.back().link;
            s_InFlight.pop_back();
            link->Release();
        }
    }

    // The call in progress on L adopts its result (an adopt policy on the result): the push of that
    // result, the next at the stack's present top, takes the object's first reference. The call's guard
    // ends the mark.
    void ExpectAdoptedResult(lua_State* L)
    {
        m_AdoptOn = L;
        m_AdoptTop = lua_gettop(L);
    }
    bool TakeAdoptedResult(lua_State* L)
    {
        if (m_AdoptOn != L || lua_gettop(L) != m_AdoptTop) return false;
        m_AdoptOn = nullptr;
        return true;
    }

    // While the state closes, finalizers may make holders that Lua would free without finalizing them:
    // they are noted, and finalized by the host after every other finalizer. After that, no holder of an
    // object is made (refused with a report).
    bool InLuaClose() const { return m_Life >= Life::InLuaClose; }
    bool Sealed() const { return m_Life == Life::Sealed; }
    void NoteLateHolder(i::ObjectHolder* h) { m_LateHolders.push_back(h); }
    void ForgetLateHolder(i::ObjectHolder* h); // (Ownership.cpp)

    // Lua skips a finalizer when it would call it with its count of nested C calls spent (a script
    // deep in pcalls, a chain of finalizers): the holder is freed later with its object, reference or
    // link still in it. Every holder's block is known to the host until Lua frees it; one freed still
    // holding something is finalized by the host at its next safe point (the next finalizer, the end of
    // a protected call, the close). (Ownership.cpp)
    void TrackHolder(i::ObjectHolder* h);
    void FinalizeLostHolders()
    {
        if (!m_LostHolders.empty()) FinalizeLostHoldersNow();
    }

    // Temporaries made for the call in progress, destroyed when its guard ends.
    void PushCleanup(void* object, void (*destroy)(void*))
    {
        m_Cleanup.push_back({object, destroy, m_ScratchTop});
    }
    std::size_t CleanupDepth() const { return m_Cleanup.size(); }
    void UnwindCleanup(std::size_t depth);
    // Room for a temporary of the call in progress from a scratch stack that calls reuse, so converting
    // an argument allocates nothing once the stack has grown; null when it does not fit a block. The
    // room goes back when the guard ends; SetLastCleanup names the destructor once an object is in it.
    void* PushScratch(std::size_t size, std::size_t align);
    void SetLastCleanup(void (*destroy)(void*)) { m_Cleanup.back().destroy = destroy; }

    // Runs work on the state in a protected call; a Lua error it raises is reported and the collector
    // recovered. Any Lua API use from native code that may allocate goes through here (or a call).
    // The host is current meanwhile, so what its scripts and finalizers report goes to this state; with
    // the current-host stack full, the work does not run and refused reports it (by default a line of
    // its own).
    void RunProtected(const std::function<void(lua_State*)>& work, const std::function<void()>& refused = {});

protected:
    // At the end of a call into the state: the lost holders, and the closes postponed.
    void Settle()
    {
        FinalizeLostHolders();
        if (!s_Postponed.empty()) ClosePostponed();
    }
    // After an error has unwound a call the engine made, which may have come from a finalizer: runs the
    // finalizers still pending and restarts the collector, which Lua 5.1 leaves idle after a finalizer
    // raised. Their errors are told once, and not at all when their text is the one already reported.
    void RecoverCollector(const std::string& reported);
    // Closes the state: the finalizers of all remaining holders run; views read as gone once what
    // they hang on is finalized, in whatever order the finalizers come.
    void CloseState();
    // Destroys the descriptors and the arena; a derived host calls it after closing the state, so
    // the collector's deleters still find their classes.
    void ReleaseDeclarations();
    // What goes at once when the host is disposed of during a call (a derived host's name).
    virtual void Retire() {}

    lua_State* m_State = nullptr;

private:
    struct InFlight
    {
        const void* object;
        ko::misc::CLifeLink* link;
    };
    static inline std::vector<InFlight> s_InFlight;
    // (Ownership.cpp)
    static ko::misc::CLifeLink* FindInFlight(const void* object);
    // The finalizer of the host's first userdata, which therefore runs last when the state closes.
    // (Ownership.cpp)
    static int FinalizeLateHolders(lua_State* L);
    friend class CallGuard;
    // Reads what the tests check (tests/support/TestHooks.h).
    friend struct TestAccess;

    // (CallLua.h)
    template <typename R, typename... A> R CallByName(CallStatus& status, const char* name, const A&... args);
    template <typename R, typename... A> R CallOwned(CallStatus& status, const char* name, const A&... args);
    template <typename R, typename... A>
    R CallByNameUnprotected(CallStatus& status, const char* name, const A&... args);
    void EnterClass(i::GenericClass& cls);
    void InitializeAfterBases(i::GenericClass& cls, const std::vector<i::GenericClass*>& batch,
                              std::vector<i::GenericClass*>& done);
    void PlaceClass(lua_State* L, i::GenericClass& cls);
    void PlaceFunction(lua_State* L, i::GenericFunction& fn);
    void PlaceConstant(lua_State* L, i::GenericConstant& c);
    template <typename Leaf> void PlaceAt(lua_State* L, int table, const char* path, Leaf&& leaf);
    // The built-in casts and type queries every state gets. (Conversion.cpp)
    void RegisterBuiltins();
    i::OverloadSet& AddOverload(i::GenericFunction& fn);
    // Fills the look-up tables of the classes that have none yet.
    void BuildLookups();
    // PushGlobalByPath run in a protected call, so a script's __index that raises cannot end the
    // process: 1 = value pushed, 0 = nothing pushed, -1 = the error value pushed.
    int PushGlobalProtected(const char* name);
    int m_LookupRef = LUA_NOREF;

    i::GenericClass* FindClassByTypeSlow(i::TypeKey key) const;
    unsigned m_ClassGeneration = 1;
    struct TypeSlot
    {
        i::TypeKey key = nullptr;
        i::GenericClass* cls = nullptr;
    };
    static constexpr std::size_t TypeCacheSize = 256;
    mutable TypeSlot m_TypeCache[TypeCacheSize];

    std::map<i::TypeKey, i::GenericClass*> m_ClassesByType;
    // Every class ever registered, replaced ones too, so each is destroyed once.
    std::vector<i::GenericClass*> m_AllClasses;
    std::map<std::string, i::GenericClass*, std::less<>> m_ClassesByName;
    // Map nodes never move, so the closures carry pointers to their overload sets.
    std::map<std::string, i::OverloadSet, std::less<>> m_Functions;
    struct Cleanup
    {
        void* object;
        void (*destroy)(void*);
        std::size_t scratchTop; // the scratch stack's top before the entry
    };
    std::vector<Cleanup> m_Cleanup;
    static constexpr std::size_t ScratchBlock = 4096;
    std::vector<std::unique_ptr<unsigned char[]>> m_Scratch;
    std::size_t m_ScratchTop = 0; // an offset across the blocks
    std::vector<Placement> m_Placements;
    ko::BlockArena m_Arena{32768};
    std::vector<bool> m_RegistrationPushes;
    static void Unpin(CHost* host)
    {
        // Only from CloseAsked: a pin taken and dropped inside lua_close must not delete it again.
        if (--host->m_Pins == 0 && host->m_Life == Life::CloseAsked) Close(host);
    }
    // Deletes an unpinned host, or keeps it for later where the native stack is low.
    static void Close(CHost* host);
    // Closes the hosts kept for later, while the native stack has room.
    static void ClosePostponed();
    static inline std::vector<CHost*> s_Postponed;
    bool m_Postponed = false;
    bool m_Released = false;
    CallSite m_Site;
    std::set<std::string, std::less<>> m_Reported;
    int m_Pins = 0;
    Life m_Life = Life::Open;
    bool m_Recovering = false;
    std::vector<i::ObjectHolder*> m_LateHolders;
    // Every holder block Lua has not freed yet, each at its slot; and copies of the ones it freed
    // unfinalized. (Ownership.cpp)
    std::vector<i::ObjectHolder*> m_Holders;
    std::vector<i::ObjectHolder> m_LostHolders;
    static const std::size_t HolderBlockSize;
    static void HolderBlockFreed(void* ud, void* block, std::size_t size);
    void FinalizeLostHoldersNow();
    lua_State* m_AdoptOn = nullptr;
    int m_AdoptTop = 0;

    // The Lua heap's pressure handler: the allocating state collects at its next safe point.
    static void CollectSoon(void* ud);
};

// Restores the call clean-up stack to its depth at construction, also when a Lua error unwinds.
class CallGuard
{
public:
    explicit CallGuard(CHost* host)
        : m_Host(host), m_Depth(host->CleanupDepth()), m_InFlight(CHost::InFlightDepth()),
          m_AdoptOn(host->m_AdoptOn), m_AdoptTop(host->m_AdoptTop)
    {
    }
    ~CallGuard()
    {
        if (m_Host->CleanupDepth() > m_Depth) m_Host->UnwindCleanup(m_Depth);
        CHost::UnwindInFlight(m_InFlight);
        m_Host->m_AdoptOn = m_AdoptOn;
        m_Host->m_AdoptTop = m_AdoptTop;
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

private:
    CHost* m_Host;
    std::size_t m_Depth;
    std::size_t m_InFlight;
    lua_State* m_AdoptOn;
    int m_AdoptTop;
};

// Pushes the value at a dotted global path; false (nothing pushed) when it is nil or unreachable.
bool PushGlobalByPath(lua_State* L, const char* name);

// The text of an error value (a string or a number; else empty), read without converting the value in
// place: a conversion allocates, and outside a protected call the collection step it may start must not
// run a finalizer.
std::string ErrorText(lua_State* L, int index);

} // namespace mluabind

// The templates of CHost's calls need the class whole, and its users need them.
#include "lua/binding/Convert.h"
#include "lua/binding/CallLua.h"

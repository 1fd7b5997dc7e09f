// The binding layer's descriptors: what a registration declares about native classes, methods,
// functions, properties, constants, constructors and bases, and the userdata that stands for an object.
// How a script holds objects is carried by Ownership.h and Ownership.cpp, which state it.
#pragma once

#include <lua.hpp>

#include "lua/binding/Ownership.h"

#include "core/memory/LifeLink.h"
#include "core/memory/RefCountedObj.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace mluabind
{

class CHost;

// The closure of every registered free-function name.
int LuaGlobalFunctionDispatcher(lua_State* L);

namespace i
{

constexpr int NoMatch = 1000000;

inline int MulCost(int a, int b)
{
    const long long p = static_cast<long long>(a) * b;
    return p >= NoMatch ? NoMatch : static_cast<int>(p);
}

// One address per native type; equal for the same type, stable for the whole run.
using TypeKey = const void*;
template <typename T> struct TypeTag
{
    static char tag; // writable, so no linker ever folds two of them into one address
};
template <typename T> char TypeTag<T>::tag = 0;
template <typename T> TypeKey KeyOf()
{
    return &TypeTag<std::remove_cv_t<T>>::tag;
}

using SmallString = std::string;

class GenericClass;

// The object a call acts on: the caller's own holder (for ownership changes) and its object
// converted to the class that declared the method.
struct CallSelf
{
    ObjectHolder* holder;
    void* object;
    bool isConst;
};

// The "Parameters are:" text: one line per Lua value from first to last; "None\n" when empty.
void DescribeArguments(lua_State* L, int first, int last, std::string& out);

using ArgMatcher = int (*)(CHost* host, lua_State* L, int first, int offered, bool allowImplicit);

// What a parameter takes, as far as the Lua type of a value decides it: the types it takes at cost 1
// (exact) and 2 (conv), each a mask of 1 << lua type. A simple parameter's cost follows from the
// type alone; a class parameter (cls set) also takes a value its class can be built from.
struct ParamShape
{
    uint16_t exact;
    uint16_t conv;
    bool simple;
    const void* cls;
    bool isPtr;
};
constexpr int MaxShapedParams = 10;
using SignatureBuilder = void (*)(CHost* host, std::string& out);

class GenericMethodPolicy
{
public:
    virtual ~GenericMethodPolicy() = default;
    // argBase: the Lua stack position of argument 1 of the call the policy guards.
    virtual void BeforeCall(CHost* host, lua_State* L, ObjectHolder* holder, bool isConst, int argBase) {}
    virtual int AfterCall(CHost* host, lua_State* L, ObjectHolder* holder, bool isConst, int results)
    {
        return results;
    }
    // The policy as a listing of the API writes it after the member (" adopt 1").
    virtual void Note(std::string& out) const {}
};

// Moves ownership at a call: -1 the result becomes Lua's, 0 the object itself and n >= 1 argument n
// become native code's.
class AdoptPolicy : public GenericMethodPolicy
{
public:
    explicit AdoptPolicy(int index) : m_Index(index) {}
    void BeforeCall(CHost* host, lua_State* L, ObjectHolder* holder, bool isConst, int argBase) override;
    int AfterCall(CHost* host, lua_State* L, ObjectHolder* holder, bool isConst, int results) override;
    int Index() const { return m_Index; }
    void Note(std::string& out) const override { out += " adopt " + std::to_string(m_Index); }

private:
    int m_Index;
};

// Keeps argument n (n >= 1) alive as long as the new object a constructor or function returns: for
// objects that keep using what they were made from, in whatever order the collector finds them.

class KeepAlivePolicy : public GenericMethodPolicy
{
public:
    explicit KeepAlivePolicy(int index) : m_Index(index) {}
    int AfterCall(CHost* host, lua_State* L, ObjectHolder* holder, bool isConst, int results) override;
    void Note(std::string& out) const override { out += " keep " + std::to_string(m_Index); }

private:
    int m_Index;
};

class DeclaratedClass
{
public:
    explicit DeclaratedClass(const char* name) : ShortName(name ? name : ""), FullName(ShortName) {}
    virtual ~DeclaratedClass() = default;
    SmallString ShortName;
    SmallString FullName;
};

class GenericMethod
{
public:
    GenericMethod(const char* name, bool isConst, bool selfFirst, ArgMatcher matcher, SignatureBuilder sig,
                  GenericMethodPolicy* policy)
        : IsConst(isConst), SelfFirst(selfFirst), Name(name), Matcher(matcher), Signature(sig),
          Policy(policy), Order(NextOrder++)
    {
    }
    virtual ~GenericMethod();
    virtual int Call(CHost* host, lua_State* L, void* object) = 0;

    // Inline: a method value's call runs both on every call.
    int GetMatchCost(CHost* host, lua_State* L, const CallSelf& self) const
    {
        if (self.isConst && !IsConst) return NoMatch;
        const int factor = !self.isConst && IsConst ? 2 : 1;
        int first = 1;
        if (SelfFirst)
        {
            if (lua_type(L, 1) != LUA_TUSERDATA || lua_touserdata(L, 1) != self.holder) return NoMatch;
            first = 2;
        }
        // No parameters: what the matcher would answer, from the count alone.
        const int cost =
            NoParams ? (lua_gettop(L) == first - 1 ? 1 : NoMatch) : Matcher(host, L, first, 0, true);
        return cost >= NoMatch ? NoMatch : MulCost(cost, factor);
    }
    int Invoke(CHost* host, lua_State* L, const CallSelf& self)
    {
        if (SelfFirst) lua_remove(L, 1);
        if (Policy) Policy->BeforeCall(host, L, self.holder, IsConst, 1);
        int n = Call(host, L, self.object);
        if (Policy) n = Policy->AfterCall(host, L, self.holder, IsConst, n);
        return n;
    }
    void Describe(CHost* host, std::string& out) const;

    bool IsConst;
    bool SelfFirst;
    // Whether a result can be an object (which may have to keep its parent alive); false for
    // numbers, texts and no result.
    bool MayPushObject = true;
    bool NoParams = false; // set where the method is known to take no arguments
    SmallString Name;
    ArgMatcher Matcher;
    SignatureBuilder Signature;
    GenericMethodPolicy* Policy;
    // The parameters and the result as the API tables write them (for listing what a state exposes).
    SignatureBuilder Notes = nullptr;
    SignatureBuilder ResultNote = nullptr;
    // How the result reaches Lua: "copy", "counted" or "view" (Ret::Kind); null for unknown.
    SignatureBuilder ResultKind = nullptr;
    // Declaration order: methods are kept sorted by name for look-up.
    unsigned Order;
    static inline unsigned NextOrder = 0;
};

class GenericFunction : public DeclaratedClass
{
public:
    // argCount: the number of Lua arguments the matcher accepts in a call, -1 when it varies.
    GenericFunction(const char* name, ArgMatcher matcher, SignatureBuilder sig, GenericMethodPolicy* policy,
                    int argCount = -1)
        : DeclaratedClass(name), Matcher(matcher), Signature(sig), Policy(policy), ArgCount(argCount)
    {
    }
    ~GenericFunction() override;
    virtual int Call(CHost* host, lua_State* L) = 0;

    ArgMatcher Matcher;
    SignatureBuilder Signature;
    GenericMethodPolicy* Policy;
    int ArgCount;
    bool MayPushObject = true;        // as GenericMethod's
    SignatureBuilder Notes = nullptr; // as GenericMethod's
    SignatureBuilder ResultNote = nullptr;
    SignatureBuilder ResultKind = nullptr; // as GenericMethod's

    // The parameters' shapes (null when unknown), and from them, for the classes registered at
    // filter generation FilterGeneration, the Lua types that cannot match each parameter.
    const ParamShape* Shapes = nullptr;
    unsigned FilterGeneration = 0;
    bool Filtered = false;  // Reject is usable
    bool AllSimple = false; // the cost follows from the types alone
    uint16_t Reject[MaxShapedParams] = {};
    void BuildFilter(CHost* host, unsigned generation);
};

// Every overload registered under one full name, in registration order, with the overloads grouped
// by argument count so a call only weighs those that can take its arguments. The function's closure
// carries it as an upvalue.
struct OverloadSet
{
    std::string name;
    CHost* host = nullptr; // the host whose state calls the set
    std::vector<GenericFunction*> all;
    std::vector<std::vector<GenericFunction*>> byCount; // empty while some overload's count varies
    bool anyCount = false;
    // The argument types of the last call whose choice the types alone made, and its winner, while
    // the classes stay as they were (a loop calls with the same types again and again).
    mutable uint64_t lastTypes = ~uint64_t(0);
    mutable unsigned lastGeneration = 0;
    mutable GenericFunction* lastWinner = nullptr;

    void Add(GenericFunction* f);
};

class GenericConstant : public DeclaratedClass
{
public:
    using DeclaratedClass::DeclaratedClass;
    virtual void Push(CHost* host, lua_State* L) = 0;
};

class GenericMember
{
public:
    virtual ~GenericMember() = default;
    bool MayPushObject = true;           // as GenericMethod's
    SignatureBuilder TypeNote = nullptr; // the value's type as the API tables write it
    bool Writable = false;               // a script may assign it
    virtual int Get(CHost* host, lua_State* L, const CallSelf& self) { return 0; }
    virtual int Set(CHost* host, lua_State* L, const CallSelf& self, int valueIndex) { return 0; }
};

class ClassConvertAdapter
{
public:
    virtual ~ClassConvertAdapter() = default;
    virtual TypeKey BaseType() const = 0;
    virtual GenericClass* GetTargetGenericClass(CHost* host) = 0;
    // The base's class when it is registered, without reporting a missing one.
    virtual GenericClass* PeekTargetGenericClass(CHost* host) { return nullptr; }
    virtual void* UpCast(void* object) const = 0;
    virtual bool CanDownCast() const { return false; }
    virtual void* DownCast(void* object) const { return nullptr; }
    virtual bool ExportsConstants() const { return false; }
    // Whether an object's up-cast depends on its address alone, so it can be kept while the address is.
    virtual bool FixedPerObject() const { return false; }
};

// A link that is not native inheritance (a smart pointer to its pointee): up only.
class ClassUpCastConvertAdapter : public ClassConvertAdapter
{
public:
    using Cast = void* (*)(void*);
    ClassUpCastConvertAdapter(TypeKey base, const char* baseName, Cast up)
        : m_Base(base), m_BaseName(baseName), m_Up(up)
    {
    }
    TypeKey BaseType() const override { return m_Base; }
    GenericClass* GetTargetGenericClass(CHost* host) override;
    GenericClass* PeekTargetGenericClass(CHost* host) override;
    void* UpCast(void* object) const override { return object && m_Up ? m_Up(object) : nullptr; }

private:
    TypeKey m_Base;
    const char* m_BaseName;
    Cast m_Up;
    GenericClass* m_Target = nullptr;
};

// Native inheritance: up-casts, checked down-casts, and the base's constants shown on the class.
class ClassInheritanceConvertAdapter : public ClassUpCastConvertAdapter
{
public:
    ClassInheritanceConvertAdapter(TypeKey base, const char* baseName, Cast up, Cast down)
        : ClassUpCastConvertAdapter(base, baseName, up), m_Down(down)
    {
    }
    bool CanDownCast() const override { return true; }
    void* DownCast(void* object) const override { return object && m_Down ? m_Down(object) : nullptr; }
    bool ExportsConstants() const override { return true; }
    bool FixedPerObject() const override { return true; }

private:
    Cast m_Down;
};

struct CustomClass
{
    struct Constructor
    {
        using Creator = void* (*)(CHost* host, lua_State* L, int first);
        TypeKey key;
        ArgMatcher matcher;
        SignatureBuilder signature;
        Creator creator;
        GenericMethodPolicy* policy;
        bool copy;
        int argCount;
        SignatureBuilder notes = nullptr; // as GenericMethod's
        // Builds the object in the given room instead of on the heap (call temporaries); may be null.
        using Placer = void* (*)(void* where, CHost* host, lua_State* L, int first);
        Placer placer = nullptr;
    };
};

enum OperatorId
{
    OpAdd = 0,
    OpSub,
    OpMul,
    OpDiv,
    OpMod,
    OpUnm,
    OpEq,
    OpLt,
    OpLe,
    OpToString,
    OpConcat,
    OpCall,
    OperatorCount
};
extern const char* const OperatorNames[OperatorCount];

// What a name read on an object of one class stands for, resolved once over the class and its
// bases by the same rules a search at every read would follow.
struct MemberLookup
{
    enum Kind : uint8_t
    {
        Method,
        Property,
        Constant
    };
    Kind kind = Method;
    // Method: the holder's class reaches the declaring class (else the call finds no object).
    bool reachable = true;
    // Method: reachable through native inheritance only, so an object's up-cast can be kept.
    bool fixedCast = false;
    const GenericClass* where = nullptr; // the class that declares the member
    std::size_t first = 0, count = 0;    // method: the run of overloads in where's methods
    const char* name = nullptr;          // the declared name
    std::string key;                     // the name it is found under
    GenericMember* member = nullptr;
    GenericConstant* constant = nullptr;
    // Up-casts from the holder's object to where, in order.
    std::vector<const ClassConvertAdapter*> casts;

    void* Cast(void* object) const
    {
        for (const ClassConvertAdapter* a : casts) object = a->UpCast(object);
        return object;
    }
};

// A method value's upvalue: the holder it acts on (also kept as the second upvalue, so the object
// lives as long as the value), the method run it calls, the host, and what a call would otherwise
// look up again.
struct MethodBinding
{
    ObjectHolder* holder;
    const MemberLookup* entry;
    CHost* host;
    GenericMethod* only; // the method when the name has one overload
    // The last up-cast made, while the holder's object is castFrom (a fixedCast entry only).
    void* castFrom;
    void* castTo;
};

class GenericClass : public DeclaratedClass
{
public:
    using Destroyer = void (*)(void*);
    GenericClass(const char* name, TypeKey key, const char* rttiName, Destroyer destroy);
    ~GenericClass() override;

    bool AddMethod(const char* name, GenericMethod* method);
    bool AddConstructor(CustomClass::Constructor* constructor);
    bool AddProperty(const char* name, GenericMember* member);
    bool AddConstant(const char* name, GenericConstant* constant);
    bool AddOperator(int id, GenericMethod* method);
    bool AddBase(ClassConvertAdapter* adapter);

    void Initialize(CHost* host);
    bool IsDerivedFrom(TypeKey key) const { return key == m_Key || m_BasePaths.count(key) != 0; }
    void* UpCastTo(CHost* host, TypeKey key, void* object) const;
    void* ConvertTo(CHost* host, TypeKey key, void* object) const;
    bool CanConstructFrom(CHost* host, lua_State* L, int index) const;
    void* ConstructObjectFrom(CHost* host, lua_State* L, int index) const;
    // The same temporary built in the host's scratch room, destroyed when the call's guard ends; null
    // (nothing made) where the class or its constructor cannot be placed: counted classes, policies.
    void* PlaceObjectFrom(CHost* host, lua_State* L, int index) const;
    // What placing an object of this class needs.
    void SetPlacement(std::size_t size, std::size_t align, Destroyer destroyInPlace)
    {
        m_PlaceSize = size, m_PlaceAlign = align, m_DestroyInPlace = destroyInPlace;
    }

    // Pushes a new holder with this class's metatable: object null, owned 1, const 0.
    ObjectHolder* NewObjectHolder(lua_State* L);
    // Pushes a holder for object with the given flags; it holds the object as the class's kind says. A
    // counted object that nothing holds and nobody adopts is refused (reported once per member, nil
    // pushed, null returned).
    ObjectHolder* PushObject(lua_State* L, void* object, bool owned, bool isConst);
    // Pushes a view of object (not owned). A counted object's view is its counted holder made before
    // while that one lives, so handing the same object to Lua again and again (an event's window)
    // makes no new holder and keeps the method values already read on it.
    ObjectHolder* PushView(lua_State* L, void* object, bool isConst);
    // Pushes another holder of the object source stands for (object is that one as this class): a cast.
    // It checks what source checks; an unchecked one is pushed as its class's kind says.
    ObjectHolder* PushSharing(lua_State* L, void* object, const ObjectHolder& source);
    void PushMetatable(lua_State* L);

    TypeKey Key() const { return m_Key; }
    const std::string& RttiName() const { return m_RttiName; }
    Destroyer Destroy() const { return m_Destroy; }
    bool HasConstructors() const { return !m_Constructors.empty(); }
    bool HasImplicitConstructors() const { return m_ImplicitConstructors != 0; }
    void ExportConstants(CHost* host, lua_State* L, int table);

    static int LuaMethodCallProxieFunction(lua_State* L);
    // The value of a method read through the class's look-up table: upvalues the holder and the
    // MemberLookup of the method run.
    static int MethodValueCall(lua_State* L);
    static int ConstructorCallDispatcher(lua_State* L);
    static int LuaOperatorCallProxieFunction(lua_State* L);
    static int MetaOperatorIndex(lua_State* L);
    static int MetaOperatorNewIndex(lua_State* L);
    static int Deleter(lua_State* L);
    // What the finalizer does: lets go of what the holder keeps (its object, reference or link).
    static void FinalizeHolder(ObjectHolder* h);

    // Objects of this class (iterators) keep alive the object whose method or operand made them.
    bool KeepsParent = false;

    // The kind, as declared or, for a class derived natively from a counted or engine-owned class, as
    // its base's. Counted: hold takes a reference (adopt: the object is new and only its holder has it)
    // and gives what drop lets go, or null where the object cannot be counted (one that lives inside
    // another). Engine-owned: link gives the object's life link.
    using HoldFn = void* (*)(void* object, bool adopt);
    using DropFn = void (*)(void* hold);
    using LinkFn = ko::misc::CLifeLink* (*)(void* object);
    void SetKind(Kind kind) { m_Kind = kind; }
    // refusesUnheld: hold giving null means the object is at count 0 (being made or destroyed), not
    // that it cannot be counted, so no holder may be made of it.
    void SetCounted(HoldFn hold, DropFn drop, bool refusesUnheld = false)
    {
        m_Kind = Kind::Counted;
        m_Hold = hold;
        m_Drop = drop;
        m_RefusesUnheld = refusesUnheld;
    }
    void SetEngineOwned(LinkFn link)
    {
        m_Kind = Kind::EngineOwned;
        m_Link = link;
    }
    Kind GetKind() const { return m_KindBase ? m_KindBase->GetKind() : m_Kind; }
    bool IsCounted() const { return GetKind() == Kind::Counted; }
    bool IsEngineOwned() const { return GetKind() == Kind::EngineOwned; }
    // A reference to a live object of this class, for a holder; null where none can be taken.
    void* HoldOf(void* object, bool adopt) const
    {
        if (m_KindBase) return m_KindBase->HoldOf(m_KindLink->UpCast(object), adopt);
        return m_Hold ? m_Hold(object, adopt) : nullptr;
    }
    DropFn DropOf() const { return m_KindBase ? m_KindBase->DropOf() : m_Drop; }
    bool RefusesUnheld() const { return m_KindBase ? m_KindBase->RefusesUnheld() : m_RefusesUnheld; }
    void DropHold(void* hold) const
    {
        if (m_KindBase)
            m_KindBase->DropHold(hold);
        else if (m_Drop)
            m_Drop(hold);
    }
    ko::misc::CLifeLink* LinkOf(void* object) const
    {
        if (m_KindBase) return m_KindBase->LinkOf(m_KindLink->UpCast(object));
        return m_Link ? m_Link(object) : nullptr;
    }

    // What the class declares, for listing what a state exposes (methods sorted by name).
    const std::vector<std::pair<const char*, GenericMethod*>>& Methods() const { return m_Methods; }
    const std::vector<CustomClass::Constructor*>& Constructors() const { return m_Constructors; }
    const std::vector<std::pair<SmallString, GenericMember*>>& Properties() const { return m_Properties; }
    const std::vector<std::pair<SmallString, GenericConstant*>>& Constants() const { return m_Constants; }
    const std::vector<std::pair<int, GenericMethod*>>& Operators() const { return m_Operators; }
    const std::map<TypeKey, ClassConvertAdapter*>& Bases() const { return m_Bases; }

    // Fills the class's look-up table (one per state, name -> MemberLookup) once every class it
    // reaches is registered; until then reads take the general path. True when it is filled.
    bool BuildLookup(CHost* host, lua_State* L);
    // Pushes the look-up table, made empty on first use.
    void PushLookupTable(lua_State* L);

private:
    friend class ::mluabind::CHost;
    using MethodEntry = std::pair<const char*, GenericMethod*>;

    static int ConstructorCall(lua_State* L);
    static int IndexFast(lua_State* L);
    static int IndexMember(lua_State* L);
    static int IndexKept(lua_State* L);
    // Gives the holder at 1 a metatable of its own whose __index is a table of its method values.
    static int OwnMetatable(lua_State* L);
    int ReadMember(lua_State* L, ObjectHolder* h, const MemberLookup& entry) const;
    bool Reaches(CHost* host) const;
    bool BuildUpCast(TypeKey key, std::vector<const ClassConvertAdapter*>& out) const;
    bool FindPropertyPath(CHost* host, const char* name, MemberLookup& entry) const;
    void CollectNames(CHost* host, std::vector<const char*>& names) const;

    bool FindMethod(CHost* host, const char* name, const GenericClass*& where, const char*& declared) const;
    int IndexProperty(CHost* host, lua_State* L, const char* name, const CallSelf& self) const;
    bool NewIndexProperty(CHost* host, lua_State* L, const char* name, const CallSelf& self) const;

    std::map<TypeKey, ClassConvertAdapter*> m_Bases;
    Kind m_Kind = Kind::Unset;
    HoldFn m_Hold = nullptr;
    DropFn m_Drop = nullptr;
    bool m_RefusesUnheld = false;
    LinkFn m_Link = nullptr;
    // The native base link to the counted or engine-owned class whose kind this class takes.
    const ClassConvertAdapter* m_KindLink = nullptr;
    const GenericClass* m_KindBase = nullptr;
    TypeKey m_Key;
    std::string m_RttiName;
    Destroyer m_Destroy;
    std::size_t m_PlaceSize = 0, m_PlaceAlign = 0;
    Destroyer m_DestroyInPlace = nullptr;
    std::vector<MethodEntry> m_Methods;
    std::vector<CustomClass::Constructor*> m_Constructors;
    int m_ImplicitConstructors = 0; // one argument, not the copy constructor
    // Methods and operators are sorted once the class is placed (Initialize), not on every add.
    bool m_Unsorted = false;
    bool m_Initialized = false;
    void SortDeclarations();
    // Takes what a new holder of object keeps (a reference, or a life link with a reference of its own)
    // before anything allocates; false when the object is refused (reported, nothing taken). owned
    // becomes true where the push adopts the result of the call in progress.
    bool TakeHold(lua_State* L, void* object, bool& owned, void*& hold, ko::misc::CLifeLink*& link) const;
    // The one place a holder of an object is made: hold or link (already taken) goes into it, or back
    // when a Lua error ends the allocation.
    ObjectHolder* PushHolder(lua_State* L, void* object, bool owned, bool isConst, void* hold,
                             ko::misc::CLifeLink* link);
    std::vector<std::pair<SmallString, GenericMember*>> m_Properties;
    std::vector<std::pair<SmallString, GenericConstant*>> m_Constants;
    std::vector<std::pair<int, GenericMethod*>> m_Operators;
    std::map<TypeKey, std::vector<GenericClass*>> m_BasePaths;
    std::vector<std::unique_ptr<MemberLookup>> m_Lookups;
    // The look-up by the address of the key's characters: Lua keeps one copy of every live string,
    // and the look-up table keeps these keys alive, so an address found here is this very name.
    std::vector<std::pair<const char*, const MemberLookup*>> m_ByAddress;
    unsigned m_AddressShift = 0;
    const MemberLookup* FindByAddress(const char* key) const
    {
        if (m_ByAddress.empty()) return nullptr;
        const std::size_t mask = m_ByAddress.size() - 1;
        for (std::size_t k = HashAddress(key);; k = (k + 1) & mask)
        {
            const auto& slot = m_ByAddress[k];
            if (slot.first == key) return slot.second;
            if (!slot.first) return nullptr;
        }
    }
    std::size_t HashAddress(const char* key) const
    {
        return std::size_t((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> m_AddressShift);
    }
    int m_LookupRef = LUA_NOREF;
    bool m_LookupBuilt = false;
    bool m_LooksUpData = false; // the look-up holds properties or constants, not only methods
    // The holders' metatable once made, and the weak table of counted views by object address. The table
    // is no keep-alive (its holders count their objects): it stays so that a counted object handed to a
    // script again and again is the same value there, with the method values already read on it.
    int m_MetatableRef = LUA_NOREF;
    int m_ViewsRef = LUA_NOREF;
};

// Destroys an arena-placed descriptor without freeing its memory.
template <typename T> void DestroyDeclaration(T* p)
{
    if (p) p->~T();
}

} // namespace i
} // namespace mluabind

// Declaring native classes, free functions and constants to Lua. A registration reads:
//
//   host.BeginRegistration();
//   host.RegisterNamespace(DeclareNamespace("ko").AddNamespace(DeclareNamespace("misc")
//       .AddClass(Class<FloatVector>("FloatVector")
//           .Constructor<float, float>()
//           .Property("X", &FloatVector::X)
//           .Method("Dot", &FloatVector::Dot)
//           .Operator(OpAdd, &AddVectors))
//       .AddFunction(Function("GetAngle", &GetAngle))));
//   host.EndRegistration();
//
// Argument and result conversions are deduced from the function types.
#pragma once

#include "lua/binding/Host.h"

#include <tuple>
#include <typeinfo>

namespace mluabind
{
namespace i
{

template <typename F> struct FnTraits;
template <typename R, typename... A> struct FnTraits<R (*)(A...)>
{
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr bool IsMember = false;
    static constexpr bool IsConst = false;
};
template <typename R, typename... A> struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)>
{
};
template <typename R, typename K, typename... A> struct FnTraits<R (K::*)(A...)>
{
    using Result = R;
    using Class = K;
    using Args = std::tuple<A...>;
    static constexpr bool IsMember = true;
    static constexpr bool IsConst = false;
};
template <typename R, typename K, typename... A>
struct FnTraits<R (K::*)(A...) const> : FnTraits<R (K::*)(A...)>
{
    static constexpr bool IsConst = true;
};
template <typename R, typename K, typename... A>
struct FnTraits<R (K::*)(A...) noexcept> : FnTraits<R (K::*)(A...)>
{
};
template <typename R, typename K, typename... A>
struct FnTraits<R (K::*)(A...) const noexcept> : FnTraits<R (K::*)(A...) const>
{
};

template <typename T> void* Allocate()
{
    return CHost::AllocateDeclaration(sizeof(T));
}
template <typename T, typename... Args> T* Make(Args&&... args)
{
    return new (Allocate<T>()) T(std::forward<Args>(args)...);
}

// Whether a value of declared type R reaches Lua as an object holder.
template <typename R>
constexpr bool PushesObject =
    std::is_class_v<std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<R>>>>>;

template <typename Tuple> struct SigOf;
template <typename... A> struct SigOf<std::tuple<A...>>
{
    static constexpr ArgMatcher Matcher = &MatchArgs<A...>;
    static constexpr SignatureBuilder Builder = &BuildSignature<A...>;
    static constexpr SignatureBuilder Notes = &BuildNotes<A...>;
    static const ParamShape* Shapes()
    {
        if constexpr (sizeof...(A) == 0 || sizeof...(A) > MaxShapedParams)
            return nullptr;
        else
        {
            static constexpr ParamShape shapes[] = {Arg<A>::Shape()...};
            return shapes;
        }
    }
};

// Calls f with arguments taken from the stack at first, first + 1, ... and pushes its result.
template <typename R, typename... A, typename F, std::size_t... I>
int InvokeWith([[maybe_unused]] CHost* host, [[maybe_unused]] lua_State* L, [[maybe_unused]] int first, F&& f,
               std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>)
    {
        f(Arg<A>::Get(host, L, first + static_cast<int>(I))...);
        return 0;
    }
    else
        return Ret<R>::Push(host, L, f(Arg<A>::Get(host, L, first + static_cast<int>(I))...));
}
template <typename R, typename Tuple> struct Invoker;
template <typename R, typename... A> struct Invoker<R, std::tuple<A...>>
{
    template <typename F> static int Run(CHost* host, lua_State* L, int first, F&& f)
    {
        return InvokeWith<R, A...>(host, L, first, std::forward<F>(f), std::index_sequence_for<A...>{});
    }
};

template <typename Tuple> struct SelfAndRest;
template <typename S, typename... A> struct SelfAndRest<std::tuple<S, A...>>
{
    using Self = S;
    using Rest = std::tuple<A...>;
};

// A member function of T (or of one of its bases).
template <typename T, typename F> class MC : public GenericMethod
{
    using Tr = FnTraits<F>;

public:
    MC(const char* name, F f, bool selfFirst, GenericMethodPolicy* policy)
        : GenericMethod(name, Tr::IsConst, selfFirst, SigOf<typename Tr::Args>::Matcher,
                        SigOf<typename Tr::Args>::Builder, policy),
          m_Fn(f)
    {
        MayPushObject = PushesObject<typename Tr::Result>;
        NoParams = std::tuple_size_v<typename Tr::Args> == 0;
        Notes = SigOf<typename Tr::Args>::Notes;
        ResultNote = &Ret<typename Tr::Result>::Note;
        ResultKind = &Ret<typename Tr::Result>::Kind;
    }
    int Call(CHost* host, lua_State* L, void* object) override
    {
        T* self = static_cast<T*>(object);
        return Invoker<typename Tr::Result, typename Tr::Args>::Run(
            host, L, 1,
            [&](auto&&... a) -> decltype(auto) { return (self->*m_Fn)(std::forward<decltype(a)>(a)...); });
    }

private:
    F m_Fn;
};

// A free function that takes the object first (T&, const T&, T* or const T*).
template <typename T, typename F> class GMC : public GenericMethod
{
    using Tr = FnTraits<F>;
    using Self = typename SelfAndRest<typename Tr::Args>::Self;
    using Rest = typename SelfAndRest<typename Tr::Args>::Rest;
    using SelfD = std::remove_reference_t<Self>;
    static constexpr bool SelfConst =
        std::is_pointer_v<SelfD> ? std::is_const_v<std::remove_pointer_t<SelfD>> : std::is_const_v<SelfD>;

public:
    GMC(const char* name, F f, bool selfFirst, GenericMethodPolicy* policy)
        : GenericMethod(name, SelfConst, selfFirst, SigOf<Rest>::Matcher, SigOf<Rest>::Builder, policy),
          m_Fn(f)
    {
        MayPushObject = PushesObject<typename Tr::Result>;
        NoParams = std::tuple_size_v<Rest> == 0;
        Notes = SigOf<Rest>::Notes;
        ResultNote = &Ret<typename Tr::Result>::Note;
        ResultKind = &Ret<typename Tr::Result>::Kind;
    }
    int Call(CHost* host, lua_State* L, void* object) override
    {
        T* self = static_cast<T*>(object);
        return Invoker<typename Tr::Result, Rest>::Run(
            host, L, 1,
            [&](auto&&... a) -> decltype(auto)
            {
                if constexpr (std::is_pointer_v<SelfD>)
                    return m_Fn(self, std::forward<decltype(a)>(a)...);
                else
                    return m_Fn(*self, std::forward<decltype(a)>(a)...);
            });
    }

private:
    F m_Fn;
};

template <typename F> class FunctionClass : public GenericFunction
{
    using Tr = FnTraits<F>;

public:
    FunctionClass(const char* name, F f, GenericMethodPolicy* policy)
        : GenericFunction(name, SigOf<typename Tr::Args>::Matcher, SigOf<typename Tr::Args>::Builder, policy,
                          int(std::tuple_size_v<typename Tr::Args>)),
          m_Fn(f)
    {
        MayPushObject = PushesObject<typename Tr::Result>;
        Shapes = SigOf<typename Tr::Args>::Shapes();
        Notes = SigOf<typename Tr::Args>::Notes;
        ResultNote = &Ret<typename Tr::Result>::Note;
        ResultKind = &Ret<typename Tr::Result>::Kind;
    }
    int Call(CHost* host, lua_State* L) override
    {
        return Invoker<typename Tr::Result, typename Tr::Args>::Run(
            host, L, 1, [&](auto&&... a) -> decltype(auto) { return m_Fn(std::forward<decltype(a)>(a)...); });
    }

private:
    F m_Fn;
};

// A constant: numbers by value, objects by pointer (a non-owning view).
template <typename V> class CCt : public GenericConstant
{
public:
    CCt(const char* name, V value) : GenericConstant(name), m_Value(value) {}
    void Push(CHost* host, lua_State* L) override
    {
        if (Ret<V>::Push(host, L, m_Value) == 0) lua_pushnil(L);
    }

private:
    V m_Value;
};

// A data member at a fixed place in the object.
template <typename T, typename K, typename M> class MbC : public GenericMember
{
public:
    explicit MbC(M K::*member) : m_Member(member)
    {
        // A class member is pushed as a view into the object; a pointer to a class as that object.
        MayPushObject = PushesObject<M>;
        TypeNote = &BuildNotes<std::remove_cv_t<M>>;
        Writable = !std::is_const_v<M> && std::is_copy_assignable_v<std::remove_cv_t<M>>;
    }
    int Get(CHost* host, lua_State* L, const CallSelf& self) override
    {
        T* object = static_cast<T*>(self.object);
        M& value = object->*m_Member;
        if constexpr (std::is_class_v<std::remove_cv_t<M>>)
        {
            // Read through a const object or declared const: a const reference, so a value is copied.
            if (self.isConst || std::is_const_v<M>) return Ret<const M&>::Push(host, L, value);
            return Ret<M*>::PushClassPointer(host, L, &value, false);
        }
        else
            return Ret<M>::Push(host, L, value);
    }
    int Set(CHost* host, lua_State* L, const CallSelf& self, int valueIndex) override
    {
        using V = std::remove_cv_t<M>;
        if constexpr (std::is_const_v<M>)
            host->ReportErrorOn(L,
                                "MemberClass::PerformNewIndexOperator: can't assign to a const variable.\n");
        else if constexpr (!std::is_copy_assignable_v<V>)
            host->ReportErrorOn(L,
                                "MemberClass::PerformNewIndexOperator: left value has no assign operator.\n");
        else
        {
            using P = std::conditional_t<std::is_class_v<V>, const V&, V>;
            if (Arg<P>::Cost(host, L, valueIndex, true) >= NoMatch)
            {
                host->ReportErrorOn(
                    L, "MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n");
                return 0;
            }
            CallGuard guard(host);
            static_cast<T*>(self.object)->*m_Member = Arg<P>::Get(host, L, valueIndex);
        }
        return 0;
    }

private:
    M K::*m_Member;
};

// Calls a getter or setter given as a member function of T or a free function taking T first.
template <typename T, typename F, typename... A> decltype(auto) CallAccessor(F f, T* object, A&&... a)
{
    if constexpr (std::is_member_function_pointer_v<F>)
        return (object->*f)(std::forward<A>(a)...);
    else
    {
        using Self = std::tuple_element_t<0, typename FnTraits<F>::Args>;
        if constexpr (std::is_pointer_v<std::remove_reference_t<Self>>)
            return f(object, std::forward<A>(a)...);
        else
            return f(*object, std::forward<A>(a)...);
    }
}

template <typename F> struct SetterArg
{
    using Args = typename FnTraits<F>::Args;
    using type = std::conditional_t<FnTraits<F>::IsMember, std::tuple_element_t<0, Args>,
                                    std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
};
template <> struct SetterArg<std::nullptr_t>
{
    using type = int;
};

// A property made of a getter and an optional setter.
template <typename T, typename G, typename S> class FPC : public GenericMember
{
public:
    FPC(G getter, S setter) : m_Get(getter), m_Set(setter)
    {
        MayPushObject = PushesObject<typename FnTraits<G>::Result>;
        TypeNote = &Ret<typename FnTraits<G>::Result>::Note;
        Writable = !std::is_same_v<S, std::nullptr_t>;
    }
    int Get(CHost* host, lua_State* L, const CallSelf& self) override
    {
        using R = typename FnTraits<G>::Result;
        return Ret<R>::Push(host, L, CallAccessor(m_Get, static_cast<T*>(self.object)));
    }
    int Set(CHost* host, lua_State* L, const CallSelf& self, int valueIndex) override
    {
        if constexpr (std::is_same_v<S, std::nullptr_t>)
            host->ReportErrorOn(
                L, "FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available.\n");
        else
        {
            using P = typename SetterArg<S>::type;
            if (self.isConst)
            {
                host->ReportErrorOn(
                    L,
                    "FreePropertyClass::PerformNewIndexOperator: can't change property at const object.\n");
                return 0;
            }
            if (Arg<P>::Cost(host, L, valueIndex, true) >= NoMatch)
            {
                ReportSetterMismatch(host, L, valueIndex);
                return 0;
            }
            CallGuard guard(host);
            CallAccessor(m_Set, static_cast<T*>(self.object), Arg<P>::Get(host, L, valueIndex));
        }
        return 0;
    }

private:
    G m_Get;
    S m_Set;
};

template <typename T, typename... A, std::size_t... I>
T* CreateWith([[maybe_unused]] CHost* host, [[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
              std::index_sequence<I...>)
{
    return new T(Arg<A>::Get(host, L, first + static_cast<int>(I))...);
}
template <typename T, typename... A> void* Create(CHost* host, lua_State* L, int first)
{
    return CreateWith<T, A...>(host, L, first, std::index_sequence_for<A...>{});
}
template <typename T, typename... A, std::size_t... I>
T* PlaceWith(void* where, [[maybe_unused]] CHost* host, [[maybe_unused]] lua_State* L,
             [[maybe_unused]] int first, std::index_sequence<I...>)
{
    return new (where) T(Arg<A>::Get(host, L, first + static_cast<int>(I))...);
}
template <typename T, typename... A> void* Place(void* where, CHost* host, lua_State* L, int first)
{
    return PlaceWith<T, A...>(where, host, L, first, std::index_sequence_for<A...>{});
}
template <typename T> void DestroyInPlaceAs(void* object)
{
    static_cast<T*>(object)->~T();
}
// A class whose destructor is not public (a singleton manager) is never owned by Lua: nothing to free.
template <typename T> void DestroyAs(void* object)
{
    // A state dropped by a script may be running a call at that moment.
    if constexpr (std::is_base_of_v<CHost, T>)
        CHost::Dispose(static_cast<T*>(object));
    else if constexpr (std::is_destructible_v<T>)
        delete static_cast<T*>(object);
}

// The holds of a class whose objects count their holders through ko::misc::CRefCountedObj.
template <typename T> void* HoldCounted(void* object, bool adopt)
{
    const ko::misc::CRefCountedObj* counted = static_cast<T*>(object);
    if (!adopt && counted->GetRefCount() == 0) return nullptr;
    intrusive_ptr_add_ref(counted);
    return const_cast<ko::misc::CRefCountedObj*>(counted);
}
inline void DropCounted(void* hold)
{
    intrusive_ptr_release(static_cast<const ko::misc::CRefCountedObj*>(hold));
}
template <typename T> ko::misc::CLifeLink* LinkOfTracked(void* object)
{
    return static_cast<const ko::misc::CLifeTracked*>(static_cast<T*>(object))->GetLifeLink();
}

template <typename B, typename T> void* UpCastOf(void* object)
{
    return static_cast<B*>(static_cast<T*>(object));
}
template <typename B, typename T> void* DownCastOf(void* object)
{
    if constexpr (std::is_polymorphic_v<B>)
        return dynamic_cast<T*>(static_cast<B*>(object));
    else
        return nullptr;
}

// An up-cast link through a typed function.
template <typename T, typename B> class TypedUpCast : public ClassUpCastConvertAdapter
{
public:
    explicit TypedUpCast(B* (*cast)(T*))
        : ClassUpCastConvertAdapter(KeyOf<B>(), typeid(B).name(), nullptr), m_Cast(cast)
    {
    }
    void* UpCast(void* object) const override
    {
        return object && m_Cast ? m_Cast(static_cast<T*>(object)) : nullptr;
    }

private:
    B* (*m_Cast)(T*);
};

// The declaration of one native class T.
template <typename T> class CCl : public GenericClass
{
public:
    explicit CCl(const char* name)
        : GenericClass(name && *name ? name : nullptr, KeyOf<T>(), typeid(T).name(), &DestroyAs<T>)
    {
        if constexpr (std::is_destructible_v<T>) SetPlacement(sizeof(T), alignof(T), &DestroyInPlaceAs<T>);
        // What the type is decides the kind of the classes that count or are checked.
        if constexpr (std::is_base_of_v<ko::misc::CRefCountedObj, T>) Counted();
        if constexpr (std::is_base_of_v<ko::misc::CLifeTracked, T>) EngineOwned();
    }

    // Methods: member functions of T or its bases, or free functions taking the object first.
    template <typename F> CCl& Method(const char* name, F f, GenericMethodPolicy* policy = nullptr)
    {
        AddMethod(name, MakeMethod(name, f, false, policy));
        return *this;
    }
    template <typename F> CCl& Operator(int id, F f, GenericMethodPolicy* policy = nullptr)
    {
        AddOperator(id, MakeMethod(OperatorNames[id], f, true, policy));
        return *this;
    }
    template <typename... A> CCl& Constructor(GenericMethodPolicy* policy = nullptr)
    {
        using Sig = SigOf<std::tuple<A...>>;
        constexpr bool copy =
            sizeof...(A) == 1 && (std::is_same_v<std::remove_cv_t<std::remove_reference_t<A>>, T> && ...);
        // Only a one-argument constructor makes temporaries for parameters.
        CustomClass::Constructor::Placer placer = nullptr;
        if constexpr (sizeof...(A) == 1 && !copy) placer = &Place<T, A...>;
        AddConstructor(Make<CustomClass::Constructor>(
            CustomClass::Constructor{KeyOf<T>(), Sig::Matcher, Sig::Builder, &Create<T, A...>, policy, copy,
                                     int(sizeof...(A)), Sig::Notes, placer}));
        return *this;
    }
    // A data member, or a getter (member function or free function taking the object first).
    template <typename X> CCl& Property(const char* name, X x)
    {
        if constexpr (std::is_member_object_pointer_v<X>)
            AddProperty(name, MakeMember(x));
        else
            AddProperty(name, Make<FPC<T, X, std::nullptr_t>>(x, nullptr));
        return *this;
    }
    template <typename G, typename S> CCl& Property(const char* name, G getter, S setter)
    {
        AddProperty(name, Make<FPC<T, G, S>>(getter, setter));
        return *this;
    }
    template <typename V> CCl& Constant(const char* name, V value)
    {
        AddConstant(name, Make<CCt<V>>(name, value));
        return *this;
    }
    // The kind of the class (see Kind). Every holder of a counted object (and of the classes derived
    // from it) holds a reference: views stay valid while Lua has them, and Lua never deletes what native
    // code still holds. A class counted another way than ko::misc::CRefCountedObj gives its holds.
    CCl& Counted()
    {
        static_assert(std::is_base_of_v<ko::misc::CRefCountedObj, T>, "not reference-counted");
        SetCounted(&HoldCounted<T>, &DropCounted, true);
        return *this;
    }
    CCl& CountedBy(HoldFn hold, DropFn drop)
    {
        SetCounted(hold, drop);
        return *this;
    }
    CCl& EngineOwned()
    {
        static_assert(std::is_base_of_v<ko::misc::CLifeTracked, T>, "no life link");
        SetEngineOwned(&LinkOfTracked<T>);
        return *this;
    }
    CCl& Value()
    {
        static_assert(!std::is_base_of_v<ko::misc::CRefCountedObj, T> &&
                          !std::is_base_of_v<ko::misc::CLifeTracked, T>,
                      "counted or engine-owned by its type");
        SetKind(Kind::Value);
        return *this;
    }
    CCl& Application()
    {
        static_assert(!std::is_base_of_v<ko::misc::CRefCountedObj, T> &&
                          !std::is_base_of_v<ko::misc::CLifeTracked, T>,
                      "counted or engine-owned by its type");
        SetKind(Kind::Application);
        return *this;
    }
    // A native base class: up-casts, checked down-casts, its constants shown here.
    template <typename B> CCl& Base()
    {
        static_assert(std::is_base_of_v<B, T>, "not a base");
        AddBase(Make<ClassInheritanceConvertAdapter>(KeyOf<B>(), typeid(B).name(), &UpCastOf<B, T>,
                                                     &DownCastOf<B, T>));
        return *this;
    }
    // A link to another class that is not inheritance (a smart pointer to its pointee).
    template <typename B> CCl& UpCast(B* (*cast)(T*))
    {
        AddBase(Make<TypedUpCast<T, B>>(cast));
        return *this;
    }

private:
    template <typename F>
    GenericMethod* MakeMethod(const char* name, F f, bool selfFirst, GenericMethodPolicy* policy)
    {
        if constexpr (std::is_member_function_pointer_v<F>)
            return Make<MC<T, F>>(name, f, selfFirst, policy);
        else
            return Make<GMC<T, F>>(name, f, selfFirst, policy);
    }
    template <typename M, typename K> GenericMember* MakeMember(M K::*member)
    {
        return Make<MbC<T, K, M>>(member);
    }
};

} // namespace i

// The const or the non-const member of a pair overloaded on constness, picked by its type.
template <typename R, typename K, typename... A> constexpr auto ConstForm(R (K::*f)(A...) const)
{
    return f;
}
template <typename R, typename K, typename... A> constexpr auto MutableForm(R (K::*f)(A...))
{
    return f;
}

// Declarations made while a host is registering; all live in that host's arena.
template <typename T> i::CCl<T>& Class(const char* name)
{
    return *i::Make<i::CCl<T>>(name);
}
template <typename F>
i::GenericFunction& Function(const char* name, F f, i::GenericMethodPolicy* policy = nullptr)
{
    return *i::Make<i::FunctionClass<F>>(name, f, policy);
}
template <typename V> i::GenericConstant& Constant(const char* name, V value)
{
    return *i::Make<i::CCt<V>>(name, value);
}
i::GenericMethodPolicy* MakeAdoptPolicy(int index);
// Argument index of a constructor or free function lives as long as the object it returns.
i::GenericMethodPolicy* MakeKeepAlivePolicy(int index);

class NamespaceDeclaration
{
public:
    explicit NamespaceDeclaration(const char* name) : m_Name(name ? name : "") {}
    NamespaceDeclaration& AddClass(i::GenericClass& cls);
    NamespaceDeclaration& AddFunction(i::GenericFunction& function);
    NamespaceDeclaration& AddConstant(i::GenericConstant& constant);
    NamespaceDeclaration& AddNamespace(NamespaceDeclaration& child);

private:
    friend class CHost;
    std::vector<i::GenericClass*> m_Classes;
    std::vector<i::GenericFunction*> m_Functions;
    std::vector<i::GenericConstant*> m_Constants;
    i::SmallString m_Name;
};

NamespaceDeclaration& DeclareNamespace(const char* name);

using i::OpAdd;
using i::OpCall;
using i::OpConcat;
using i::OpDiv;
using i::OpEq;
using i::OpLe;
using i::OpLt;
using i::OpMod;
using i::OpMul;
using i::OpSub;
using i::OpToString;
using i::OpUnm;

} // namespace mluabind

// Bound operations that check what a script passes them: a misuse (a position outside the container,
// an iterator at the end) is reported through the host and the call yields no values, instead of
// reading or writing outside native memory.
#pragma once

#include "lua/binding/Declare.h"

#include "core/log/RefusalWatch.h"
#include "core/memory/MemoryBudget.h"

#include <string>

namespace mluabind
{

// Thrown by a bound operation on a script's misuse; never escapes the binding layer.
struct ScriptFault
{
    std::string text;
};
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opened around the engine call a checked operation makes: a part the engine's bounds on work refused
// inside it (a nesting, a load, a walk too large) is the script's fault, raised by Raise once the call
// returns.
class RefusalsRaised : public ko::core::RefusalWatch
{
public:
    void Raise() const
    {
        if (!First().empty()) Fail("%s", First().c_str());
    }
};

namespace i
{

// Sizes and positions cross the boundary as the 32-bit values scripts have always seen: the
// all-ones value is "no position" (npos).
constexpr unsigned NoPos32 = 4294967295u;
// The most a script's container may hold: far more than any game keeps in one, and small enough that
// no single call (a reserve, a fill, an append) can take the machine's memory; the Lua heap is 10 MiB.
constexpr std::size_t MaxBytes32 = 32u * 1024 * 1024;

template <typename C> unsigned MaxSize32(const C& c)
{
    const std::size_t limit = MaxBytes32 / sizeof(typename C::value_type);
    return static_cast<unsigned>(c.max_size() < limit ? c.max_size() : limit);
}
template <typename C> unsigned Size32(const C& c)
{
    return static_cast<unsigned>(c.size());
}
inline unsigned Pos32(std::size_t p)
{
    return p >= NoPos32 ? NoPos32 : static_cast<unsigned>(p);
}
// A 32-bit position or count as the standard library's: the all-ones value means "to the end".
inline std::size_t PosOf(unsigned p)
{
    return p == NoPos32 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(p);
}

[[noreturn]] inline void ReportFault(CHost* host, lua_State* L, const ScriptFault& fault)
{
    AbortExtraction(host, L, "%s", fault.text.c_str());
}

// A free function taking the object first, with its faults reported. What it allocates is held to the
// native memory budget.
template <typename T, typename F> class CheckedMethod : public GMC<T, F>
{
public:
    CheckedMethod(const char* name, F f, bool selfFirst) : GMC<T, F>(name, f, selfFirst, nullptr) {}
    int Call(CHost* host, lua_State* L, void* object) override
    {
        try
        {
            ko::core::memory::BudgetScope budget(this->Name.c_str());
            return GMC<T, F>::Call(host, L, object);
        }
        catch (const ScriptFault& fault)
        {
            ReportFault(host, L, fault);
        }
    }
};

// An operator whose object may stand on the right (text .. string): it takes both operands as
// arguments instead of the object first.
template <typename F> class BothSidesOperator : public GenericMethod
{
    using Tr = FnTraits<F>;

public:
    BothSidesOperator(const char* name, F f)
        : GenericMethod(name, true, false, SigOf<typename Tr::Args>::Matcher,
                        SigOf<typename Tr::Args>::Builder, nullptr),
          m_Fn(f)
    {
        Notes = SigOf<typename Tr::Args>::Notes;
        ResultNote = &Ret<typename Tr::Result>::Note;
        ResultKind = &Ret<typename Tr::Result>::Kind;
    }
    int Call(CHost* host, lua_State* L, void*) override
    {
        try
        {
            ko::core::memory::BudgetScope budget(this->Name.c_str());
            return Invoker<typename Tr::Result, typename Tr::Args>::Run(
                host, L, 1,
                [&](auto&&... a) -> decltype(auto) { return m_Fn(std::forward<decltype(a)>(a)...); });
        }
        catch (const ScriptFault& fault)
        {
            ReportFault(host, L, fault);
        }
    }

private:
    F m_Fn;
};

template <auto Factory, typename... A, std::size_t... I>
void* CallFactory([[maybe_unused]] CHost* host, [[maybe_unused]] lua_State* L, [[maybe_unused]] int first,
                  std::tuple<A...>*, std::index_sequence<I...>)
{
    return Factory(Arg<A>::Get(host, L, first + static_cast<int>(I))...);
}
template <auto Factory> void* CreateBy(CHost* host, lua_State* L, int first)
{
    using Args = typename FnTraits<decltype(Factory)>::Args;
    try
    {
        ko::core::memory::BudgetScope budget("constructor");
        return CallFactory<Factory>(host, L, first, static_cast<Args*>(nullptr),
                                    std::make_index_sequence<std::tuple_size_v<Args>>{});
    }
    catch (const ScriptFault& fault)
    {
        ReportFault(host, L, fault);
    }
}

// Adds checked methods, operators and factory constructors to a class declaration.
template <typename T> class CheckedDeclarer
{
public:
    explicit CheckedDeclarer(CCl<T>& cls) : m_Class(cls) {}
    CCl<T>& Class() const { return m_Class; }

    template <typename F> CheckedDeclarer& Method(const char* name, F f)
    {
        m_Class.AddMethod(name, Make<CheckedMethod<T, F>>(name, f, false));
        return *this;
    }
    template <typename F> CheckedDeclarer& Operator(int id, F f)
    {
        m_Class.AddOperator(id, Make<CheckedMethod<T, F>>(OperatorNames[id], f, true));
        return *this;
    }
    template <typename F> CheckedDeclarer& OperatorBothSides(int id, F f)
    {
        m_Class.AddOperator(id, Make<BothSidesOperator<F>>(OperatorNames[id], f));
        return *this;
    }
    // A constructor made by Factory (returning a new T); the one taking a T is the copy constructor.
    template <auto Factory> CheckedDeclarer& Construct(GenericMethodPolicy* policy = nullptr)
    {
        using Args = typename FnTraits<decltype(Factory)>::Args;
        constexpr int n = static_cast<int>(std::tuple_size_v<Args>);
        bool copy = false;
        if constexpr (n == 1)
            copy =
                std::is_same_v<std::remove_cv_t<std::remove_reference_t<std::tuple_element_t<0, Args>>>, T>;
        m_Class.AddConstructor(Make<CustomClass::Constructor>(
            CustomClass::Constructor{KeyOf<T>(), SigOf<Args>::Matcher, SigOf<Args>::Builder,
                                     &CreateBy<Factory>, policy, copy, n, SigOf<Args>::Notes}));
        return *this;
    }

private:
    CCl<T>& m_Class;
};

} // namespace i
} // namespace mluabind

// Overload choice: the shapes that rule overloads out, constructors and free functions.
#include "lua/binding/DispatchShared.h"

#include <memory>

namespace mluabind
{
namespace i
{

// Rebuilds this overload's type filter for the given class generation, so the dispatcher calls it
// again once the host's ClassGeneration changes. Reject[k] holds the bits of the Lua types that
// rule parameter k out. A class parameter whose class is unknown, or has implicit constructors,
// keeps Reject at 0 and leaves the decision to the matcher.
void GenericFunction::BuildFilter(CHost* host, unsigned generation)
{
    FilterGeneration = generation;
    // A count of zero, a negative count or one above MaxShapedParams leaves the overload
    // unfiltered, and only its matcher prices it.
    Filtered = Shapes && ArgCount > 0 && ArgCount <= MaxShapedParams;
    if (!Filtered) return;
    AllSimple = true;
    for (int k = 0; k < ArgCount; ++k)
    {
        const ParamShape& p = Shapes[k];
        // AllSimple stays true only if every parameter is simple; such overloads are then priced
        // from argument types alone.
        AllSimple = AllSimple && p.simple;
        Reject[k] = 0;
        // Any type outside exact and conv rules the argument out. If exact holds only the number
        // bit and conv the string bit, a boolean or table argument is rejected.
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
    // Clears the cached winner, because a new overload can change which one the same argument
    // types should pick.
    all.push_back(f);
    lastWinner = nullptr;
    // Once any overload has a negative count, the set stays in anyCount mode. The buckets are
    // emptied now and never filled again by later adds.
    if (f->ArgCount < 0) anyCount = true;
    if (anyCount)
    {
        byCount.clear();
        return;
    }
    // Grows the buckets so that index ArgCount exists: with ArgCount 3 and two buckets, there
    // become four.
    if (byCount.size() <= std::size_t(f->ArgCount)) byCount.resize(f->ArgCount + 1);
    byCount[f->ArgCount].push_back(f);
}
int GenericClass::ConstructorCallDispatcher(lua_State* L)
{
    return Guarded<&GenericClass::ConstructorCall>(L);
}

int GenericClass::ConstructorCall(lua_State* L)
{
    CHost* host = CHost::FromState(L);
    // Upvalue 1 holds the class whose constructors are weighed.
    auto* cls = static_cast<GenericClass*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The class table comes first unless a script calls the metamethod by hand without it.
    if (lua_gettop(L) > 0) lua_remove(L, 1);
    Choice<CustomClass::Constructor, MaxMethodCandidates> choice;
    // Every constructor's matcher reads the arguments from index 1; Choice keeps the cheapest.
    for (CustomClass::Constructor* c : cls->m_Constructors) choice.Offer(c, c->matcher(host, L, 1, 0, true));
    if (CustomClass::Constructor* c = choice.Winner())
    {
        CallGuard guard(host);
        // A one-argument constructor gets BeforeCall only after the target class is found, and
        // AfterCall before the push with 0 results, whose return is ignored. Any other constructor
        // gets BeforeCall before the lookup and AfterCall after the push, and that return is the
        // result count.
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
        // The new object is pushed as owned and not const, so the Lua holder is the one that
        // destroys it.
        target->PushObject(L, object, true, false);
        return c->policy && !single ? c->policy->AfterCall(host, L, nullptr, false, 1) : 1;
    }
    std::string list;
    // Lists each candidate Choice kept, as ShortName(signature), one per line.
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
    // Only a returned object needs the arguments' count, to keep them alive beside it.
    const int args = f->MayPushObject ? lua_gettop(L) : 0;
    if (f->Policy) f->Policy->BeforeCall(host, L, nullptr, false, 1);
    int results = f->Call(host, L);
    // A policy may change how many results the call returns.
    if (f->Policy) results = f->Policy->AfterCall(host, L, nullptr, false, results);
    // Arguments are anchored to the result only when exactly one value is returned.
    if (results == 1 && f->MayPushObject) i::KeepArgumentsAlive(L, args);
    return results;
}
} // namespace

int LuaGlobalFunctionDispatcherBody(lua_State* L)
{
    // Upvalue 2 is the overload set; upvalue 1 is the function name, used only in the panic
    // report.
    const auto* set = static_cast<const i::OverloadSet*>(lua_touserdata(L, lua_upvalueindex(2)));
    CHost* host = set && set->host ? set->host : CHost::FromState(L);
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
        // A lone overload skips the buckets and the cache; only its matcher decides.
        const int cost = f->Matcher(host, L, 1, 0, true);
        if (cost < i::NoMatch) return CallFunction(host, L, f);
        return i::ReportFunctionMismatch(host, L, *set, set->all, &cost);
    }
    // Only overloads of the call's argument count can match it.
    static const std::vector<i::GenericFunction*> none;
    const std::size_t top = std::size_t(lua_gettop(L));
    // An argument count past the last bucket weighs the empty list, so the mismatch report is made
    // with no candidates.
    const std::vector<i::GenericFunction*>& weighed = set->anyCount               ? set->all
                                                      : top < set->byCount.size() ? set->byCount[top]
                                                                                  : none;
    // Costs for up to 32 overloads stay on the stack; larger sets allocate.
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
    const unsigned generation = host->ClassGeneration();
    // The low four bits hold the count and each argument's type+1 fills its own four bits. For a
    // number (3) then a string (4): 2 | 4<<4 | 5<<8 = 1346. The +1 keeps a nil argument distinct
    // from an empty slot.
    uint64_t key = top;
    if (shaped)
    {
        for (std::size_t k = 0; k < top; ++k)
        {
            const int type = lua_type(L, int(k) + 1);
            types[k] = uint16_t(1u << type);
            key |= uint64_t(type + 1) << (4 * k + 4);
        }
        if (key == set->lastTypes && generation == set->lastGeneration && set->lastWinner)
            return CallFunction(host, L, set->lastWinner);
    }
    // Stays true only while every cost comes from types. A choice any matcher priced is not
    // cached, since the same types could choose differently next time.
    bool byTypes = shaped;
    i::GenericFunction* winner = nullptr;
    int best = i::NoMatch;
    int ties = 0;
    for (std::size_t k = 0; k < weighed.size(); ++k)
    {
        i::GenericFunction* f = weighed[k];
        // -1 means not yet priced by types.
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
                    // Starts at 1 and doubles for each argument whose type is not exact: two
                    // arguments with one converted cost 2.
                    cost = 1;
                    for (std::size_t a = 0; a < top; ++a)
                        if (!(types[a] & f->Shapes[a].exact)) cost = i::MulCost(cost, 2);
                }
            }
        }
        if (cost < 0)
        {
            cost = f->Matcher(host, L, 1, offered, true);
            byTypes = false;
        }
        costs[k] = cost;
        // ties counts the overloads at the best cost, so a shared best is never picked.
        if (cost < best)
        {
            best = cost;
            winner = weighed[k];
            ties = 1;
        }
        else if (cost == best)
            ++ties;
    }
    // Only a unique matching winner is called. Its choice is cached just when the types alone
    // decided it.
    if (best < i::NoMatch && ties == 1)
    {
        if (byTypes)
        {
            set->lastTypes = key;
            set->lastGeneration = generation;
            set->lastWinner = winner;
        }
        return CallFunction(host, L, winner);
    }
    return i::ReportFunctionMismatch(host, L, *set, weighed, costs);
}

int LuaGlobalFunctionDispatcher(lua_State* L)
{
    // Runs the body through Guarded, as the constructor dispatcher does.
    return i::Guarded<&LuaGlobalFunctionDispatcherBody>(L);
}

} // namespace mluabind

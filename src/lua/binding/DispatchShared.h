// What the files of the dispatch share: the guarded call, overload choice, the reports' parts and the
// binding's tables in the registry.
#pragma once

#include "lua/binding/Declare.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace mluabind
{
namespace i
{

constexpr int MaxMethodCandidates = 49;
constexpr int MaxFunctionCandidates = 19;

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
    catch (const std::bad_alloc& e)
    {
        // The native heap (or its budget) could not give what the call asked: the script hears why.
        std::snprintf(error, sizeof error, "out of memory: %s", e.what());
    }
    catch (const std::exception& e)
    {
        std::snprintf(error, sizeof error, "%s", e.what());
    }
    lua_pushstring(L, error);
    return lua_error(L);
}

// Pushes a new empty table whose keys ("k") or values ("v") are weak.
void PushWeakTable(lua_State* L, const char* mode);
// Pushes the table stored in the table at index (the registry too) under the light key, made on first
// use: weak as weakMode says, or strong when it is null.
void PushTableAt(lua_State* L, int index, const void* key, const char* weakMode = nullptr);

// A use of a holder without its object. One whose object is gone (the engine destroyed it, or the owner
// a view hangs on was collected) is reported once per member and state, as every failure a script can
// repeat each frame; an empty one (an empty smart pointer) each time.
enum class NoObject
{
    Call,
    Read,
    Assign
};
void ReportNoObject(CHost* host, lua_State* L, const ObjectHolder* h, NoObject use, const char* scope,
                    const char* name);
// The member whose call runs on L, for a report made while its arguments are taken: found from the
// binding's function running there, so calls keep no note of it.
std::string RunningMember(lua_State* L);

std::string Candidates(CHost* host, GenericMethod* const* list, int n);
const char* Cause(int best);
int ReportFunctionMismatch(CHost* host, lua_State* L, const OverloadSet& set,
                           const std::vector<GenericFunction*>& weighed, const int* costs);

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

} // namespace i
} // namespace mluabind

// The reports of calls that cannot go ahead: candidates, arguments and causes.
#include "lua/binding/DispatchShared.h"

namespace mluabind
{
namespace i
{

// Each candidate is written by its own Describe, one per line; with n at 0 the result is empty.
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

// best is the lowest cost found, so a value at NoMatch means no overload took the arguments, and
// any lower one is reported as an ambiguity.
const char* Cause(int best)
{
    return best >= NoMatch ? "no one can be used" : "ambiguity";
}

// Covers stack slots first to last inclusive; with last below first, as when first is 1 and the
// stack is empty, it writes "None".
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
            // A userdata that is no bound object's holder is written as unknown, not as a class.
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

void ReportSetterMismatch(CHost* host, lua_State* L, int valueIndex)
{
    std::string args;
    // Only the one value being assigned is described, not the whole stack.
    DescribeArguments(L, valueIndex, valueIndex, args);
    host->ReportErrorOn(L,
                        "FreePropertyClass::PerformNewIndexOperator: can't convert params to call "
                        "setter.\nParameters are:\n%s",
                        args.c_str());
}

// Reports, then throws CallAborted, so a caller never gets a value back; the dispatcher or
// CallByNameUnprotected catches it and ends the call with no results.
void AbortExtraction(CHost* host, lua_State* L, const char* message, const char* arg)
{
    host->ReportErrorOn(L, message, arg);
    throw CallAborted();
}

// With Name "Get", signature "int" and IsConst set, this writes "Get(int) const".
void GenericMethod::Describe(CHost* host, std::string& out) const
{
    out += Name;
    out += "(";
    Signature(host, out);
    out += ")";
    if (IsConst) out += " const";
}

// The report of a call no overload takes. costs holds the cost of every overload that takes the
// call's number of arguments, in order; the others cost NoMatch, so the candidates listed are those
// a weighing of every overload in order would list.
int ReportFunctionMismatch(CHost* host, lua_State* L, const OverloadSet& set,
                           const std::vector<GenericFunction*>& weighed, const int* costs)
{
    i::Choice<i::GenericFunction, i::MaxFunctionCandidates> choice;
    std::size_t next = 0;
    // weighed is walked in step with set.all, so it must list its overloads in set.all's order.
    // With all [f, g, h], weighed [g] and costs [3], f and h are offered at NoMatch and g at 3.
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
    // Lua gets no results from the failed call.
    return 0;
}

void ReportNoObject(CHost* host, lua_State* L, const ObjectHolder* h, NoObject use, const char* scope,
                    const char* name)
{
    // A holder whose object is gone is reported once for scope.name and then dropped, without the
    // per-use message below.
    if (h && h->Gone())
    {
        host->ReportOnce(L, std::string(scope) + "." + name,
                         "the object is gone (the engine destroyed it, or what it "
                         "was part of was collected); nothing is done");
        return;
    }
    switch (use)
    {
    case NoObject::Call:
        host->ReportErrorOn(L, "Can't call method '%s.%s' of an empty object.\n", scope, name);
        break;
    case NoObject::Read:
        host->ReportErrorOn(L, "Can't read property '%s' of an empty object.\n", name);
        break;
    case NoObject::Assign:
        host->ReportErrorOn(L, "Can't assign property '%s' of an empty object.\n", name);
        break;
    }
}

} // namespace i

void CHost::ReportOnce(lua_State* L, const std::string& member, const char* text)
{
    // m_Reported keeps every member already reported, so a repeat for the same member is skipped;
    // a null L falls back to the host's own state.
    if (!m_Reported.insert(member).second) return;
    ReportErrorOn(L ? L : m_State, "%s: %s", member.c_str(), text);
}

} // namespace mluabind

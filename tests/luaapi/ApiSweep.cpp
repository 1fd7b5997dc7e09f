#include "ApiSweep.h"

#include "ApiManifest.h"

#include "lua/binding/ApiListing.h"
#include "lua/binding/DispatchShared.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"
#include "support/LuaScripts.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace ko::test
{
namespace
{

// The sweep itself; entries come from the listing, parsed in C++.
const char* const Driver = R"(
local table_name, entries, samples, deny, count_reports, stale, cross, freeing, texts = ...
local results = { calls = 0, skipped = 0, problems = {}, unsampled = {} }
local trace = os.getenv('KO_SWEEP_TRACE')
local root = assert(loadstring('return ' .. table_name))()

local function lookup(path)
    local v = root
    for part in string.gmatch(path, '[^.]+') do
        if type(v) ~= 'table' then return nil end
        v = v[part]
    end
    return v
end

local function sample(cls)
    local short = string.match(cls, '([^.]+)$')
    local make = samples[cls] or samples[short]
    if make then return make() end
    local c = lookup(cls)
    if type(c) == 'table' then
        local ok, v = pcall(c)
        if ok and v ~= nil then return v end
    end
    return nil
end

local numbers = { ['int'] = true, ['unsigned int'] = true, ['short'] = true, ['float'] = true,
                  ['double'] = true, ['long'] = true, ['unsigned short'] = true }
local function plausible(note)
    if numbers[note] then return 1 end
    if note == 'bool' then return true end
    if note == 'string' or note == 'wstring' or note == 'char' or note == 'wchar_t' then return 'x' end
    if note == 'string&' then return std.string('x') end
    if note == 'wstring&' then return std.wstring('x') end
    return sample((string.gsub(note, '[&*]', '')))
end

local hostile = { function() return nil end, function() return {} end, function() return -1 end,
                  function() return 4294967295 end, function() return 1e300 end, function() return 0/0 end }

local operators = {
    __add = function(a, b) return a + b end, __sub = function(a, b) return a - b end,
    __mul = function(a, b) return a * b end, __div = function(a, b) return a / b end,
    __mod = function(a, b) return a % b end, __unm = function(a) return -a end,
    __eq = function(a, b) return a == b end, __lt = function(a, b) return a < b end,
    __le = function(a, b) return a <= b end, __tostring = function(a) return tostring(a) end,
    __concat = function(a, b) return a .. b end, __call = function(a, ...) return a(...) end,
}

local function denied(e)
    return deny[e.name] or deny[e.cls .. '.' .. e.name] or deny[e.cls .. '.*']
end

-- An object that outlived what it stood for, when the class has one.
local function stale_of(cls)
    local short = string.match(cls, '([^.]+)$')
    local make = stale[cls] or stale[short]
    if make then return make() end
    return nil
end
local function stale_arg(note)
    if numbers[note] or note == 'bool' then return nil end
    return stale_of((string.gsub(note, '[&*]', '')))
end

-- on: the object a member is called on, instead of a fresh sample.
local function call(e, args, n, on)
    local target
    if e.kind == 'function' then
        target = lookup(e.name)
    elseif e.kind == 'ctor' then
        target = lookup(e.cls)
    else
        local object = on or sample(e.cls)
        if object == nil then return false end
        if e.kind == 'prop' then
            -- A write with no value given writes nil.
            target = function(...) object[e.name] = (...) end
        elseif e.kind == 'method' then
            target = object[e.name]
        else
            local op = operators[e.name]
            target = function(...) return op(object, ...) end
        end
    end
    if trace then io.stderr:write(table_name, ' ', e.kind, ' ', e.cls, '.', e.name, '\n') end
    local before = count_reports()
    pcall(target, unpack(args, 1, n))
    results.calls = results.calls + 1
    local made = count_reports() - before
    if made > 1 then
        local name = e.cls ~= '' and e.name ~= '' and e.cls .. '.' .. e.name or e.cls .. e.name
        table.insert(results.problems, string.format('%s %s(%s): %d reports', e.kind, name,
            table.concat(e.params, ', '), made))
    end
    return true
end

-- Freeing mode: each entry is a counted or engine-owned class. A sample of it is handed to native code
-- alone (freeing.take), then pushed as a member's result is (freeing.push) while a finalizer frees it at
-- its k-th run, the collector running a whole cycle at every allocation, for k = 1, 2, ... until the
-- push ends first. The result is none, the whole object, or a holder that reads as gone.
if freeing then
    results.freed = 0
    for _, e in ipairs(entries) do
        local short = string.match(e.cls, '([^.]+)$')
        local kill = freeing.killers[e.cls] or freeing.killers[short]
        local covered = false
        for k = 1, 100 do
            -- A sample may be one native code cannot be left alone with (an engine's texture): another try.
            local victim, killed = nil, false
            for _ = 1, 3 do
                victim = sample(e.cls)
                if victim ~= nil and freeing.take(victim, kill ~= nil) then break end
                victim = nil
            end
            if victim == nil then break end
            if not kill then victim = nil end
            collectgarbage('collect')
            collectgarbage('collect')
            if trace then io.stderr:write(table_name, ' freed during push ', e.cls, ' at ', k, '\n') end
            local ok, result, fired = push_trapped(k, function()
                if killed then return nil end
                return freeing.push()
            end, function()
                if kill then
                    killed = true
                    pcall(kill, victim)
                else
                    freeing.free()
                end
            end)
            if ok and result ~= nil then
                -- Whole or gone, never freed memory: every member of the class may be read on it.
                pcall(function() return __get_typeex(result), result.GetId end)
            end
            if not killed then
                if kill then pcall(kill, victim) else freeing.free() end
            end
            result, victim = nil, nil
            collectgarbage('collect')
            covered = covered or fired
            if not fired then break end
        end
        if covered then results.freed = results.freed + 1 else results.unsampled[e.cls] = true end
    end
    return results
end

-- Texts mode: each method returning a text by pointer or by reference is called on a sample while a
-- finalizer changes the text at its k-th run (every method of the class that takes texts only, given a
-- long text and then a longer one, so the old buffers are freed) and then lets the object go, the
-- collector running a whole cycle at every allocation, for k = 1, 2, ... until the call ends first.
if texts then
    results.texts = 0
    local long = string.rep('grown past any small-string room ', 10)
    local function is_text(note)
        return note == 'string' or note == 'wstring' or note == 'string&' or note == 'wstring&' or
            string.match(note, '^String[AW]%d+$') ~= nil
    end
    local changers = {}
    for _, e in ipairs(entries) do
        local takes_texts = e.kind == 'method' and #e.params > 0 and not denied(e)
        for _, note in ipairs(e.params) do takes_texts = takes_texts and is_text(note) end
        if takes_texts then
            changers[e.cls] = changers[e.cls] or {}
            changers[e.cls][e.name] = #e.params
        end
    end
    local function change(object, cls)
        for name, n in pairs(changers[cls] or {}) do
            for _, text in ipairs({ long, long .. long }) do
                local args = {}
                for i = 1, n do args[i] = text end
                pcall(function() object[name](unpack(args, 1, n)) end)
            end
        end
    end
    for _, e in ipairs(entries) do
        if e.kind == 'method' and e.text and not denied(e) then
            local covered = false
            for k = 1, 100 do
                local object = sample(e.cls)
                if object == nil then break end
                local args = {}
                for i, note in ipairs(e.params) do args[i] = plausible(note) end
                local target = object[e.name]
                if trace then io.stderr:write(table_name, ' text of ', e.cls, '.', e.name, ' at ', k, '\n') end
                local ok, result, fired = push_trapped(k, function()
                    return target(unpack(args, 1, #e.params))
                end, function()
                    change(object, e.cls)
                    object = nil
                end)
                if ok and result ~= nil then pcall(tostring, result) end
                object, target, result, args = nil, nil, nil, nil
                collectgarbage('collect')
                covered = covered or fired
                if not fired then break end
            end
            if covered then results.texts = results.texts + 1 else results.unsampled[e.cls] = true end
        end
    end
    return results
end

-- Cross mode: each entry hands out a view. The view is pushed into a second state as native code would
-- push it, its owner is let go here, and every member of the view is called there.
if cross then
    for _, e in ipairs(entries) do
        if not denied(e) and e.kind ~= 'ctor' and e.kind ~= 'prop' then
            local args = {}
            for i, note in ipairs(e.params) do args[i] = plausible(note) end
            local owner = e.kind ~= 'function' and sample(e.cls) or nil
            local target
            if e.kind == 'function' then
                target = lookup(e.name)
            elseif owner ~= nil then
                target = e.kind == 'method' and owner[e.name] or function(...)
                    return operators[e.name](owner, ...)
                end
            end
            local ok, view = false, nil
            if target then ok, view = pcall(target, unpack(args, 1, #e.params)) end
            if trace then io.stderr:write(table_name, ' view of ', e.cls, '.', e.name, ': ', tostring(ok), ' ', type(view), '\n') end
            if ok and type(view) == 'userdata' and cross.push(view) then
                owner, view, target, args = nil, nil, nil, nil
                collectgarbage('collect')
                collectgarbage('collect')
                if trace then io.stderr:write(table_name, ' crossed ', e.cls, '.', e.name, '\n') end
                local before = count_reports()
                cross.probe()
                results.calls = results.calls + 1
                local made = count_reports() - before
                if made > cross.members() then
                    table.insert(results.problems, string.format('crossed %s.%s: %d reports for %d members',
                        e.cls, e.name, made, cross.members()))
                end
            else
                results.skipped = results.skipped + 1
            end
        end
    end
    return results
end

for _, e in ipairs(entries) do
    if not denied(e) then
        local n = #e.params
        local base = {}
        for i, note in ipairs(e.params) do base[i] = plausible(note) end
        if not call(e, {}, 0) then
            results.skipped = results.skipped + 1
            results.unsampled[e.cls] = true
        else
            call(e, base, n)
            for i = 1, n do
                local bads = { unpack(hostile) }
                bads[#bads + 1] = function() return stale_arg(e.params[i]) end
                for _, bad in ipairs(bads) do
                    local args = {}
                    for k = 1, n do args[k] = base[k] end
                    args[i] = bad()
                    if args[i] ~= nil or bad ~= bads[#bads] then call(e, args, n) end
                end
            end
            -- The member on an object that outlived what it stood for.
            if e.kind ~= 'function' and e.kind ~= 'ctor' then
                local gone = stale_of(e.cls)
                if gone ~= nil then
                    call(e, {}, 0, gone)
                    call(e, base, n, stale_of(e.cls))
                end
            end
        end
        collectgarbage('collect')
    end
end
return results
)";

struct Entry
{
    std::string kind, cls, name;
    std::vector<std::string> params;
    // The result is a text by pointer or by reference (a copy, or a view of a std string).
    bool text = false;
};

// A text result: "string" (a pointer to text), a std string or a fixed string by reference.
bool IsTextResult(std::string type)
{
    if (type.compare(0, 6, "const ") == 0) type = type.substr(6);
    if (type == "string") return true;
    if (type.empty() || type.back() != '&') return false;
    type.pop_back();
    return type == "std.string" || type == "std.wstring" || type.compare(0, 7, "StringA") == 0 ||
           type.compare(0, 7, "StringW") == 0;
}

std::vector<std::string> SplitParams(const std::string& text)
{
    std::vector<std::string> out;
    int depth = 0;
    std::string current;
    for (std::size_t k = 0; k < text.size(); ++k)
    {
        const char c = text[k];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (depth == 0 && c == ',' && k + 1 < text.size() && text[k + 1] == ' ')
        {
            out.push_back(current);
            current.clear();
            ++k;
            continue;
        }
        current += c;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// "method CApplication.GetItem(string, bool) const -> X" and the like; a writable property
// ("prop Color.Red: short rw") is swept as a member taking one value.
bool ParseLine(const std::string& line, Entry& e)
{
    const std::size_t space = line.find(' ');
    e.kind = line.substr(0, space);
    // "class CTreeWidget.CNode (counted)": only a counted or engine-owned class, for the freeing pass.
    if (e.kind == "class")
    {
        const std::size_t open = line.find(" (", space);
        if (open == std::string::npos) return false;
        const std::string kind = line.substr(open + 2, line.find(')', open) - open - 2);
        if (kind != "counted" && kind != "engine-owned") return false;
        e.cls = line.substr(space + 1, open - space - 1);
        e.name = "";
        return true;
    }
    if (e.kind == "prop")
    {
        const std::size_t colon = line.find(": ", space);
        if (colon == std::string::npos || line.compare(line.size() - 3, 3, " rw") != 0) return false;
        const std::string name = line.substr(space + 1, colon - space - 1);
        const std::size_t dot = name.rfind('.');
        e.cls = name.substr(0, dot);
        e.name = name.substr(dot + 1);
        e.params = {line.substr(colon + 2, line.size() - 3 - colon - 2)};
        return true;
    }
    if (e.kind != "method" && e.kind != "op" && e.kind != "ctor" && e.kind != "function") return false;
    const std::size_t open = line.find('(', space);
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string name = line.substr(space + 1, open - space - 1);
    e.params = SplitParams(line.substr(open + 1, close - open - 1));
    const std::size_t arrow = line.find(" -> ", close);
    e.text = arrow != std::string::npos &&
             IsTextResult(line.substr(arrow + 4, line.find("  #", arrow) - arrow - 4));
    if (e.kind == "ctor")
        e.cls = name, e.name = "";
    else if (e.kind == "function")
        e.cls = "", e.name = name;
    else
    {
        const std::size_t dot = name.rfind('.');
        e.cls = name.substr(0, dot);
        e.name = name.substr(dot + 1);
    }
    return true;
}

// The reports so far, but for the dispatcher's notes of a class that has no Lua class in this state
// (one per overload it weighs): those belong to the tables still to come, not to the call.
int CountReports(lua_State* L)
{
    auto* capture = static_cast<lua::test::ReportCapture*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::size_t n = 0;
    for (const std::string& report : capture->Reports())
        n += report.find("can't find generic class") == std::string::npos &&
             report.find("can't find GenericClass") == std::string::npos;
    lua_pushnumber(L, static_cast<lua_Number>(n));
    return 1;
}

// The second state of the cross pass, and what the last view pushed into it answers.
struct Crossing
{
    lua::CLua* second = nullptr;
    std::set<std::string> deny;
    std::vector<std::string> members;
};

void CollectMembers(mluabind::CHost& host, const mluabind::i::GenericClass& cls, std::set<std::string>& names)
{
    for (const auto& m : cls.Methods()) names.insert(m.first);
    for (const auto& p : cls.Properties()) names.insert(p.first);
    for (const auto& link : cls.Bases())
        if (const mluabind::i::GenericClass* base = link.second->PeekTargetGenericClass(&host))
            CollectMembers(host, *base, names);
}

// Takes the object a holder stands for as a native call takes an argument, and hands it to the second
// state's Lua as native code hands objects to a state (the global "crossed"). True when it was pushed.
int CrossPush(lua_State* L)
{
    auto* crossing = static_cast<Crossing*>(lua_touserdata(L, lua_upvalueindex(1)));
    mluabind::CHost* host = mluabind::CHost::FromState(L);
    mluabind::i::ObjectHolder* h = mluabind::i::ToHolder(L, 1);
    mluabind::i::GenericClass* there = h ? crossing->second->FindClassByType(h->cls->Key()) : nullptr;
    lua_pushboolean(L, 0);
    if (!there) return 1;
    mluabind::CallGuard guard(host);
    void* object = mluabind::i::ObjectArgument(host, L, *h, h->cls->Key(), true);
    if (!object) return 1;
    lua_State* S = crossing->second->GetState();
    there->PushView(S, object, h->isConst != 0);
    lua_setglobal(S, "crossed");
    std::set<std::string> names;
    CollectMembers(*crossing->second, *there, names);
    crossing->members.clear();
    for (const std::string& name : names)
        if (!crossing->deny.count(name) && !crossing->deny.count(there->ShortName + "." + name))
            crossing->members.push_back(name);
    lua_pushboolean(L, 1);
    return 1;
}

// Calls every member of the crossed object in the second state, then lets it go there.
int CrossProbe(lua_State* L)
{
    auto* crossing = static_cast<Crossing*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_State* S = crossing->second->GetState();
    const int top = lua_gettop(S);
    if (luaL_loadstring(S, R"(
        for _, name in ipairs(...) do
            pcall(function()
                local member = crossed[name]
                if type(member) == 'function' then member() end
            end)
        end
        crossed = nil
        collectgarbage()
        collectgarbage()
    )") == 0)
    {
        lua_newtable(S);
        for (std::size_t k = 0; k < crossing->members.size(); ++k)
        {
            lua_pushstring(S, crossing->members[k].c_str());
            lua_rawseti(S, -2, static_cast<int>(k + 1));
        }
        mluabind::CHost::PushCurrentHost(crossing->second);
        lua_pcall(S, 1, 0, 0);
        mluabind::CHost::PopCurrentHost();
    }
    lua_settop(S, top);
    return 0;
}

int CrossMembers(lua_State* L)
{
    auto* crossing = static_cast<Crossing*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushnumber(L, static_cast<lua_Number>(crossing->members.size()));
    return 1;
}

// A sample handed to native code alone, for the freeing pass: native code holds its reference (counted),
// owns it (an engine-owned object its holder owned) or leaves it to the engine (killed by a script).
struct Freeing
{
    mluabind::i::GenericClass* cls = nullptr;
    void* raw = nullptr;
    void* hold = nullptr;
    bool owns = false;
    bool freed = true;

    void Free()
    {
        if (freed) return;
        freed = true;
        if (hold) cls->DropHold(hold);
        if (owns) cls->Destroy()(raw);
        hold = nullptr;
        owns = false;
    }
};

// take(object, killable): true when native code now holds the object alone (its holder no longer keeps
// it) or, killable, it is the engine's to destroy.
int FreeingTake(lua_State* L)
{
    auto* f = static_cast<Freeing*>(lua_touserdata(L, lua_upvalueindex(1)));
    f->Free();
    mluabind::i::ObjectHolder* h = mluabind::i::ToHolder(L, 1);
    const bool killable = lua_toboolean(L, 2) != 0;
    void* object = h ? h->Object() : nullptr;
    lua_pushboolean(L, 0);
    if (!object) return 1;
    *f = Freeing{h->cls, object, nullptr, false, false};
    if (h->cls->IsCounted())
        f->hold = h->cls->HoldOf(object, false);
    else if (h->cls->IsEngineOwned() && h->owned && !killable)
    {
        h->owned = 0;
        f->owns = true;
    }
    if (!f->hold && !f->owns && !(killable && h->cls->IsEngineOwned()))
    {
        f->freed = true;
        return 1;
    }
    lua_pushboolean(L, 1);
    return 1;
}

int FreeingFree(lua_State* L)
{
    static_cast<Freeing*>(lua_touserdata(L, lua_upvalueindex(1)))->Free();
    return 0;
}

// Pushes the object as a pointer or reference result is pushed; nil once it was freed.
int FreeingPush(lua_State* L)
{
    auto* f = static_cast<Freeing*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (f->freed)
        lua_pushnil(L);
    else
        f->cls->PushView(L, f->raw, false);
    return 1;
}

// The class lines of a listing whose class some member hands out by pointer or reference.
std::vector<std::string> ResultClasses(const std::vector<std::string>& lines)
{
    std::set<std::string> results;
    for (const std::string& line : lines)
    {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        std::string type = line.substr(arrow + 4, line.find("  #", arrow) - arrow - 4);
        if (type.compare(0, 6, "const ") == 0) type = type.substr(6);
        if (type.empty() || (type.back() != '*' && type.back() != '&')) continue;
        type.pop_back();
        results.insert(type);
        // A class of this table may be written with the table's last part ("gui.CWidget" in "ko").
        results.insert(type.substr(type.find('.') + 1));
    }
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.compare(0, 6, "class ") == 0 && results.count(line.substr(6, line.find(" (") - 6)))
            out.push_back(line);
    return out;
}

} // namespace

std::string CommonStaleSamples()
{
    return ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "stale.lua");
}

namespace
{
// One run of the driver over lines; with crossing set, the cross pass.
void RunDriver(lua::CLua& lua, const std::string& table, const std::vector<std::string>& lines,
               const SweepOptions& options, Crossing* crossing, SweepResult& result,
               Freeing* freeing = nullptr, bool texts = false)
{
    lua::test::ReportCapture capture;
    lua_State* L = lua.GetState();
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, (std::string(LuaAllocationTrap) + Driver).c_str()) != 0)
    {
        result.problems.push_back(lua_tostring(L, -1));
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, table.c_str());
    lua_newtable(L);
    int k = 0;
    for (const std::string& line : lines)
    {
        Entry e;
        if (!ParseLine(line, e) || (e.kind == "class") != (freeing != nullptr)) continue;
        lua_newtable(L);
        lua_pushboolean(L, e.text);
        lua_setfield(L, -2, "text");
        lua_pushstring(L, e.kind.c_str());
        lua_setfield(L, -2, "kind");
        lua_pushstring(L, e.cls.c_str());
        lua_setfield(L, -2, "cls");
        lua_pushstring(L, e.name.c_str());
        lua_setfield(L, -2, "name");
        lua_newtable(L);
        for (std::size_t p = 0; p < e.params.size(); ++p)
        {
            lua_pushstring(L, e.params[p].c_str());
            lua_rawseti(L, -2, static_cast<int>(p + 1));
        }
        lua_setfield(L, -2, "params");
        lua_rawseti(L, -2, ++k);
    }
    if (options.samples.empty())
        lua_newtable(L);
    else if (luaL_dostring(L, options.samples.c_str()) != 0 || !lua_istable(L, -1))
    {
        result.problems.push_back("the samples did not load");
        lua_settop(L, top);
        return;
    }
    lua_newtable(L);
    for (const std::string& name : options.deny)
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, name.c_str());
    }
    lua_pushlightuserdata(L, &capture);
    lua_pushcclosure(L, &CountReports, 1);
    lua_newtable(L);
    for (const std::string& chunk : options.stale)
    {
        if (luaL_dostring(L, chunk.c_str()) != 0 || !lua_istable(L, -1))
        {
            result.problems.push_back(std::string("the stale samples did not load: ") +
                                      (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
            lua_settop(L, top);
            return;
        }
        for (lua_pushnil(L); lua_next(L, -2) != 0;)
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -5);
        }
        lua_pop(L, 1);
    }
    if (crossing)
    {
        lua_createtable(L, 0, 3);
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"push", &CrossPush}, {"probe", &CrossProbe}, {"members", &CrossMembers}};
        for (const auto& f : functions)
        {
            lua_pushlightuserdata(L, crossing);
            lua_pushcclosure(L, f.second, 1);
            lua_setfield(L, -2, f.first);
        }
    }
    else
        lua_pushnil(L);
    if (freeing)
    {
        if (luaL_dostring(
                L, ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "freeing.lua").c_str()) !=
                0 ||
            !lua_istable(L, -1))
        {
            result.problems.push_back("the killers did not load");
            lua_settop(L, top);
            return;
        }
        lua_createtable(L, 0, 4);
        lua_insert(L, -2);
        lua_setfield(L, -2, "killers");
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"take", &FreeingTake}, {"free", &FreeingFree}, {"push", &FreeingPush}};
        for (const auto& f : functions)
        {
            lua_pushlightuserdata(L, freeing);
            lua_pushcclosure(L, f.second, 1);
            lua_setfield(L, -2, f.first);
        }
    }
    else
        lua_pushnil(L);
    lua_pushboolean(L, texts);
    mluabind::CHost::PushCurrentHost(&lua);
    const int status = lua_pcall(L, 9, 1, 0);
    mluabind::CHost::PopCurrentHost();
    if (status != 0)
        result.problems.push_back(std::string("the sweep failed: ") +
                                  (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
    else
    {
        lua_getfield(L, -1, "freed");
        result.freed += static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        lua_getfield(L, -1, "texts");
        result.texts += static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        lua_getfield(L, -1, "calls");
        result.calls += static_cast<int>(lua_tonumber(L, -1));
        lua_getfield(L, -2, "skipped");
        result.skipped += static_cast<int>(lua_tonumber(L, -1));
        lua_getfield(L, -3, "problems");
        for (int i = 1;; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) break;
            result.problems.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_getfield(L, -5, "unsampled");
        for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
            result.unsampled.push_back(lua_tostring(L, -2));
        std::sort(result.unsampled.begin(), result.unsampled.end());
    }
    lua_settop(L, top);
}
} // namespace

SweepResult SweepTable(lua::CLua& lua, const std::string& table, const SweepOptions& options)
{
    SweepResult result;
    RunDriver(lua, table, lua::ListApi(lua, table), options, nullptr, result);
    // The views the table hands out, each pushed into a second state and its owner let go here.
    lua::CLua second("sweep_views", false);
    lua::BindKO(second);
    if (options.bindSecond) options.bindSecond(second);
    Crossing crossing;
    crossing.second = &second;
    crossing.deny.insert(options.deny.begin(), options.deny.end());
    SweepResult crossed;
    RunDriver(lua, table, lua::ListUnheldResults(lua, table), options, &crossing, crossed);
    result.calls += crossed.calls;
    result.problems.insert(result.problems.end(), crossed.problems.begin(), crossed.problems.end());
    result.crossed = crossed.calls;
    // Every counted or engine-owned class pushed while a finalizer frees its object.
    Freeing freeing;
    SweepResult freed;
    RunDriver(lua, table, ResultClasses(ManifestListing(lua, table)), options, nullptr, freed, &freeing);
    freeing.Free();
    result.freed = freed.freed;
    result.unfreed = freed.unsampled;
    result.problems.insert(result.problems.end(), freed.problems.begin(), freed.problems.end());
    // Every text a member hands out by pointer or by reference, changed and freed during its push.
    SweepResult texts;
    RunDriver(lua, table, lua::ListApi(lua, table), options, nullptr, texts, nullptr, true);
    result.texts = texts.texts;
    result.untexted = texts.unsampled;
    result.problems.insert(result.problems.end(), texts.problems.begin(), texts.problems.end());
    return result;
}

} // namespace ko::test

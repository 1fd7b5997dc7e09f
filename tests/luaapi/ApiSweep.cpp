/*
 * Calls every member a bound Lua table lists with plausible, hostile and stale arguments, and
 * gathers calls, skips and problems into a SweepResult. Listing lines are parsed in C++ into Entry
 * records and passed with samples, a deny set, a report counter and stale samples to the Lua chunk
 * Driver. Driver's mode is chosen by which of its last four arguments is set (freeing, texts,
 * numbers or cross), with the plain sweep when none is. SweepTable runs the plain, cross, freeing
 * and texts passes over one state in that order, and SweepNumbers the numbers pass for one class.
 * Crossing, Freeing, ReportCount and NumbersPass live on the C++ stack and reach Lua only as light
 * userdata upvalues, so each must outlive the driver run using it.
 */
#include "ApiSweep.h"

#include "ApiManifest.h"

#include "lua/binding/ApiListing.h"
#include "lua/binding/DispatchShared.h"
#include "lua/host/Lua.h"
#include "lua/LuaTestSupport.h"
#include "support/LuaScripts.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace ko::test
{
namespace
{

// The sweep itself; entries come from the listing, parsed in C++.
const char* const Driver = R"(
local table_name, entries, samples, deny, count_reports, stale, cross, freeing, texts, hostile_numbers = ...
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
    local make = samples[table_name .. '.' .. cls] or samples[cls] or samples[short]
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

-- Numbers mode: one class (hostile_numbers.row; '' for the table's free functions). For each hostile
-- number in turn, every member of the class that takes a number is called on each of the class's objects
-- with that number in all its number places at once (then in each alone on the script's own objects and
-- in free functions); a value class built from
-- numbers (an inset, a vector, a rectangle) is given built from that number. A constructor taking one
-- makes an object more, which samples.__adopt may put where it works (a widget into a window). Then every
-- member that only reads (a const member, an operator, a property) is called on each object, so the
-- stored number meets arithmetic, and hostile_numbers.frames() lays out, updates, draws and feeds input
-- to whatever the objects belong to; a member that draws is left to the frames then.
if hostile_numbers then
    local row, builders, own = hostile_numbers.row, hostile_numbers.builders, hostile_numbers.own
    local function bare(note) return (string.gsub(note, '^const ', ''):gsub('[&*]', '')) end
    local function builder(note)
        local cls = bare(note)
        return builders[cls] or builders[string.match(cls, '([^.]+)$')]
    end
    local function takes_number(note) return numbers[note] or builder(note) ~= nil end
    local function hostile(note, v)
        if numbers[note] then return v end
        local b = builder(note)
        local make = assert(loadstring('return ' .. b.path))()
        local args = {}
        for k = 1, b.count do args[k] = v end
        local ok, made = pcall(make, unpack(args, 1, b.count))
        if ok then return made end
        return nil
    end
    local function draws(e)
        for _, note in ipairs(e.params) do
            if bare(note) == 'CRenderer' then return true end
        end
        return false
    end
    -- The script's own objects (a value class) reach no window: their updating members are called
    -- between two rounds of the reading ones instead of the frames.
    local setters, readers, updaters, ctors = {}, {}, {}, {}
    for _, e in ipairs(entries) do
        if e.cls == row and not denied(e) then
            local at = {}
            for i, note in ipairs(e.params) do
                if takes_number(note) then at[#at + 1] = i end
            end
            if e.kind == 'ctor' then ctors[#ctors + 1] = e end
            if #at > 0 and not e.readonly then
                setters[#setters + 1] = { e = e, at = at }
            elseif e.kind == 'prop' or e.kind == 'op' or (e.kind == 'method' and e.const) then
                if own or not draws(e) then readers[#readers + 1] = e end
            elseif e.kind == 'method' and own then
                updaters[#updaters + 1] = e
            end
        end
    end
    -- An object of the class made by the first of its constructors that makes one from plausible values.
    local function construct()
        for _, e in ipairs(ctors) do
            local args = {}
            for i, note in ipairs(e.params) do args[i] = plausible(note) end
            local ok, made = pcall(lookup(e.cls), unpack(args, 1, #e.params))
            if ok and made ~= nil then return made end
        end
        return nil
    end
    results.setters, results.objects = #setters, 0
    local function read(e, object)
        local args = {}
        for i, note in ipairs(e.params) do args[i] = plausible(note) end
        if trace then io.stderr:write('read ', e.cls, '.', e.name, '\n') end
        if e.kind == 'prop' then
            return pcall(function() return object[e.name] end)
        elseif e.kind == 'op' then
            return pcall(operators[e.name], object, unpack(args, 1, #e.params))
        else
            return pcall(function() return object[e.name](unpack(args, 1, #e.params)) end)
        end
    end
    -- Read-backs: what a getter of the row's engine class (a property, or a const member without arguments)
    -- gives after the numbers were stored must lie within its range. Every number read back is finite
    -- (a number is held where it is set: NaN gives the default, the rest the nearer bound); a place,
    -- offset or size whose setter was given the number lies within a screen position's reach. A value
    -- class read back is checked field by field (hostile_numbers.fields).
    local reach = 32767
    -- A place, offset or size is a vector, insets, or two numbers; one number alone (a scroll's page
    -- size) is the widget's own unit.
    local stored = {}
    for _, s in ipairs(setters) do
        local name = string.match(s.e.name, '^Set(.+)$')
        local shaped = #s.at > 1 or (#s.at == 1 and not numbers[s.e.params[s.at[1]]])
        if name and shaped then stored[name] = true end
    end
    local function geometric(name)
        for _, word in ipairs({ 'Pos', 'Offset', 'Size', 'Inset' }) do
            if string.find(name, word, 1, true) then return true end
        end
        return false
    end
    local function out_of_range(value, bounded)
        if type(value) == 'number' then
            if value ~= value or value == math.huge or value == -math.huge then return tostring(value) end
            if bounded and (value > reach or value < -reach) then return tostring(value) end
            return nil
        end
        if type(value) ~= 'userdata' then return nil end
        local fields = hostile_numbers.fields[__get_type(value)]
        if not fields then return nil end
        for _, field in ipairs(fields) do
            local ok, got = pcall(function() return value[field] end)
            local bad = ok and out_of_range(got, bounded)
            if bad then return field .. ' ' .. bad end
        end
        return nil
    end
    -- A value class (the script's own object, a vector or a rectangle) holds what it is given: the engine's
    -- objects are read back.
    local function read_back(e, object, v)
        if own or #e.params > 0 or e.kind == 'op' then return end
        local name = e.kind == 'prop' and e.name or string.match(e.name, '^Get(.+)$')
        if not name then return end
        local ok, got = read(e, object)
        local bad = ok and out_of_range(got, stored[name] == true and geometric(name))
        if bad then
            table.insert(results.problems, string.format('%s.%s reads back %s after %s was stored', row, e.name,
                bad, tostring(v)))
        end
    end
    local path = table_name == '_G' and row or table_name .. '.' .. row
    for _, v in ipairs(hostile_numbers.values) do
        local objects = {}
        if row ~= '' then
            local live = samples.__objects and samples.__objects(path, function()
                local o = sample(row)
                if o == nil then o = construct() end
                return o
            end) or {}
            for _, o in ipairs(live) do objects[#objects + 1] = o end
            if #objects == 0 then
                local o = sample(row)
                if o == nil then o = construct() end
                if o ~= nil then objects[1] = o end
            end
        end
        for _, s in ipairs(setters) do
            local e, n = s.e, #s.e.params
            local base = {}
            for i, note in ipairs(e.params) do base[i] = plausible(note) end
            -- All number places at once, then, on the script's own objects, each alone when there are
            -- several (a live object takes long to lay out again after each).
            local ways = { s.at }
            if #s.at > 1 and (own or row == '') then
                for _, i in ipairs(s.at) do ways[#ways + 1] = { i } end
            end
            for _, way in ipairs(ways) do
                local args = {}
                for i = 1, n do args[i] = base[i] end
                for _, i in ipairs(way) do args[i] = hostile(e.params[i], v) end
                if trace then io.stderr:write('numbers ', tostring(v), ' ', e.kind, ' ', e.cls, '.', e.name, '\n') end
                if e.kind == 'ctor' then
                    local ok, made = pcall(lookup(e.cls), unpack(args, 1, n))
                    results.calls = results.calls + 1
                    if ok and made ~= nil then
                        if samples.__adopt then samples.__adopt(made) end
                        objects[#objects + 1] = made
                    end
                elseif e.kind == 'function' then
                    call(e, args, n)
                else
                    for _, object in ipairs(objects) do call(e, args, n, object) end
                end
            end
        end
        results.objects = math.max(results.objects, #objects)
        for _, object in ipairs(objects) do
            for _, e in ipairs(readers) do read_back(e, object, v) end
            for _, e in ipairs(readers) do read(e, object) end
            if #updaters > 0 then
                for _, e in ipairs(updaters) do read(e, object) end
                for _, e in ipairs(readers) do read(e, object) end
            end
        end
        if not own then
            if trace then io.stderr:write('numbers ', tostring(v), ' frames\n') end
            hostile_numbers.frames()
        end
        objects = nil
        collectgarbage('collect')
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

// One parsed listing line as the driver sees it. kind is "method", "op", "ctor", "function",
// "prop" or "class"; a ctor or class line fills only cls, a function only name.
struct Entry
{
    std::string kind, cls, name;
    // Type notes in listing order, such as "string", "int" or "const X&". A property has exactly
    // one, its value's type, so the driver sweeps it as a member taking one argument.
    std::vector<std::string> params;
    // The result is a text by pointer or by reference (a copy, or a view of a std string).
    bool text = false;
    // A const method; a property scripts may only read.
    bool constant = false;
    // Set for a property line ending in " ro"; such entries reach only the numbers pass.
    bool readonly = false;
};

// A text result: "string" (a pointer to text), a std string or a fixed string by reference.
bool IsTextResult(std::string type)
{
    // A leading const is dropped first, and "string" alone counts. Anything else must be a
    // reference to a std string or to a type starting StringA or StringW: "const std.wstring&"
    // gives true, "std.string" returned by value gives false.
    if (type.compare(0, 6, "const ") == 0) type = type.substr(6);
    if (type == "string") return true;
    if (type.empty() || type.back() != '&') return false;
    type.pop_back();
    return type == "std.string" || type == "std.wstring" || type.compare(0, 7, "StringA") == 0 ||
           type.compare(0, 7, "StringW") == 0;
}

// Splits only at ", " outside angle brackets: "int, map<string, int>, bool" gives three notes with
// the template kept whole. A comma without a following space stays inside a note, and an empty
// list gives no notes.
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
        // Keeps a class line only for the kinds "counted" and "engine-owned": "class A.B
        // (counted)" gives cls "A.B". A line without " (", or with another kind such as "(value)",
        // fails to parse.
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
        if (colon == std::string::npos || line.size() < 3) return false;
        // The line must end in " rw" or " ro", anything else fails. Example: "prop Color.Red:
        // short rw" gives cls "Color", name "Red", the single param "short" and readonly false.
        e.readonly = line.compare(line.size() - 3, 3, " rw") != 0;
        if (e.readonly && line.compare(line.size() - 3, 3, " ro") != 0) return false;
        const std::string name = line.substr(space + 1, colon - space - 1);
        const std::size_t dot = name.rfind('.');
        e.cls = name.substr(0, dot);
        e.name = name.substr(dot + 1);
        e.params = {line.substr(colon + 2, line.size() - 3 - colon - 2)};
        return true;
    }
    if (e.kind != "method" && e.kind != "op" && e.kind != "ctor" && e.kind != "function") return false;
    const std::size_t open = line.find('(', space);
    // The last ')' ends the parameter list, and " const" right after it marks a const method. A
    // line without both parentheses, or with ')' before '(', fails.
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string name = line.substr(space + 1, open - space - 1);
    e.params = SplitParams(line.substr(open + 1, close - open - 1));
    e.constant = line.compare(close + 1, 6, " const") == 0;
    const std::size_t arrow = line.find(" -> ", close);
    // The result type runs from " -> " to a two-space "  #" note, or to the line's end when there
    // is none.
    e.text = arrow != std::string::npos &&
             IsTextResult(line.substr(arrow + 4, line.find("  #", arrow) - arrow - 4));
    // Example: "method CApplication.GetItem(string, bool) const -> X" gives cls "CApplication",
    // name "GetItem", params "string" and "bool", and constant true. The class is everything
    // before the last dot.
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
// Counted as they come, so a run that makes many reports stays linear.
struct ReportCount
{
    // Reports are read through the capture RunDriver holds for one run. seen is how far they were
    // scanned and counted how many were real reports, so each call scans only new lines.
    const lua::test::ReportCapture& capture;
    std::size_t seen = 0;
    std::size_t counted = 0;
};

int CountReports(lua_State* L)
{
    auto* count = static_cast<ReportCount*>(lua_touserdata(L, lua_upvalueindex(1)));
    const std::vector<std::string>& reports = count->capture.Reports();
    // A line counts unless it holds one of the dispatcher's two "can't find" notes; the bool adds
    // 0 or 1. The driver subtracts totals taken before and after a call and records more than one
    // report from one call as a problem.
    for (; count->seen < reports.size(); ++count->seen)
        count->counted += reports[count->seen].find("can't find generic class") == std::string::npos &&
                          reports[count->seen].find("can't find GenericClass") == std::string::npos;
    lua_pushnumber(L, static_cast<lua_Number>(count->counted));
    return 1;
}

// The second state of the cross pass, and what the last view pushed into it answers.
struct Crossing
{
    // second is created and owned by SweepTable, and deny copies the sweep's deny names. members
    // lists the member names the last pushed view will be probed with.
    lua::CLua* second = nullptr;
    std::set<std::string> deny;
    std::vector<std::string> members;
};

void CollectMembers(mluabind::CHost& host, const mluabind::i::GenericClass& cls, std::set<std::string>& names)
{
    // Names come from the class's methods and properties, then recursively from each base the
    // second host can resolve. Unresolved bases are skipped, and the set drops names repeated
    // along the chain.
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
    // The holder's class is looked up in the second state by its type key. An argument that is not
    // a holder, or a class the second state lacks, makes push answer false.
    mluabind::i::GenericClass* there = h ? crossing->second->FindClassByType(h->cls->Key()) : nullptr;
    lua_pushboolean(L, 0);
    if (!there) return 1;
    // Under a call guard the object is taken as a native call takes an argument; a null object
    // answers false.
    mluabind::CallGuard guard(host);
    void* object = mluabind::i::ObjectArgument(host, L, *h, h->cls->Key(), true);
    if (!object) return 1;
    lua_State* S = crossing->second->GetState();
    // The object is pushed into the second state as a view with the holder's constness and kept in
    // that state's global "crossed". The owner still lives in the first state until the driver
    // lets it go.
    there->PushView(S, object, h->isConst != 0);
    lua_setglobal(S, "crossed");
    std::set<std::string> names;
    CollectMembers(*crossing->second, *there, names);
    crossing->members.clear();
    // A deny entry matches either the bare member name or the second class's short name, a dot and
    // the member name.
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
    // The second state's stack is put back to its old top however the chunk ends. The chunk calls
    // each member with no arguments under pcall, clears "crossed" and collects twice, after the
    // driver has already let the owner go. A chunk that fails to load probes nothing.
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
    // The driver compares this count with the reports the probe made and records a problem when
    // there are more reports than members.
    lua_pushnumber(L, static_cast<lua_Number>(crossing->members.size()));
    return 1;
}

// A sample handed to native code alone, for the freeing pass: native code holds its reference (counted),
// owns it (an engine-owned object its holder owned) or leaves it to the engine (killed by a script).
struct Freeing
{
    // cls and raw are the sample's class and object. hold is the reference taken on a counted
    // object, and owns marks an engine-owned object taken over from its holder. freed starts true,
    // so Free does nothing before the first take.
    mluabind::i::GenericClass* cls = nullptr;
    void* raw = nullptr;
    void* hold = nullptr;
    bool owns = false;
    bool freed = true;

    // Drops the hold, or destroys the owned object through the class's destroy function, at most
    // once per take: freed is set first and both are cleared after.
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
    // The previous sample is let go first, so at most one is held between calls.
    f->Free();
    mluabind::i::ObjectHolder* h = mluabind::i::ToHolder(L, 1);
    const bool killable = lua_toboolean(L, 2) != 0;
    void* object = h ? h->Object() : nullptr;
    lua_pushboolean(L, 0);
    if (!object) return 1;
    *f = Freeing{h->cls, object, nullptr, false, false};
    // Three cases hold the object. A counted one gets a native hold. An engine-owned one whose
    // holder owns it, when not killable, has ownership moved here and the holder's owned flag
    // cleared. A killable engine-owned one is left to the script's killer. Any other sample
    // answers false, is marked freed, and the driver tries another.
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
    // Once freed, push gives nil instead of the stale pointer; otherwise the raw object is pushed
    // as a non-const view, as a pointer result would be.
    if (f->freed)
        lua_pushnil(L);
    else
        f->cls->PushView(L, f->raw, false);
    return 1;
}

// The class lines of a listing whose class some member hands out by pointer or reference.
std::vector<std::string> ResultClasses(const std::vector<std::string>& lines)
{
    // Each result type ending in '*' or '&', with any leading const dropped, is noted both whole
    // and without its first dotted part: "gui.CWidget*" notes "gui.CWidget" and "CWidget". Class
    // lines whose name was noted are kept in listing order. ParseLine later drops those that are
    // neither counted nor engine-owned.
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
    // Gives the text of the common stale-samples chunk. RunDriver loads each stale chunk it is
    // given and expects each to return a table.
    return ReadTextFile(SourceRoot() / "tests" / "lua" / "api" / "sweep" / "stale.lua");
}

namespace
{
// The numbers pass over one class: the value classes a number builds (short name -> the path of the
// class and the count of its constructor's numbers), and what runs the frames.
struct NumbersPass
{
    // The class under test, or "" for the table's free functions.
    std::string row;
    // The row's objects are the script's own (a value class): their updating members are called too.
    bool own = false;
    // Short class name to a pair: a path that evaluates after "return " in Lua, and the count of
    // its constructor's numbers. The driver builds a value of that class by passing the hostile
    // number that many times.
    std::map<std::string, std::pair<std::string, int>> builders;
    // The number properties of the value classes, by full name, for the read-backs.
    std::map<std::string, std::vector<std::string>> fields;
    // Borrowed from the caller of SweepNumbers. Null or an empty function makes frames() do
    // nothing.
    const std::function<void()>* frames = nullptr;
};

int NumbersFrames(lua_State* L)
{
    const auto* pass = static_cast<const NumbersPass*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (pass->frames && *pass->frames) (*pass->frames)();
    return 0;
}

// One run of the driver over lines; with crossing set, the cross pass.
void RunDriver(lua::CLua& lua, const std::string& table, const std::vector<std::string>& lines,
               const SweepOptions& options, Crossing* crossing, SweepResult& result,
               Freeing* freeing = nullptr, bool texts = false, const NumbersPass* numbers = nullptr)
{
    // Reports are captured only while this object lives, that is for this one run; the counter
    // closure below reads them through it.
    lua::test::ReportCapture capture;
    lua_State* L = lua.GetState();
    // Every exit, early or normal, sets the stack back to this top.
    const int top = lua_gettop(L);
    // The driver text is compiled after LuaAllocationTrap as one chunk; a load error becomes a
    // problem and ends the run.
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
        // Class lines go only to the freeing pass, and every other kind only to the other passes;
        // lines that fail to parse are dropped. Read-only properties are then kept only for the
        // numbers pass.
        if (!ParseLine(line, e) || (e.kind == "class") != (freeing != nullptr)) continue;
        // Properties scripts only read are read by the numbers pass alone.
        if (e.readonly && !numbers) continue;
        // Each entry becomes a table with const, readonly, text, kind, cls, name and params
        // fields. Entries are stored at consecutive indexes from 1, so the driver can walk them
        // with ipairs.
        lua_newtable(L);
        lua_pushboolean(L, e.constant);
        lua_setfield(L, -2, "const");
        lua_pushboolean(L, e.readonly);
        lua_setfield(L, -2, "readonly");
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
    // Without a samples chunk, an empty table is passed. A given chunk must load and return a
    // table, else the run ends with a problem.
    if (options.samples.empty())
        lua_newtable(L);
    else if (luaL_dostring(L, options.samples.c_str()) != 0 || !lua_istable(L, -1))
    {
        result.problems.push_back("the samples did not load");
        lua_settop(L, top);
        return;
    }
    // The deny list becomes a set of keys with value true. The driver matches a name, Class.name
    // or Class.* against it.
    lua_newtable(L);
    for (const std::string& name : options.deny)
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, name.c_str());
    }
    ReportCount count{capture};
    // count lives on this frame and is passed as a light userdata upvalue. It stays valid because
    // the driver finishes before RunDriver returns.
    lua_pushlightuserdata(L, &count);
    lua_pushcclosure(L, &CountReports, 1);
    // Stale chunks are merged into one table, and a later chunk's keys overwrite an earlier one's.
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
            // The stack here holds the merged table, the chunk's table, a key and a value.
            // Duplicating the key under the value lets rawset at -5 store merged[key] = value and
            // consume the copy, leaving the key for lua_next.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -5);
        }
        lua_pop(L, 1);
    }
    if (crossing)
    {
        // push, probe and members share the one Crossing as upvalue. Without a crossing the
        // argument is nil and the cross mode stays off.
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
        // freeing.lua must return the killers table. It becomes freeing.killers, beside take, free
        // and push, which share the one Freeing.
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
        // The new table is slid under the killers table, so setfield stores the killers into it
        // and pops them.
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
    // The numbers table carries row, own, builders as {path, count} per short name, fields as name
    // lists per class, the hostile values, and a frames closure over the pass.
    if (numbers)
    {
        lua_createtable(L, 0, 4);
        lua_pushstring(L, numbers->row.c_str());
        lua_setfield(L, -2, "row");
        lua_pushboolean(L, numbers->own);
        lua_setfield(L, -2, "own");
        lua_newtable(L);
        for (const auto& [name, builder] : numbers->builders)
        {
            lua_createtable(L, 0, 2);
            lua_pushstring(L, builder.first.c_str());
            lua_setfield(L, -2, "path");
            lua_pushnumber(L, builder.second);
            lua_setfield(L, -2, "count");
            lua_setfield(L, -2, name.c_str());
        }
        lua_setfield(L, -2, "builders");
        lua_newtable(L);
        for (const auto& [cls, names] : numbers->fields)
        {
            lua_newtable(L);
            for (std::size_t i = 0; i < names.size(); ++i)
            {
                lua_pushstring(L, names[i].c_str());
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            lua_setfield(L, -2, cls.c_str());
        }
        lua_setfield(L, -2, "fields");
        lua_newtable(L);
        const std::vector<double>& values = HostileNumbers();
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            lua_pushnumber(L, values[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        lua_setfield(L, -2, "values");
        lua_pushlightuserdata(L, const_cast<NumbersPass*>(numbers));
        lua_pushcclosure(L, &NumbersFrames, 1);
        lua_setfield(L, -2, "frames");
    }
    else
        lua_pushnil(L);
    // Ten arguments in the order the driver unpacks them: table name, entries, samples, deny,
    // count_reports, stale, cross, freeing, texts and hostile_numbers. The host is current only
    // for the length of the call.
    mluabind::CHost::PushCurrentHost(&lua);
    const int status = lua_pcall(L, 10, 1, 0);
    mluabind::CHost::PopCurrentHost();
    if (status != 0)
        result.problems.push_back(std::string("the sweep failed: ") +
                                  (lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
    else
    {
        // A counter a mode never sets reads as nil and converts to 0, so adding it changes
        // nothing. Counts add up when one result gathers several runs.
        for (const auto& [name, count] :
             {std::pair{"freed", &result.freed}, std::pair{"texts", &result.texts},
              std::pair{"setters", &result.setters}, std::pair{"objects", &result.objects}})
        {
            lua_getfield(L, -1, name);
            *count += static_cast<int>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_getfield(L, -1, "calls");
        result.calls += static_cast<int>(lua_tonumber(L, -1));
        // Each getfield pushes a value, which moves the results table one slot deeper: -2 for
        // skipped, -3 for problems.
        lua_getfield(L, -2, "skipped");
        result.skipped += static_cast<int>(lua_tonumber(L, -1));
        lua_getfield(L, -3, "problems");
        // Problems are read in order up to the first nil, and that nil stays pushed, which is why
        // results sits at -5 for unsampled.
        for (int i = 1;; ++i)
        {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) break;
            result.problems.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_getfield(L, -5, "unsampled");
        // Unsampled class names are the keys. Traversal order is arbitrary, so the whole
        // accumulated list is sorted afterwards.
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
    // The plain sweep runs over the table's full live listing.
    RunDriver(lua, table, lua::ListApi(lua, table), options, nullptr, result);
    // The views the table hands out, each pushed into a second state and its owner let go here.
    lua::CLua second("sweep_views", false);
    // The second state is bound to the framework plus whatever bindSecond adds, and it receives
    // the views. The crossing copies the deny list for the member probe.
    lua::BindKO(second);
    if (options.bindSecond) options.bindSecond(second);
    Crossing crossing;
    crossing.second = &second;
    crossing.deny.insert(options.deny.begin(), options.deny.end());
    SweepResult crossed;
    // Only the members ListUnheldResults gives are crossed. Their calls count in the total and
    // also as crossed.
    RunDriver(lua, table, lua::ListUnheldResults(lua, table), options, &crossing, crossed);
    result.calls += crossed.calls;
    result.problems.insert(result.problems.end(), crossed.problems.begin(), crossed.problems.end());
    result.crossed = crossed.calls;
    // Every counted or engine-owned class pushed while a finalizer frees its object.
    Freeing freeing;
    SweepResult freed;
    // The freeing pass takes those class lines of ManifestListing whose class some member returns
    // by pointer or reference. Free afterwards releases any hold or owned object the last take
    // left.
    RunDriver(lua, table, ResultClasses(ManifestListing(lua, table)), options, nullptr, freed, &freeing);
    freeing.Free();
    result.freed = freed.freed;
    result.unfreed = freed.unsampled;
    result.problems.insert(result.problems.end(), freed.problems.begin(), freed.problems.end());
    // Every text a member hands out by pointer or by reference, changed and freed during its push.
    SweepResult texts;
    // The texts pass walks the full listing again with texts set. Classes no sample covered come
    // back as untexted.
    RunDriver(lua, table, lua::ListApi(lua, table), options, nullptr, texts, nullptr, true);
    result.texts = texts.texts;
    result.untexted = texts.unsampled;
    result.problems.insert(result.problems.end(), texts.problems.begin(), texts.problems.end());
    return result;
}

namespace
{
const std::set<std::string>& NumberNotes()
{
    // The same number notes as the driver's own numbers table. Builders, fields and rows only
    // match what the driver treats as a number while the two lists agree.
    static const std::set<std::string> notes = {"int",    "unsigned int", "short",         "float",
                                                "double", "long",         "unsigned short"};
    return notes;
}

// Strips a leading const and every trailing '&' or '*': "const Rect&" gives "Rect".
std::string Bare(std::string note)
{
    if (note.compare(0, 6, "const ") == 0) note = note.substr(6);
    while (!note.empty() && (note.back() == '&' || note.back() == '*')) note.pop_back();
    return note;
}

std::string ShortName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The value classes a constructor builds from numbers alone, by short name: the one taking most.
template <class Lines>
std::map<std::string, std::pair<std::string, int>> Builders(const std::vector<std::string>& tables,
                                                            Lines lines)
{
    // Every constructor line with parameters creates an entry for its short name, even when not
    // all of them are numbers; entries left at count 0 are erased below. The path is prefixed by
    // the table unless it is "_G". With constructors taking two and four numbers the four wins,
    // and an equal count keeps the one seen first.
    std::map<std::string, std::pair<std::string, int>> builders;
    for (const std::string& table : tables)
        for (const std::string& line : lines(table))
        {
            Entry e;
            if (!ParseLine(line, e) || e.kind != "ctor" || e.params.empty()) continue;
            bool numbers = true;
            for (const std::string& note : e.params) numbers = numbers && NumberNotes().count(note) > 0;
            auto& builder = builders[ShortName(e.cls)];
            if (numbers && int(e.params.size()) > builder.second)
                builder = {(table == "_G" ? "" : table + ".") + e.cls, int(e.params.size())};
        }
    for (auto it = builders.begin(); it != builders.end();)
        it = it->second.second == 0 ? builders.erase(it) : std::next(it);
    return builders;
}

// The number properties of every class the tables list, by the class's full name.
template <class Lines>
std::map<std::string, std::vector<std::string>> NumberFields(const std::vector<std::string>& tables, Lines lines)
{
    // Only properties whose value note is a number are kept, under the class's full name, prefixed
    // by the table unless it is "_G".
    std::map<std::string, std::vector<std::string>> fields;
    for (const std::string& table : tables)
        for (const std::string& line : lines(table))
        {
            Entry e;
            if (!ParseLine(line, e) || e.kind != "prop" || !NumberNotes().count(e.params.at(0))) continue;
            fields[(table == "_G" ? "" : table + ".") + e.cls].push_back(e.name);
        }
    return fields;
}

bool TakesNumber(const Entry& e, const std::map<std::string, std::pair<std::string, int>>& builders)
{
    // A property scripts only read never counts as taking a number. Anything else does when one of
    // its notes is a number, or names a class with a builder once it is bared and shortened.
    if (e.readonly) return false;
    for (const std::string& note : e.params)
        if (NumberNotes().count(note) || builders.count(ShortName(Bare(note)))) return true;
    return false;
}
} // namespace

const std::vector<double>& HostileNumbers()
{
    // Each numbers pass walks these values in order. Each value goes into the number places of
    // every setter before the readers run.
    static const std::vector<double> values = {-1.0,
                                               0.0,
                                               1e30,
                                               -1e30,
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<double>::quiet_NaN(),
                                               -2147483648.0,
                                               2147483647.0,
                                               4294967296.0};
    return values;
}

// Names a row in test output as "<table> <class>", or "<table> functions" for a free-function row.
void PrintTo(const NumbersRow& row, std::ostream* os)
{
    *os << row.table << " " << (row.cls.empty() ? "functions" : row.cls);
}

std::vector<NumbersRow> NumbersRows()
{
    // NumbersRows takes no state, so builders here come from the manifests rather than from a live
    // listing.
    const std::vector<std::string> tables = ManifestTables();
    const auto builders = Builders(tables, [](const std::string& table) { return ReadManifest(table); });
    std::vector<NumbersRow> rows;
    for (const std::string& table : tables)
    {
        std::set<std::string> classes;
        for (const std::string& line : ReadManifest(table))
        {
            Entry e;
            if (!ParseLine(line, e) || !TakesNumber(e, builders)) continue;
            // All free functions of a table share one row with an empty class. Each class with a
            // member taking a number adds one row, in manifest order.
            const std::string cls = e.kind == "function" ? std::string() : e.cls;
            if (classes.insert(cls).second) rows.push_back({table, cls});
        }
    }
    return rows;
}

SweepResult SweepNumbers(lua::CLua& lua, const std::string& table, const std::string& cls,
                         const SweepOptions& options, const std::function<void()>& frames)
{
    NumbersPass pass;
    pass.row = cls;
    const auto listed = [&lua](const std::string& t) { return lua::ListApi(lua, t); };
    // Builders and fields come from the live listings of every manifest table, so a value class of
    // another table can still be built.
    pass.builders = Builders(ManifestTables(), listed);
    pass.fields = NumberFields(ManifestTables(), listed);
    pass.frames = &frames;
    const std::vector<std::string> listing = lua::ListApi(lua, table);
    // The objects are the script's own when the listing marks the class "(value)". In that case
    // the driver also calls the updating members, skips read-backs and does not run the frames.
    pass.own = std::find(listing.begin(), listing.end(), "class " + cls + " (value)") != listing.end();
    SweepResult result;
    RunDriver(lua, table, listing, options, nullptr, result, nullptr, false, &pass);
    return result;
}

} // namespace ko::test

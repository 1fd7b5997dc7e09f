-- The table ko.lua: Lua states made and driven from a script, found by name, and bound.

check_eq(ko.lua.CLua.GetLua('main').GetId().c_str(), 'main')
check_eq(__get_typeex(ko.lua.CLua.GetLua('main')), 'ko.lua.CLua', 'the main state is not owned by Lua')
check_eq(ko.lua.CLua.GetLua('nobody'), nil)
check_eq(__get_typeex(ko.lua.CLua.GetLua('main').GetId()), 'std.string const owned', 'GetId gives a copy of the name')

do
    local level = ko.lua.CLua('qe_level', false)
    check_eq(__get_typeex(level), 'ko.lua.CLua owned')
    check_eq(level.GetId().c_str(), 'qe_level')
    check_eq(ko.lua.CLua.GetLua(std.string('qe_level')).GetId().c_str(), 'qe_level')

    -- Run takes a std.string or a std.wstring; a plain Lua string matches both and is refused.
    check_eq(level.Run(std.string('x = 40 + 2')), true)
    check_eq(level.Run(std.wstring('y = "w\195\169"')), true)
    expect_report('ambiguity', function() return level.Run('z = 1') end)

    -- The new state has no bindings until BindKO.
    check_eq(level.Run(std.string('assert(std == nil)')), true)
    ko.lua.BindKO(level)
    check_eq(level.Run(std.string('assert(std.string("ab").size() == 2 and ko.lua.CLua.GetLua("qe_level"))')), true)

    -- A failing chunk is reported by the state that ran it and gives false.
    check_eq(expect_report('boom', function() return level.Run(std.string('error("boom")')) end), false)

    level.CheckFileChanges()
    level.LoadScript('no/such/file.lua')
    level.LoadLuaScripts('no/such/folder/')

    -- Collecting the object destroys the state and its name.
    level = nil
    collectgarbage('collect')
    check_eq(ko.lua.CLua.GetLua('qe_level'), nil)
end

-- A view of a state taken with GetLua reads as gone once the state closes: its methods and the calls
-- given it are reported and reach nothing; views of other states and of the same state taken by
-- another state stay whole.
do
    local closing = ko.lua.CLua('closing_level', false)
    local other = ko.lua.CLua('other_level', false)
    ko.lua.BindKO(other)
    check_eq(other.Run(std.string('view = ko.lua.CLua.GetLua("closing_level")')), true)
    local view = ko.lua.CLua.GetLua('closing_level')
    local again = ko.lua.CLua.GetLua('closing_level')
    local kept = ko.lua.CLua.GetLua('other_level')
    check_eq(view.GetId().c_str(), 'closing_level')
    -- A cast is another handle of the same state, and an id taken before the close is a copy of its own.
    local cast = __cast(view, ko.lua.CLua)
    local id = cast.GetId()
    closing = nil
    collectgarbage('collect')
    collectgarbage('collect')
    check_eq(ko.lua.CLua.GetLua('closing_level'), nil)
    check_eq(id.compare('closing_level'), 0)
    check_eq(__cast(view, ko.lua.CLua), nil)
    -- Each member reports a gone state once in a state; the other handles and later calls are silent.
    check_eq(expect_report('is gone', function() return view.GetId() end), nil)
    expect_report('is gone', function() view.Run(std.string('x = 1')) end)
    expect_report('is gone', function() ko.lua.BindKO(view) end)
    for _, v in ipairs({ view, again, cast }) do
        check_eq(v.GetId(), nil)
        v.Run(std.string('x = 1'))
        ko.lua.BindKO(v)
    end
    check_eq(#take_reports(), 0)
    check_eq(expect_report('is gone', function()
        return other.Run(std.string('return view.GetId()'))
    end), true)
    check_eq(kept.GetId().c_str(), 'other_level')
    -- A new state at the freed address is not reached through the old views.
    local newer = {}
    for i = 1, 8 do newer[i] = ko.lua.CLua('newer_level', false) end
    check_eq(view.GetId(), nil)
    check_eq(cast.GetId(), nil)
    newer, other, kept = nil, nil, nil
    collectgarbage('collect')
end

-- The class has no properties and no base.
expect_report('unknown symbol Name', function() return ko.lua.CLua.GetLua('main').Name end)

-- Binding a state whose scripts gave the framework's names to other values, or guard their globals:
-- the framework takes its names back, and a raising lookup is reported instead of ending the process.
do
    local odd = ko.lua.CLua(std.string('odd_level'), false)
    check_eq(odd.Run(std.string('std = 5; ko = "taken"')), true)
    ko.lua.BindKO(odd)
    check_eq(odd.Run(std.string('assert(std.string("ab").size() == 2 and ko.lua.CLua.GetLua("odd_level"))')), true)

    local strict = ko.lua.CLua(std.string('strict_level'), false)
    check_eq(strict.Run(std.string(
        "setmetatable(_G, { __index = function(_, k) error('undefined global ' .. k, 0) end })")), true)
    take_reports()
    ko.lua.BindKO(strict)
    local reports = take_reports()
    check(#reports > 0, 'the failed registrations are reported')
    for _, text in ipairs(reports) do check(string.find(text, 'undefined global', 1, true), text) end
    check_eq(strict.Run(std.string('x = 1')), true, 'the state goes on')
end

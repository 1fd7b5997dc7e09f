-- The table ko.lua: Lua states made and driven from a script, found by name, and bound.

check_eq(ko.lua.CLua.GetLua('main').GetId().c_str(), 'main')
check_eq(__get_typeex(ko.lua.CLua.GetLua('main')), 'ko.lua.CLua', 'the main state is not owned by Lua')
check_eq(ko.lua.CLua.GetLua('nobody'), nil)
check_eq(__get_typeex(ko.lua.CLua.GetLua('main').GetId()), 'std.string const', 'GetId refers to the name')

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

-- The class has no properties and no base.
expect_report('unknown symbol Name', function() return ko.lua.CLua.GetLua('main').Name end)

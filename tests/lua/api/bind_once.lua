-- A second BindKO of a bound state changes nothing and says so once: every overloaded call of the
-- framework still resolves to one overload, in the state bound again and in one bound once.
local main = ko.lua.CLua.GetLua('main')
take_reports()
ko.lua.BindKO(main)
local reports = take_reports()
check(#reports == 1 and reports[1]:find('BindKO', 1, true) and reports[1]:find('bound already', 1, true),
      table.concat(reports, ' | '))
ko.lua.BindKO(main)
check_eq(#take_reports(), 0, 'said once')

-- Overloaded members of several tables, each form called: none is ambiguous, none is reported.
local function overloads()
    local found = ko.lua.CLua.GetLua('main')
    check(found ~= nil, 'CLua.GetLua')
    check(found.Run(std.string('bind_once_a = 1')) and found.Run(std.wstring('bind_once_b = 2')), 'CLua.Run')
    check_eq(bind_once_a + bind_once_b, 3)
    local v = ko.misc.IntVector(1, 2)
    check_eq(ko.misc.IntVector(v).X, 1)
    check_eq(ko.misc.IntVector(ko.misc.FloatVector(3, 4)).Y, 4)
    check_eq((v + ko.misc.IntVector(3, 4)).Y, 6)
    check_eq((v + ko.misc.FloatVector(3, 4)).Y, 6)
    check_eq(v.Dot(v), 5)
    check_eq(v.Dot(ko.misc.FloatVector(1, 1)), 3)
    check_eq(std.string('abc').size(), 3)
    check_eq(std.string().size(), 0)
    check(ko.graphics.CImage(ko.graphics.CTexture()) ~= nil and ko.graphics.CImage('bind_once') ~= nil, 'CImage')
    check_eq(#take_reports(), 0, 'no call reported')
end
overloads()

-- A state a script makes and binds, then binds again.
local level = ko.lua.CLua('bind_once_level', false)
ko.lua.BindKO(level)
check_eq(#take_reports(), 0, 'the first binding says nothing')
ko.lua.BindKO(level)
check_eq(#take_reports(), 1, 'the second says so')
check(level.Run(std.string([[
    assert(ko.lua.CLua.GetLua('bind_once_level') ~= nil)
    assert(ko.misc.IntVector(1, 2).X == 1 and std.string('ab').size() == 2)
]])), 'the level state resolves its overloads')
check_eq(#take_reports(), 0)
level = nil
collectgarbage()

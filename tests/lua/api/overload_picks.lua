-- Plain calls whose arguments several overloads accept pick exactly one of them: no ambiguity report,
-- and the result of the form a script means.
local core, misc = ko.core, ko.misc
local app = core.g_Application

local function none(what)
    local reports = take_reports()
    check(#reports == 0, what .. ': ' .. table.concat(reports, ' | '))
end

-- _T: a Lua string is a narrow text made wide, exactly once.
local w = _T('x')
none("_T('x')")
check_eq(__get_typeex(w), 'std.wstring owned')
check_eq(w.size(), 1)
check_eq(_T('жx').size(), 2)
check_eq(T_(_T('жx')).c_str(), 'жx')
none('_T of UTF-8')
-- T_: a Lua string stays narrow; a wide one is made narrow.
local n = T_('x')
none("T_('x')")
check_eq(__get_typeex(n), 'std.string owned')
check_eq(n.c_str(), 'x')
check_eq(T_(w).c_str(), 'x')
none('T_ of a wide text')

-- AddValue: the name as a fixed string or a text, the same value either way.
local group = core.CSettingsGroup('values')
group.AddValue('a', 'b')
none("AddValue('a', 'b')")
check_eq(group.GetValue('a').c_str(), 'b')
check_eq(group.EnumAttributes(), 1)

-- FormatByStringsID: a text without ids comes back as it is, wide.
local strings = misc.g_StringTable.Instance()
local formatted = strings.FormatByStringsID('plain text')
none('FormatByStringsID(string)')
check_eq(T_(formatted).c_str(), 'plain text')
check_eq(T_(strings.FormatByStringsID(_T('wide'))).c_str(), 'wide')
none('FormatByStringsID(wstring)')

-- SetVolume picks by its first argument: tests/lua/api/scenes/real_state.lua, with a declared sound.

-- GetItem: an unknown name is nil (a found one: tests/lua/api/scenes/draw_every_member.lua).
local fonts = app.GetFontManager()
check(fonts.GetItem('no such font') == nil)
none('CFontManager.GetItem')

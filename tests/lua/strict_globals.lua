-- A script that guards its globals (strict mode) still makes objects and calls native code.

setmetatable(_G, {
    __index = function(_, k) error('undefined global ' .. tostring(k), 2) end,
    __newindex = function(_, k) error('undeclared global ' .. tostring(k), 2) end,
})

local cases = {
    { 'string object', function() return std.string('abc').c_str() end, 'abc' },
    { 'object with a metatable of its own class', function() return fx.Item('lamp').GetName() end, 'lamp' },
    { 'by-value result', function() return std.string('abcdef').substr(1, 2).c_str() end, 'bc' },
    { 'iterator', function() return std.wstring('xy').begin().value end, 'x' },
    { 'undeclared global still refused', function() return pcall(function() return nothing_here end) end, false },
}
for _, case in ipairs(cases) do
    local ok, value = pcall(case[2])
    check(ok, case[1] .. ': ' .. tostring(value))
    check_eq(value, case[3], case[1])
end

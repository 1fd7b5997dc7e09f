-- FormatString: typed conversions over UTF-16 texts, one argument of its own kind per conversion.

local function text(w) return T_(w).c_str() end
local function units(w) return w.size() end

local cases = {
    -- format, arguments..., expected
    { '%d', 5, '5' },
    { '%i', -3, '-3' },
    { '%u', -1, '4294967295' },
    { '%o', 8, '10' },
    { '%x', 255, 'ff' },
    { '%X', 255, 'FF' },
    { '%c', 65, 'A' },
    { '%c', 0x1F600, '\240\159\152\128' }, -- a code point beyond 16 bits as its surrogate pair
    { '%d', -2147483648, '-2147483648' },
    { '%hd', 65537, '1' }, -- h keeps 16 bits
    { '%s', 'abc', 'abc' },
    { '%ls', 'abc', 'abc' },
    { '%S', 'abc', 'abc' },
    { '%s', 'ж', 'ж' },
    -- flags, width, precision
    { '%05d', 42, '00042' },
    { '%05d', -42, '-0042' },
    { '%-5d|', 42, '42   |' },
    { '%+d', 5, '+5' },
    { '% d', 5, ' 5' },
    { '%#x', 255, '0xff' },
    { '%#X', 255, '0XFF' },
    { '%#o', 8, '010' },
    { '%.3d', 5, '005' },
    { '%8.3d', 5, '     005' },
    { '%.0d', 0, '' },
    { '%.2s', 'abcdef', 'ab' },
    { '%5s', 'ab', '   ab' },
    { '%-5s|', 'ab', 'ab   |' },
    -- %% and %n
    { '100%% %d', 5, '100% 5' },
    { 'a%nb%d', 7, 'ab7' },
    -- two arguments of each pairing
    { '%s=%d', 'x', 1, 'x=1' },
    { '%d:%s', 2, 'y', '2:y' },
    { '%d/%d', 3, 4, '3/4' },
    { '%s%s', 'a', 'b', 'ab' },
    -- a conversion without an argument of its kind is written as it stands (the argument used up)
    { '%d %d', 5, '5 %d' },
    { '%s', 5, '%s' },
    { '%d', 'x', '%d' },
    { '%s %d', 5, 6, '%s 6' },
    { '%q %d', 5, '%q 5' }, -- not a conversion: written, no argument used
    { '%5', 1, '%5' }, -- the format ends inside a conversion
}

for _, c in ipairs(cases) do
    local args = {}
    for k = 2, #c - 1 do args[#args + 1] = c[k] end
    check_eq(text(FormatString(c[1], unpack(args))), c[#c], 'FormatString ' .. c[1])
end

-- The result stops at 32767 units, never inside a surrogate pair.
check_eq(units(FormatString(string.rep('x', 40000) .. '%d', 1)), 32767)
check_eq(units(FormatString(string.rep('x', 32766) .. '%s', '\240\159\152\128')), 32766)
check_eq(units(FormatString('%40000d', 1)), 32767)
check_eq(units(FormatString('%.40000d', 1)), 32767)
check_eq(units(FormatString('%s', string.rep('y', 40000))), 32767)

-- No argument list matches a call without the format's arguments.
expect_report("Can't match", function() return FormatString('%d') end)
expect_report("Can't match", function() return FormatString(nil, nil) end)

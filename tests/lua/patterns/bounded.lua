-- The state's string.find, match, gmatch and gsub against the library's own (the global `library`): the
-- same answers and errors for every ordinary pattern, the same at the bound (`pattern_bound` items that
-- recurse), a refusal just past it.
local B = pattern_bound
local names = { 'find', 'match', 'gmatch', 'gsub' }

local function pack(...) return { n = select('#', ...), ... } end
local function show(r)
    local parts = {}
    for i = 1, r.n do parts[i] = type(r[i]) .. ':' .. tostring(r[i]) end
    return table.concat(parts, ',')
end
-- Everything a call gives: its results or its error; for gmatch, every step of the iterator.
local function outcome(fns, name, args)
    local first = pack(pcall(fns[name], unpack(args, 1, args.n)))
    if name ~= 'gmatch' or not first[1] then return show(first) end
    local steps = {}
    repeat
        local step = pack(pcall(first[2]))
        steps[#steps + 1] = show(step)
    until not step[1] or step[2] == nil or #steps > 1000
    return table.concat(steps, ' / ')
end
local function args(...) return { n = select('#', ...), ... } end
local function same(name, a, label)
    local mine, theirs = outcome(string, name, a), outcome(library, name, a)
    check(mine == theirs, string.format('%s %s: %s, the library: %s', name, label, mine, theirs))
    return mine
end

-- The methods of strings are the same functions.
for _, name in ipairs(names) do
    check(rawequal(getmetatable('').__index[name], string[name]), name)
    check(not rawequal(string[name], library[name]), name .. ' is not bounded')
end
-- gmatch's old name, where the library keeps it, is the same bounded function.
check(string.gfind == nil or rawequal(string.gfind, string.gmatch), 'gfind is not the bounded gmatch')

-- Ordinary patterns: the demo's and the tests' own, the common idioms, and malformed ones.
local subjects = { '', 'turn3', 'dial12', 'found 12', 'return quest.Find(1)', 'ko.gui.CWidget',
                   'const Foo&*', 'CTimeLineWidget.CItem', '0a9f3c', ' key = value ; x=(a(b)c) "q" ',
                   'THE (quick) fox', 'saves/42_bonus.sav', 'debug.getlocal', '<!--abc--><doc/>' }
local patterns = { '^(%a+)(%d)$', 'quest.Find', '^found (%d+)$', 'Const', 'CTimeLineWidget%.(.*)$',
                   '^[0-9a-f]+$', '[^.]+', '([^.]+)$', '[&*]', 'debug.', '_bonus.sav', '<!--abc--><doc',
                   'const', 'reverse', 'undefined global', '%s+', '^%s*(.-)%s*$', '(%w+)%s*=%s*(%w+)',
                   '%b()', '%f[%w]%w+', '()', '(a*(.)%w(%s*))', '%d+%.?%d*', '(["\'])(.-)%1', '%u+',
                   '.-', '', '[%]]', '[^%s]*$', 'x*', '^', '$', 'a-b', '%a+%p?',
                   -- malformed: each gives the library's own error
                   '[a', '%', '(()', 'a)', '%b', '%ba', '%f', '%fa', '(', '%1', '(.)%2', '[%' }
local runs = 0
for _, p in ipairs(patterns) do
    for _, s in ipairs(subjects) do
        for _, name in ipairs(names) do
            if name == 'gsub' then
                same(name, args(s, p, '<%0>'), p)
            else
                same(name, args(s, p), p)
            end
            runs = runs + 1
        end
        same('find', args(s, p, 1, true), p .. ' (plain)')
        same('find', args(s, p, 3), p .. ' (from 3)')
        same('match', args(s, p, -4), p .. ' (from -4)')
    end
end
check(runs == #patterns * #subjects * #names)

-- Replacements by function and by table, counts, numbers as subject and pattern, bad arguments.
local cases = {
    { 'gsub', args('hello world', '%w+', function(w) return w:upper() end) },
    { 'gsub', args('hello world', '%w+', function() end) },
    { 'gsub', args('hello world', '(%w)(%w*)', function(a, b) return b .. a end) },
    { 'gsub', args('$a $b $c', '%$(%w+)', { a = 1, b = 'two' }) },
    { 'gsub', args('abc', '', '-') },
    { 'gsub', args('aaa', 'a', 'b', 2) },
    { 'gsub', args('abc', '%w', '%1%1') },
    { 'gsub', args('abc', '%w', '%2') },
    { 'gsub', args('abc', 'b', true) },
    { 'gsub', args('abc', 'b') },
    { 'gsub', args('abc', 'b', function() return {} end) },
    { 'find', args(12345, 34) },
    { 'find', args(12345, 34, 1, true) },
    { 'find', args(12345, 3.5) },
    { 'match', args(3.25, '%d+') },
    { 'gsub', args(1234, 2, 9) },
    { 'gmatch', args(123, '%d') },
    { 'gmatch', args('one two  three', '%a+') },
    { 'gmatch', args('k=v, a=b', '(%w+)=(%w+)') },
    { 'gmatch', args('abc', '()') },
    { 'find', args(nil, 'a') },
    { 'find', args('a', nil) },
    { 'find', args('a', {}) },
    { 'find', args('a', 'a', 'x') },
    { 'match', args({}, 'a') },
    { 'gmatch', args(nil, 'a') },
    { 'gmatch', args('a') },
    { 'find', args('abc', 'b', 10) },
    { 'find', args('abc', '', 4) },
    { 'find', args('abc', '', 5) },
}
for k, case in ipairs(cases) do same(case[1], case[2], 'case ' .. k) end
-- The library's argument errors still name the function as it is called.
for _, call in ipairs({ function() return string.find(nil, 'a') end, function() return ('a'):gsub('a') end,
                        function() return ('x'):rep(B + 1):match({}) end }) do
    local ok, err = pcall(call)
    check(not ok and string.find(err, "bad argument #%d to '%a+'"), tostring(err))
end

-- At the bound and just past it, for every kind of item that recurses, through every function.
local refusal = 'pattern too complex'
local kinds = {
    { 'ab?', ('ab'):rep(B + 1) },
    { 'ab*', ('ab'):rep(B + 1) },
    { 'ab+', ('ab'):rep(B + 1) },
    { 'ab-', ('ab'):rep(B + 1) },
    { '%bab', ('ab'):rep(B + 1) },
    { '%f[a]ab', ('ab'):rep(B + 1) },
    { '()', ('ab'):rep(B + 1), 2 },
    { '(a)', 'a', 2 },
    -- Characters of a set count too: an upper bound, never an underestimate.
    { '[b?*+-]', ('?'):rep(B + 1), 4 },
}
for _, kind in ipairs(kinds) do
    local item, s, per = kind[1], kind[2], kind[3] or 1
    local at = item:rep(B / per)
    local past = at .. 'a?'
    for _, name in ipairs(names) do
        local got = same(name, args(s, at, name == 'gsub' and '' or nil), item .. ' at the bound')
        check(not got:find(refusal, 1, true), item .. ' at the bound: ' .. got)
        local ok, err = pcall(string[name], s, past, '')
        check(not ok and string.find(err, 'string.' .. name .. ': ' .. refusal, 1, true),
              item .. ' past the bound: ' .. tostring(err))
        -- The same through a method call.
        ok, err = pcall(function() return s[name](s, past, '') end)
        check(not ok and string.find(err, refusal, 1, true), item .. ' as a method: ' .. tostring(err))
    end
end
-- A match at the bound runs to its end: every item took part.
check_eq(select(2, string.find(('ab'):rep(B), ('ab?'):rep(B))), 2 * B)
check_eq(string.match(('ab'):rep(B), ('(ab-)'):rep(16) .. ('ab-'):rep(B - 48)), 'ab')

-- What is not a recursive item is not counted: escapes, a plain find, and what follows a zero byte (the
-- matcher stops there).
local long = ('a?'):rep(B + 1)
for _, case in ipairs({
    { 'find', args(('?'):rep(2 * B), ('%?'):rep(2 * B)) },
    { 'gsub', args(('-'):rep(2 * B), ('%-'):rep(2 * B), 'x') },
    { 'find', args(('a'):rep(10), long, 1, true) },
    { 'find', args(long, long, 1, true) },
    { 'find', args(('a'):rep(10), ('a?'):rep(B) .. '\0' .. ('a?'):rep(B)) },
    { 'match', args(('a'):rep(10), 'a?\0' .. long) },
}) do
    local got = same(case[1], case[2], 'uncounted')
    check(not got:find(refusal, 1, true), got)
end
-- find's fourth argument only spares it the count when it is true.
check(not pcall(string.find, 'a', long, 1, false))
check(not pcall(string.find, 'a', long, 1, nil))

-- The pattern that overflowed the native stack before: refused at once, by every function.
local huge = ('a?'):rep(300000)
local subject = ('a'):rep(300000)
for _, call in ipairs({ function() return string.find(subject, huge) end,
                        function() return subject:match(huge) end,
                        function() return string.gmatch(subject, huge)() end,
                        function() return subject:gsub(huge, '') end,
                        function() return string.find(subject, ('a*'):rep(300000)) end,
                        function() return string.find(subject, ('('):rep(300000)) end }) do
    local ok, err = pcall(call)
    check(not ok and string.find(err, refusal, 1, true), tostring(err))
end

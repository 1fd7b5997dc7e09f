-- std.string and std.wstring: every operation group on a table of cases, run against both classes.

local npos = 4294967295

local function strings(S)
    local name = S == std.string and 'std.string' or 'std.wstring'
    local function s(text) return S(text) end
    local function txt(v) return v.c_str() end

    -- Each case: a label, a function giving a value, and the value expected.
    local cases = {
        -- constructors
        { 'empty', function() return txt(S()) end, '' },
        { 'copy', function() return txt(S(s('abc'))) end, 'abc' },
        { 'text', function() return txt(S('abc')) end, 'abc' },
        { 'text count', function() return txt(S('abcdef', 3)) end, 'abc' },
        { 'text count past the text', function() return txt(S('ab', 10)) end, 'ab' },
        { 'str pos', function() return txt(S(s('abcdef'), 2)) end, 'cdef' },
        { 'str pos at end', function() return txt(S(s('abc'), 3)) end, '' },
        { 'str pos count', function() return txt(S(s('abcdef'), 1, 3)) end, 'bcd' },
        { 'str pos npos', function() return txt(S(s('abcdef'), 1, npos)) end, 'bcdef' },
        { 'count ch', function() return txt(S(3, 'x')) end, 'xxx' },
        -- append and assign
        { 'append text', function() return txt(s('ab').append('cd')) end, 'abcd' },
        { 'append text count', function() return txt(s('ab').append('cdef', 2)) end, 'abcd' },
        { 'append text count past the text', function() return txt(s('ab').append('c', 99)) end, 'abc' },
        { 'append str pos count', function() return txt(s('ab').append(s('xcdx'), 1, 2)) end, 'abcd' },
        { 'append str pos npos', function() return txt(s('ab').append(s('xcd'), 1, -1)) end, 'abcd' },
        { 'append str', function() return txt(s('ab').append(s('cd'))) end, 'abcd' },
        { 'append count ch', function() return txt(s('ab').append(2, 'z')) end, 'abzz' },
        { 'assign text', function() return txt(s('ab').assign('cd')) end, 'cd' },
        { 'assign text count', function() return txt(s('ab').assign('cdef', 1)) end, 'c' },
        { 'assign str pos count', function() return txt(s('ab').assign(s('wxyz'), 2, 5)) end, 'yz' },
        { 'assign str', function() return txt(s('ab').assign(s('q'))) end, 'q' },
        { 'assign count ch', function() return txt(s('ab').assign(4, '-')) end, '----' },
        -- at, c_str, sizes
        { 'at', function() return s('abc').at(1) end, 'b' },
        { 'at last', function() return s('abc').at(2) end, 'c' },
        { 'at on const', function() return __const(s('abc')).at(0) end, 'a' },
        { 'tostring', function() return tostring(s('abc')) end, 'abc' },
        { 'size', function() return s('abcd').size() end, 4 },
        { 'length', function() return s('abcd').length() end, 4 },
        { 'empty', function() return S().empty() end, true },
        { 'not empty', function() return s('a').empty() end, false },
        { 'capacity', function() return s('abcd').capacity() >= 4 end, true },
        { 'max_size', function() return s('').max_size() > 1000000 end, true },
        { 'clear', function() local v = s('abc'); v.clear(); return v.size() end, 0 },
        -- compare
        { 'compare equal', function() return s('abc').compare(s('abc')) end, 0 },
        { 'compare less', function() return s('abc').compare(s('abd')) end, -1 },
        { 'compare prefix first', function() return s('ab').compare(s('abc')) end, -1 },
        { 'compare greater', function() return s('b').compare('abc') end, 1 },
        { 'compare part str', function() return s('xabcx').compare(1, 3, s('abc')) end, 0 },
        { 'compare part text', function() return s('xabcx').compare(1, 2, 'abc') end, -1 },
        { 'compare part npos', function() return s('xabc').compare(1, -1, 'abc') end, 0 },
        -- erase
        { 'erase pos count', function() return txt(s('abcdef').erase(1, 2)) end, 'adef' },
        { 'erase to end', function() return txt(s('abcdef').erase(2, npos)) end, 'ab' },
        { 'erase at end', function() return txt(s('abc').erase(3, 1)) end, 'abc' },
        { 'erase iterator', function()
            local v = s('abc'); local it = v.erase(v.begin() + 1); return txt(v) .. it.value end, 'acc' },
        { 'erase range', function()
            local v = s('abcdef'); local it = v.erase(v.begin() + 1, v.begin() + 4); return txt(v) .. it.value end,
            'aefe' },
        -- searches
        { 'find', function() return s('abc').find('c', 0) end, 2 },
        { 'find missing', function() return s('abc').find('x', 0) end, npos },
        { 'find from pos', function() return s('abcabc').find('b', 2) end, 4 },
        { 'find pos at end', function() return s('abc').find('', 3) end, 3 },
        { 'find pos past end', function() return s('abc').find('a', 7) end, npos },
        { 'find pos npos', function() return s('abc').find('a', -1) end, npos },
        { 'find pos huge', function() return s('abc').find('a', 1e20) end, npos },
        { 'find pos not a number', function() return s('abc').find('a', 0 / 0) end, 0 },
        { 'substr count huge', function() return txt(s('abc').substr(1, 1e20)) end, 'bc' },
        { 'find text count', function() return s('abcabd').find('abdx', 0, 3) end, 3 },
        { 'find text count past the text', function() return s('abcabd').find('bd', 0, 50) end, 4 },
        { 'find str', function() return s('abcabc').find(s('ca'), 0) end, 2 },
        { 'rfind text', function() return s('abcabc').rfind('bc', npos) end, 4 },
        { 'rfind text from pos', function() return s('abcabc').rfind('bc', 3) end, 1 },
        { 'rfind text count', function() return s('abcabc').rfind('abx', npos, 2) end, 3 },
        { 'rfind str', function() return s('abcabc').rfind(s('a'), 2) end, 0 },
        { 'find_first_of', function() return s('hello').find_first_of('ol', 0) end, 2 },
        { 'find_first_of count', function() return s('hello').find_first_of('ol', 0, 1) end, 4 },
        { 'find_first_of str', function() return s('hello').find_first_of(s('xyz'), 0) end, npos },
        { 'find_first_not_of', function() return s('hello').find_first_not_of('he', 0) end, 2 },
        { 'find_first_not_of str', function() return s('aab').find_first_not_of(s('a'), 0) end, 2 },
        { 'find_last_of', function() return s('hello').find_last_of('l', npos) end, 3 },
        { 'find_last_of from pos', function() return s('hello').find_last_of('l', 2) end, 2 },
        { 'find_last_not_of', function() return s('hello').find_last_not_of('o', npos) end, 3 },
        { 'find_last_not_of count', function() return s('hello').find_last_not_of('olx', npos, 2) end, 1 },
        -- insert
        { 'insert text', function() return txt(s('ad').insert(1, 'bc')) end, 'abcd' },
        { 'insert at end', function() return txt(s('ab').insert(2, 'c')) end, 'abc' },
        { 'insert text count', function() return txt(s('ad').insert(1, 'bcx', 2)) end, 'abcd' },
        { 'insert str', function() return txt(s('ad').insert(1, s('bc'))) end, 'abcd' },
        { 'insert str pos count', function() return txt(s('ad').insert(1, s('xbcx'), 1, 2)) end, 'abcd' },
        { 'insert count ch', function() return txt(s('ad').insert(1, 2, '-')) end, 'a--d' },
        { 'insert iterator count ch', function()
            local v = s('ad'); v.insert(v.begin() + 1, 2, '+'); return txt(v) end, 'a++d' },
        { 'insert iterator ch', function()
            local v = s('ad'); local it = v.insert(v._end(), 'e'); return txt(v) .. it.value end, 'adee' },
        { 'insert iterator range', function()
            local v, w = s('ad'), s('xbcx'); v.insert(v.begin() + 1, w.begin() + 1, w.begin() + 3); return txt(v) end,
            'abcd' },
        { 'insert own range', function()
            local v = s('ab'); v.insert(v._end(), v.begin(), v._end()); return txt(v) end, 'abab' },
        { 'insert const range', function()
            local v, w = s('a'), __const(s('bc')); v.insert(v._end(), w.begin(), w._end()); return txt(v) end, 'abc' },
        { 'insert reverse range', function()
            local v, w = s('a'), s('cb'); v.insert(v._end(), w.rbegin(), w.rend()); return txt(v) end, 'abc' },
        { 'insert const reverse range', function()
            local v, w = s('a'), __const(s('cb')); v.insert(v._end(), w.rbegin(), w.rend()); return txt(v) end,
            'abc' },
        -- append and assign with iterator ranges
        { 'append range', function()
            local v, w = s('a'), s('bcd'); v.append(w.begin(), w.begin() + 2); return txt(v) end, 'abc' },
        { 'append reverse range', function()
            local v, w = s('a'), s('dcb'); v.append(w.rbegin(), w.rend()); return txt(v) end, 'abcd' },
        { 'assign range', function()
            local v, w = s('zz'), s('abc'); v.assign(w.begin() + 1, w._end()); return txt(v) end, 'bc' },
        { 'assign const reverse range', function()
            local v, w = s('zz'), __const(s('abc')); v.assign(w.rbegin(), w.rend()); return txt(v) end, 'cba' },
        -- push_back, replace, reserve, resize, substr, swap
        { 'push_back', function() local v = s('ab'); v.push_back('c'); return txt(v) end, 'abc' },
        { 'replace text', function() return txt(s('abcd').replace(1, 2, 'XYZ')) end, 'aXYZd' },
        { 'replace str', function() return txt(s('abcd').replace(1, 2, s('-'))) end, 'a-d' },
        { 'replace text count', function() return txt(s('abcd').replace(0, 1, 'XYZ', 2)) end, 'XYbcd' },
        { 'replace count ch', function() return txt(s('abcd').replace(1, npos, 3, '.')) end, 'a...' },
        { 'replace at end', function() return txt(s('ab').replace(2, 5, 'c')) end, 'abc' },
        { 'reserve', function() local v = s('ab'); v.reserve(100); return v.capacity() >= 100 end, true },
        { 'resize longer', function() local v = s('ab'); v.resize(4, '.'); return txt(v) end, 'ab..' },
        { 'resize shorter', function() local v = s('abcd'); v.resize(1, '.'); return txt(v) end, 'a' },
        { 'substr', function() return txt(s('abcdef').substr(1, 3)) end, 'bcd' },
        { 'substr past the end', function() return txt(s('abcdef').substr(4, 10)) end, 'ef' },
        { 'substr at end', function() return txt(s('abc').substr(3, 1)) end, '' },
        { 'substr npos', function() return txt(s('abc').substr(1, -1)) end, 'bc' },
        { 'swap', function() local a, b = s('a'), s('bc'); a.swap(b); return txt(a) .. txt(b) end, 'bca' },
        -- operators
        { 'plus', function() return txt(s('ab') + s('c')) end, 'abc' },
        { 'plus text', function() return txt(s('ab') + 'c') end, 'abc' },
        { 'concat', function() return txt(s('ab') .. s('c')) end, 'abc' },
        { 'concat text', function() return txt(s('ab') .. 'c') end, 'abc' },
        { 'text concat', function() return txt('a' .. s('bc')) end, 'abc' },
        { 'concat is a new object', function() return __get_typeex(s('a') .. 'b') end, name .. ' owned' },
        { 'equal', function() return s('ab') == s('ab') end, true },
        { 'not equal', function() return s('ab') == s('abc') end, false },
        { 'equal to text only through the metatable', function() return s('ab') == 'ab' end, false },
        { 'metatable equal text', function() return getmetatable(s('ab')).__eq(s('ab'), 'ab') end, true },
        { 'metatable text equal', function() return getmetatable(s('ab')).__eq('ab', s('ab')) end, true },
        -- iterators
        { 'forward walk', function()
            local v, out = s('abc'), ''
            local it = v.begin()
            while it ~= v._end() do out = out .. it.value; it.inc() end
            return out end, 'abc' },
        { 'reverse walk', function()
            local v, out = s('abc'), ''
            local it = v.rbegin()
            while it ~= v.rend() do out = out .. it.value; it.inc() end
            return out end, 'cba' },
        { 'dec', function() local v = s('abc'); local it = v._end(); it.dec(); return it.value end, 'c' },
        { 'reverse dec', function() local v = s('abc'); local it = v.rend(); it.dec(); return it.value end, 'a' },
        { 'plus two', function() local v = s('abc'); local a = v.begin(); local b = a + 2; return a.value .. b.value end,
            'ac' },
        { 'minus', function() local v = s('abc'); return (v._end() - 1).value end, 'c' },
        { 'reverse plus', function() local v = s('abc'); return (v.rbegin() + 1).value end, 'b' },
        { 'less', function() local v = s('abc'); return v.begin() < v._end() and not (v._end() < v.begin()) end, true },
        { 'less or equal', function() local v = s('abc'); return v.begin() <= v.begin() end, true },
        { 'reverse less', function() local v = s('abc'); return v.rbegin() < v.rend() end, true },
        { 'assign value', function() local v = s('abc'); local it = v.begin() + 1; it.value = 'X'; return txt(v) end,
            'aXc' },
        { 'assign reverse value', function() local v = s('abc'); v.rbegin().value = 'Z'; return txt(v) end, 'abZ' },
        { 'begin of const', function() return __get_type(__const(s('abc')).begin()) end, name .. '.const_iterator' },
        { 'rbegin of const', function() return __get_type(__const(s('abc')).rbegin()) end,
            name .. '.const_reverse_iterator' },
        { 'begin', function() return __get_type(s('abc').begin()) end, name .. '.iterator' },
        { 'npos', function() return S.npos end, npos },
    }
    for _, case in ipairs(cases) do
        local ok, value = pcall(case[2])
        check(ok, name .. ' ' .. case[1] .. ': ' .. tostring(value))
        check_eq(value, case[3], name .. ' ' .. case[1])
    end

    -- Misuse: reported through the host, the call gives nil and the string is unchanged.
    local v = s('abc')
    local refused = {
        { 'at end', 'position 3 is out of range', function() return v.at(3) end },
        { 'at past end', 'position 9 is out of range', function() return v.at(9) end },
        { 'at npos', 'position 4294967295 is out of range', function() return v.at(-1) end },
        { 'str pos past end', 'position 4 is past the end', function() return S(v, 4) end },
        { 'append str pos past end', 'position 5 is past the end', function() return v.append(v, 5, 1) end },
        { 'assign str pos past end', 'position 4 is past the end', function() return v.assign(s('abc'), 4, 1) end },
        { 'compare pos past end', 'position 4 is past the end', function() return v.compare(4, 1, 'a') end },
        { 'erase pos past end', 'position 4 is past the end', function() return v.erase(4, 1) end },
        { 'erase at end iterator', 'no element at this position', function() return v.erase(v._end()) end },
        { 'erase reversed range', 'the range is reversed', function() return v.erase(v._end(), v.begin()) end },
        { 'erase foreign iterator', 'does not belong', function() return v.erase(s('abc').begin()) end },
        { 'insert pos past end', 'position 4 is past the end', function() return v.insert(4, 'x') end },
        { 'insert iterator past end', 'no place at this position', function() return v.insert(v._end() + 1, 'x') end },
        { 'insert str pos2 past end', 'position 9 is past the end', function() return v.insert(0, s('ab'), 9, 1) end },
        { 'replace pos past end', 'position 4 is past the end', function() return v.replace(4, 1, 'x') end },
        { 'substr pos past end', 'position 4 is past the end', function() return v.substr(4, 1) end },
        { 'resize past max_size', 'exceed max_size', function() return v.resize(-1, 'x') end },
        { 'reserve past max_size', 'exceed max_size', function() return v.reserve(-1) end },
        { 'value at end', 'no element at this position', function() return v._end().value end },
        { 'value before begin', 'no element at this position', function() return (v.begin() - 1).value end },
        { 'value at rend', 'no element at this position', function() return v.rend().value end },
        { 'set value at end', 'no element at this position', function() v._end().value = 'x' end },
        { 'set const value', "can't assign - no setter available", function() __const(s('abc')).begin().value = 'x' end },
        { 'range from two strings', 'different containers', function() return v.append(v.begin(), s('x')._end()) end },
        { 'range backwards', 'positions outside the container', function() return v.append(v._end(), v.begin()) end },
        { 'count ch past max_size', 'exceed max_size', function() return S(-1, 'x') end },
        { 'append past max_size', 'exceed max_size', function() return v.append(2147483647, 'x') end },
        { 'insert past max_size', 'exceed max_size', function() return v.insert(0, 2147483647, 'x') end },
        { 'replace past max_size', 'exceed max_size', function() return v.replace(0, 1, 2147483647, 'x') end },
        { 'assign past max_size', 'exceed max_size', function() return v.assign(-2, 'x') end },
        -- One call may not ask for more than a script's container may hold (tens of MiB), and a
        -- negative count never wraps round to an accepted one.
        { 'reserve 2^31 - 1', 'exceed max_size', function() return v.reserve(2147483647) end },
        { 'reserve 64 MiB', 'exceed max_size', function() return v.reserve(64 * 1024 * 1024) end },
        { 'reserve below -2^31', 'exceed max_size', function() return v.reserve(-3e9) end },
        { 'reserve below -2^32', 'exceed max_size', function() return v.reserve(-4294967290) end },
        { 'assign below -2^32', 'exceed max_size', function() return v.assign(-4294967295, 'x') end },
        { 'append 64 MiB', 'exceed max_size', function() return v.append(64 * 1024 * 1024, 'x') end },
        { 'resize 64 MiB', 'exceed max_size', function() return v.resize(64 * 1024 * 1024, 'x') end },
        { 'count ch 64 MiB', 'exceed max_size', function() return S(64 * 1024 * 1024, 'x') end },
        { 'insert 64 MiB', 'exceed max_size', function() return v.insert(0, 64 * 1024 * 1024, 'x') end },
    }
    for _, case in ipairs(refused) do
        local result = expect_report(case[2], case[3])
        check_eq(result, nil, name .. ' ' .. case[1])
        check_eq(txt(v), 'abc', name .. ' ' .. case[1] .. ' leaves the string unchanged')
    end

    -- An iterator stays safe when its string shrinks or is collected.
    local w = s('abcdef')
    local it = w.begin() + 5
    w.clear()
    expect_report('no element at this position', function() return it.value end)
    local kept = s('xyz').begin() + 1
    collectgarbage('collect')
    check_eq(kept.value, 'y', 'an iterator keeps its string alive')
end

strings(std.string)
strings(std.wstring)

-- A one-character text matches both the character and the text form of std.string's rfind.
expect_report('ambiguity', function() return std.string('abc').rfind('c', npos) end)
check_eq(std.string('abc').rfind('bc', npos), 1)
-- For std.wstring the character form costs less than the converted text.
check_eq(std.wstring('abc').rfind('c', npos), 2)

-- Wide strings hold UTF-16 units and give UTF-8 back.
do
    local w = std.wstring('h\195\169llo')
    check_eq(w.size(), 5)
    check_eq(w.at(1), '\195\169')
    check_eq(w.c_str(), 'h\195\169llo')
    check_eq(tostring(w), 'h\195\169llo')
    check_eq(w.find('l', 0), 2)
    w.push_back('\226\130\172') -- the euro sign, one unit
    check_eq(w.size(), 6)
    check_eq(w.substr(5, 1).c_str(), '\226\130\172')
    check_eq(std.string('h\195\169llo').size(), 6)
    -- Ordering compares code units unsigned.
    check_eq(std.string('a').compare('\200'), -1)
    check_eq(std.wstring('a').compare('\195\169'), -1)
    -- Long texts pass whole both ways.
    local long = string.rep('ab\195\169', 300)
    local lw = std.wstring(long)
    check_eq(lw.size(), 900)
    check_eq(lw.c_str(), long)
    lw.append(long)
    check_eq(lw.size(), 1800)
    check_eq(lw.find('\195\169', 600), 602)
    check_eq(lw.compare(long .. long), 0)
    check_eq(tostring(std.wstring(long) .. long), long .. long)
    -- The two classes do not mix.
    expect_report("Can't match method to call 'std.wstring.append'", function() w.append(std.string('x')) end)
end

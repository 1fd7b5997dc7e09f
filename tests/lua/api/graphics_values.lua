-- Colours, fonts and the resolution list of ko.graphics.
local g = ko.graphics
local Color = g.Color

local function rgba(c) return string.format('%d,%d,%d,%d', c.Red, c.Green, c.Blue, c.Alpha) end

-- Colour construction and arithmetic.
for _, case in ipairs({
    { Color(), '255,255,255,255' },
    { Color(0x80102030), '16,32,48,128' },
    { Color(4294967295), '255,255,255,255' },
    { Color(1, 2, 3), '1,2,3,255' },
    { Color(1, 2, 3, 4), '1,2,3,4' },
    { Color(Color(5, 6, 7, 8)), '5,6,7,8' },
    { Color(100, 100, 100) + Color(200, 0, 0), '255,100,100,255' },
    { Color(200, 0, 0) - Color(100, 100, 100), '100,0,0,0' },
    { Color(10, 10, 10, 10) * 0.55, '5,5,5,5' },
    { Color(10, 10, 10, 10) * -1, '0,0,0,0' },
    { Color(10, 10, 10, 10) * (0 / 0), '0,0,0,0' },
    { Color(10, 0, 10, 10) * 1e300, '255,0,255,255' },
    { Color(10, 0, 10, 10) * -1e300, '0,0,0,0' },
    { Color(255, 128, 0, 255) * Color(128, 255, 255, 0), '128,128,0,0' },
    { Color(32767, 0, 0, 0) + Color(1, 0, 0, 0), '0,0,0,0' },
}) do
    check_eq(rgba(case[1]), case[2], 'colour ' .. _)
end
check(Color(1, 2, 3) == Color(1, 2, 3, 255))
check(not (Color(1, 2, 3) == Color(1, 2, 4)))
local c = Color(300, -5, 20, 20)
c.Clamp()
check_eq(rgba(c), '255,0,20,20')
c.Red = 7
check_eq(c.Red, 7)
check_eq(g.BlendNormal, 2)
check_eq(g.BlendAdditive, 3)

-- The resolution list: operations on empty, one- and three-element lists.
local R = g.CRenderer.ResolutionsT
local function widths(l)
    local out = {}
    local it = l.begin()
    while not (it == l._end()) do
        out[#out + 1] = it.value.Width
        it.inc()
    end
    return table.concat(out, ',')
end
local function make(...)
    local l = R()
    local proto = R(1).front()
    for _, w in ipairs({ ... }) do
        proto.Width = w
        proto.Height = w * 2
        l.push_back(proto)
    end
    return l
end

check_eq(R().size(), 0)
check(R().empty())
check_eq(R(3).size(), 3)
check_eq(R(3).front().Width, 0)
check_eq(R(R(2)).size(), 2)
check(R().max_size() > 1000)

for _, case in ipairs({
    { 'push_back', function(l) local r = make(9).front(); l.push_back(r) end, { '9', '1,9', '1,2,3,9' } },
    { 'push_front', function(l) local r = make(9).front(); l.push_front(r) end, { '9', '9,1', '9,1,2,3' } },
    { 'reverse', function(l) l.reverse() end, { '', '1', '3,2,1' } },
    { 'clear', function(l) l.clear() end, { '', '', '' } },
    { 'resize 2', function(l) l.resize(2) end, { '0,0', '1,0', '1,2' } },
    { 'resize 2 of', function(l) l.resize(2, make(7).front()) end, { '7,7', '1,7', '1,2' } },
    { 'assign', function(l) l.assign(2, make(5).front()) end, { '5,5', '5,5', '5,5' } },
    { 'remove 2', function(l) l.remove(make(2).front()) end, { '', '1', '1,3' } },
    { 'insert at begin', function(l) l.insert(l.begin(), make(8).front()) end, { '8', '8,1', '8,1,2,3' } },
    { 'insert 2 at end', function(l) l.insert(l._end(), 2, make(8).front()) end, { '8,8', '1,8,8', '1,2,3,8,8' } },
    { 'insert range', function(l) local o = make(4, 5); l.insert(l._end(), o.begin(), o._end()) end,
      { '4,5', '1,4,5', '1,2,3,4,5' } },
    { 'insert own range', function(l) l.insert(l.begin(), l.begin(), l._end()) end,
      { '', '1,1', '1,2,3,1,2,3' } },
    { 'insert reversed', function(l) local o = make(4, 5); l.insert(l.begin(), o.rbegin(), o.rend()) end,
      { '5,4', '5,4,1', '5,4,1,2,3' } },
    { 'assign range', function(l) local o = make(6, 7); l.assign(o.begin(), o._end()) end,
      { '6,7', '6,7', '6,7' } },
    { 'erase all', function(l) l.erase(l.begin(), l._end()) end, { '', '', '' } },
    { 'merge', function(l) local o = make(2, 4); l.merge(o); check_eq(o.size(), 0) end,
      { '2,4', '1,2,4', '1,2,2,3,4' } },
    { 'merge self', function(l) l.merge(l) end, { '', '1', '1,2,3' } },
    { 'swap', function(l) local o = make(6); l.swap(o) end, { '6', '6', '6' } },
}) do
    for n, expected in ipairs(case[3]) do
        local l = ({ function() return make() end, function() return make(1) end,
                    function() return make(1, 2, 3) end })[n]()
        case[2](l)
        check_eq(widths(l), expected, case[1] .. ' on ' .. (n == 1 and 0 or n == 2 and 1 or 3))
    end
end

-- Members that need an element report on an empty list and give nothing.
local empty = R()
for _, name in ipairs({ 'front', 'back', 'pop_back', 'pop_front' }) do
    expect_report('the list is empty', function() return empty[name]() end)
end
expect_report('no element at this position', function() return empty.erase(empty.begin()) end)

-- Counts: -1 arrives as 4294967295 and is refused as beyond max_size, like 4294967295 itself; so are
-- counts one call may not ask for (64 MiB of elements) and negative ones below -2^32, which never wrap
-- round to small counts.
for _, n in ipairs({ -1, 4294967295, 8 * 1024 * 1024, -4294967295, -1e12 }) do
    expect_report('exceed max_size', function() return R(n) end)
    expect_report('exceed max_size', function() return R(n, make(1).front()) end)
    local l = make(1)
    expect_report('exceed max_size', function() l.resize(n) end)
    expect_report('would exceed max_size', function() l.insert(l.begin(), n, make(1).front()) end)
    expect_report('exceed max_size', function() l.assign(n, make(1).front()) end)
    check_eq(widths(l), '1')
end

-- Iterators: checked positions, the list kept alive, another list's iterator refused.
local l = make(1, 2)
local it = l._end()
expect_report('no element at this position', function() return it.value end)
it.inc()
expect_report('no element at this position', function() return it.value end)
it = l.begin()
it.dec()
expect_report('no element at this position', function() return it.value end)
it = l.begin()
l.erase(l.begin())
check_eq(it.value.Width, 2) -- the position now holds the next element
l.clear()
expect_report('no element at this position', function() return it.value end)
local other = make(5)
expect_report('does not belong to this container', function() return l.erase(other.begin()) end)
expect_report('different containers', function() return l.insert(l.begin(), other.begin(), make(3)._end()) end)

-- An iterator keeps its list alive after the script dropped it.
local kept = make(7, 8).begin()
collectgarbage()
collectgarbage()
check_eq(kept.value.Width, 7)
kept.inc()
check_eq(kept.value.Width, 8)
-- Writing through an iterator changes the element; const iterators refuse it.
local w = make(1, 2)
local wi = w.begin()
wi.value = make(9).front()
check_eq(widths(w), '9,2')
local ci = __const(w).begin()
check_eq(__get_type(ci), 'ko.graphics.CRenderer.ResolutionsT.const_iterator')
expect_report('no setter available', function() ci.value = make(3).front() end)
local cri = __const(w).rbegin()
check_eq(__get_type(cri), 'ko.graphics.CRenderer.ResolutionsT.const_reverse_iterator')
check_eq(cri.value.Width, 2)
local r = w.rbegin()
check_eq(r.value.Width, 2)
r.inc()
check_eq(r.value.Width, 9)
r.inc()
check(r == w.rend())

-- Resolution's sizes are unsigned in Lua.
local res = make(1).front()
res.Width = 4294967295
check_eq(res.Width, 4294967295)
res.Bpp32 = true
check_eq(res.Bpp32, true)

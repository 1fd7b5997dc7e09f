-- ko.core and ko.misc at their edges: integer vectors that wrap, settings groups shared, adopted or
-- refused, timers removed under their views, XML elements that outlive their writer, gzip onto itself.

local core, misc = ko.core, ko.misc
local function collect() collectgarbage() collectgarbage() end
local function read(name)
    local file = io.open(name, 'rb')
    local data = file:read('*a')
    file:close()
    return data
end
local function write(name, data)
    local file = io.open(name, 'wb')
    file:write(data)
    file:close()
end

-- Integer vectors wrap in 32 bits; a zero divisor is refused.
local IV = misc.IntVector
local top = IV(2147483647, -2147483648)
local sum = top + IV(1, -1)
check_eq(sum.X, -2147483648)
check_eq(sum.Y, 2147483647)
local neg = -top
check_eq(neg.X, -2147483647)
check_eq(neg.Y, -2147483648) -- -INT_MIN wraps to itself
check_eq((top * 2).X, -2)
check_eq((top - IV(-1, 1)).X, -2147483648)
check_eq(top.ModSqr(), 1) -- (2^31-1)^2 + 2^62 wraps to 1
check_eq((IV(-2147483648, 7) / -1).X, -2147483648)
check_eq((IV(-2147483648, 7) / -1).Y, -7)
check(expect_report('division by zero', function() return IV(1, 1) / 0 end) == nil)

-- Settings groups in shared pointers.
local Ptr, Group = core.SettingsGroupPtrT, core.CSettingsGroup
check(Ptr(nil).get() == nil)
-- a Lua-made group is adopted: the pointer owns it now, and a second pointer shares it
local g = Group('made')
local p1 = Ptr(g)
check_eq(__get_typeex(g), 'ko.core.CSettingsGroup')
local p2 = Ptr(g)
check_eq(p2.get().GetId().c_str(), 'made')
p1, p2 = nil, nil
collect()
check_eq(g.GetId().c_str(), 'made') -- the view is still the group: nothing was freed twice
-- a group in a tree is shared with the tree
local root = Group('root')
local cp = Ptr(Group('child'))
root.AddChild(cp, 'child')
check_eq(Ptr(cp.get()).get().GetId().c_str(), 'child')
cp = nil
collect()
check_eq(root.GetChildRef('child', false).GetId().c_str(), 'child')
-- the application's tree belongs to native code: refused, with a report; const views never convert
local app = core.g_Application
expect_report('belongs to native code', function() return Ptr(app.GetSettings()) end)
expect_report("Can't match", function() return Ptr(root.GetChildRef('child', false)) end)
expect_report("Can't match", function() return Ptr(root.GetChild('none', false)) end)
-- ... also through AddChild's conversion of a group to a pointer
expect_report('belongs to native code', function() root.AddChild(app.GetSettings(), 'x') end)
check_eq(root.EnumChildren('x'), 0)
root.AddChild(Group('second'), 'second') -- a Lua-made group converts and is adopted
check_eq(root.EnumChildren('second'), 1)
-- a removed group stays whole while the state lives: views of it may still be held
root.AddValue('a', 'b')
check_eq(root.GetValue('a').c_str(), 'b')
local second = root.GetChildRef('second', false)
root.RemoveChild(second)
collect()
check_eq(second.GetId().c_str(), 'second')
check_eq(root.EnumChildren('second'), 0)

-- Timers: views of removed timers report instead of reading freed memory.
local tm = app.GetTimeManager()
local t = tm.AttachTimer(nil)
check(t.GetTime() >= 0)
local w = core.CTimerWrapper(t)
check(w.Get() ~= nil)
tm.RemoveTimer(t)
check(w.Get() == nil)
expect_report('ko.core.CTimer.GetTime: the object is gone', function() return t.GetTime() end)
expect_report('ko.core.CTimer.SetK: the object is gone', function() t.SetK(2) end)
-- once per member: the same calls again, and a cast of the removed timer, are silent
check_eq(t.GetTime(), nil)
check_eq(__cast(t, core.CTimer), nil)
check_eq(#take_reports(), 0)
-- a new timer at the freed address is not the old one to the old wrapper
for _ = 1, 8 do
    local other = tm.AttachTimer(nil)
    check(w.Get() == nil)
    tm.RemoveTimer(other)
end
-- a group's removal takes its timers and child groups
local group = tm.AttachGroupTimer('edge_group', nil)
local inner = group.AttachTimer()
local sub = group.AttachGroupTimer('edge_sub')
local gw = core.CGroupTimerWrapper(sub)
group.Pause(true)
check(inner.IsPaused() or group.IsPaused())
tm.RemoveGroupTimer(group)
check(gw.Get() == nil)
check_eq(inner.GetTime(), nil) -- CTimer.GetTime was reported above
expect_report('ko.core.CGroupTimer.GetTime: the object is gone', function() return sub.GetTime() end)
expect_report('ko.core.CGroupTimer.AttachTimer: the object is gone', function() return group.AttachTimer() end)
-- Destroy through the view itself, then a collected wrapper: neither touches a newer timer
local d = tm.AttachTimer(nil)
d.Destroy()
expect_report('ko.core.CTimer.Destroy: the object is gone', function() d.Destroy() end)
local kept = tm.AttachTimer(nil)
local dropped = core.CTimerWrapper(kept)
dropped = nil
collect() -- the wrapper takes its timer with it
check_eq(kept.GetTime(), nil) -- reported once above
-- a wrapper whose timer went before it leaves alone a newer timer at the same address
local old = tm.AttachTimer(nil)
local stale = core.CTimerWrapper(old)
tm.RemoveTimer(old)
local fresh = tm.AttachTimer(nil)
stale = nil
collect()
check(fresh.GetTime() >= 0)
tm.RemoveTimer(fresh)

-- XML: an element writes into its writer when it goes, whenever the collector finds the two.
local path = test_folder .. '/edges.xml'
do
    local writer = misc.CXmlWriter(true)
    local outer = misc.CXmlElement(writer, 'outer')
    outer.Attr('name', 'value')
    local leaf = misc.CXmlElement(outer, 'leaf')
    leaf.Attr('n', '1')
    writer = nil
    outer = nil
    collect() -- the leaf keeps its parent, which keeps the writer
    leaf.Flush()
    leaf = nil
    collect()
end
local writer = misc.CXmlWriter(true)
writer.Write('<!--abc-->', 1000) -- a count past the text's end writes the text only
do
    local e = misc.CXmlElement(writer, 'doc')
    e.Attr('k', 'v')
    e.Flush()
end
collect()
check(writer.SaveToFile(path) == true, 'a written file is told')
-- A file that cannot be written is told too: the caller can say so.
check(writer.SaveToFile(test_folder .. '/missing/folder/edges.xml') == false, 'an unwritten file is told')
local saved = read(path)
check(saved:find('<!--abc--><doc', 1, true) ~= nil, saved)
check(#saved < 150, saved)
local s = core.CSettings()
check(s.LoadXmlDirect(path))
check_eq(s.GetChild('doc', false).GetValue('k').c_str(), 'v')

-- gzip: a file packed onto itself and unpacked onto itself comes back whole; a cut stream fails and
-- leaves the destination as it was.
local before = read(path)
check(misc.Compress(path, path))
check(read(path) ~= before)
check(misc.Uncompress(path, path))
check_eq(read(path), before)
check(misc.Compress(path, path .. '.gz'))
local packed = read(path .. '.gz')
write(path .. '.cut', packed:sub(1, math.floor(#packed / 2)))
write(path .. '.out', 'kept')
check(not misc.Uncompress(path .. '.cut', path .. '.out'))
check_eq(read(path .. '.out'), 'kept')
check(misc.Uncompress(path .. '.gz', path .. '.out'))
check_eq(read(path .. '.out'), before)

-- Only regular files are packed or unpacked: a device would be read without end.
write(path .. '.out', 'kept')
check(not misc.Uncompress('/dev/zero', path .. '.out'))
check(not misc.Compress('/dev/zero', path .. '.out'))
check(not misc.Uncompress(test_folder, path .. '.out'))
check_eq(read(path .. '.out'), 'kept')

-- A string table of the script's own starts empty; the game's stays the one Instance gives.
local own = misc.CStringTable()
check(own ~= misc.g_StringTable.Instance())
check(type(own.GetString(1)) == 'string')
check_eq(tostring(own.FormatByStringsID('a $$ b')), 'a $ b')

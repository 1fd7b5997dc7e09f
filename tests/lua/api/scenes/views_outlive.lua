-- What a script took from a list or through a cast stays whole after the list lets the element go or
-- the cast's source is collected: list elements come as copies, a cast keeps what it was cast from.
local g, gui = ko.graphics, ko.gui
local R = g.CRenderer.ResolutionsT
local function collect() collectgarbage() collectgarbage() end
local function list(...)
    local l = R()
    local proto = R(1).front()
    for _, w in ipairs({ ... }) do
        proto.Width = w
        l.push_back(proto)
    end
    return l
end
-- Allocations that would reuse freed nodes.
local function churn()
    local others = {}
    for i = 1, 32 do others[i] = list(100 + i, 200 + i) end
    return others
end

-- Elements taken before the list let them go: back() then pop_back, front() and an iterator's value
-- then clear, an element then erase. Each is read and written after.
for _, case in ipairs({
    { 'back then pop_back', function(l) local r = l.back(); l.pop_back(); return r end, 3 },
    { 'const back then pop_back', function(l) local r = __const(l).back(); l.pop_back(); return r end, 3 },
    { 'front then clear', function(l) local r = l.front(); l.clear(); return r end, 1 },
    { 'const front then clear', function(l) local r = __const(l).front(); l.clear(); return r end, 1 },
    { 'value then clear', function(l) local r = l.begin().value; l.clear(); return r end, 1 },
    { 'reverse value then clear', function(l) local r = l.rbegin().value; l.clear(); return r end, 3 },
    { 'const value then clear', function(l) local r = __const(l).begin().value; l.clear(); return r end, 1 },
    { 'value then erase', function(l) local r = l.begin().value; l.erase(l.begin()); return r end, 1 },
    { 'front then pop_front', function(l) local r = l.front(); l.pop_front(); return r end, 1 },
}) do
    local l = list(1, 2, 3)
    local r = case[2](l)
    local kept = churn()
    check_eq(r.Width, case[3], case[1])
    if __get_typeex(r) == 'ko.graphics.Resolution owned' then
        r.Width = 77
        check_eq(r.Width, 77, case[1])
    end
    kept = nil
end

-- An element's copy is the script's own: changing it leaves the list alone; writing through an iterator
-- still changes the element.
do
    local l = list(1, 2)
    local f = l.front()
    f.Width = 9
    check_eq(l.front().Width, 1)
    local it = l.begin()
    it.value = f
    check_eq(l.front().Width, 9)
    -- The element read through a const list is a const copy.
    expect_report("can't assign a value to a member 'Width' of a const object", function()
        __const(l).front().Width = 5
    end)
end

-- Cast views after their source is collected: a string iterator stepped and read, a wide string's
-- reverse iterator read, and a widget iterator's Get().
do
    local s = std.string('attic')
    local it = s.begin()
    local view = __cast(it, 'std.string.iterator')
    it = nil
    collect()
    local kept = churn()
    view.inc()
    check_eq(view.value, 't')
    view.value = 'T'
    check_eq(s.c_str(), 'aTtic')
    view = nil
    kept = nil

    local ws = std.wstring('room')
    local r = ws.rbegin()
    local rview = __cast(r, 'std.wstring.reverse_iterator')
    r = nil
    collect()
    kept = churn()
    check_eq(rview.value, 'm')
    rview.inc()
    check_eq(rview.value, 'o')
    rview = nil

    -- The unsafe cast keeps its source as well.
    local u = std.string('hall').begin()
    local uview = __cast_unsafe(u, 'std.string.iterator')
    u = nil
    collect()
    kept = churn()
    check_eq(uview.value, 'h')
    uview = nil

    local window = gui.CWindowPtrT(gui.CWindow())
    window.AddWidget(gui.CWidgetPtrT(gui.CWidget('play', 0, 0)))
    window.AddWidget(gui.CWidgetPtrT(gui.CWidget('quit', 0, 0)))
    local walk = window.GetWidgets()
    local wview = __cast(walk, 'ko.gui.CBaseWidget.WidgetIteratorT')
    walk = nil
    window = nil
    collect()
    kept = churn()
    local ids = {}
    while not wview.IsEnd() do
        ids[#ids + 1] = wview.Get().GetId().c_str()
        wview.Next()
    end
    table.sort(ids)
    check_eq(table.concat(ids, ','), 'play,quit')
    wview = nil
    kept = nil
    collect()
end

-- Pointer objects given to a pointer constructor: the outer pointer takes its own reference, the inner
-- one stays its holder's and is freed with it. The test counts the references left on what the kept
-- pointers hold.
kept_window = gui.CWindowPtrT(gui.CWindow())
kept_window.AddWidget(gui.CWidgetPtrT(gui.CWidget('play', 0, 0)))
for i = 1, 8 do
    kept_effect = gui.CColorChangeEffectPtrT(gui.CColorChangeEffectPtrT(
        gui.CColorChangeEffect(g.Color(1, 2, 3, 4), 10, 1, nil)))
    check(kept_effect.get() ~= nil)
    local inner = kept_window.GetWidget('play', true)
    kept_widget = gui.CWidgetPtrT(inner)
    check_eq(kept_widget.GetId().c_str(), 'play')
    check_eq(__get_typeex(inner), 'ko.gui.CWidgetPtrT owned', "the inner pointer stays its holder's")
end
collect()

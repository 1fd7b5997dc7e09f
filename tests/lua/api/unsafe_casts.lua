-- __cast_unsafe takes an object only as a class it really is: up and down a real class chain (down as
-- its run-time type allows) it shares the source's count or link; anything else is nil and one report.

local gui, misc, graphics = ko.gui, ko.misc, ko.graphics
local function collect() collectgarbage() collectgarbage() end
local tm = ko.core.g_Application.GetTimeManager()

-- Refused: an unrelated class, a class the run-time type is not, a raw pointer, a foreign userdata.
local timer = tm.AttachTimer(nil)
local refused = {
    {misc.IntVector(1, 2), 'ko.graphics.CImage', 'ko.misc.IntVector'},
    {graphics.Color(1, 2, 3, 4), 'ko.misc.FloatRect', 'ko.graphics.Color'},
    {misc.FloatRect(1, 2, 3, 4), 'ko.graphics.Color', 'ko.misc.FloatRect'},
    {timer, 'ko.core.CGroupTimer', 'ko.core.CTimer'},
    {gui.CWidget('plain', 0, 0), 'ko.gui.CLabelWidget', 'ko.gui.CWidget'},
    {gui.CWindow(), 'ko.gui.CWidget', 'ko.gui.CWindow'},
    {test_raw_pointer, 'ko.misc.FloatRect', 'a raw pointer'},
    {test_raw_pointer, 'ko.graphics.CImage', 'a raw pointer'},
    {io.stdout, 'ko.misc.IntVector', 'a foreign userdata'},
}
for _, case in ipairs(refused) do
    local value, target, from = case[1], case[2], case[3]
    local text = "can't cast " .. from .. ' to ' .. target
    check_eq(expect_report(text, function() return __cast_unsafe(value, target) end), nil, text)
    -- by class table too
    local class = assert(loadstring('return ' .. target))()
    check_eq(expect_report(text, function() return __cast_unsafe(value, class) end), nil, text)
end
-- The calls that read past the object before.
check_eq(expect_report("can't cast", function()
    local image = __cast_unsafe(misc.IntVector(1, 2), 'ko.graphics.CImage')
    return image and image.GetScale()
end), nil)
check_eq(expect_report("can't cast", function()
    local rect = __cast_unsafe(graphics.Color(255, 255, 255, 255), 'ko.misc.FloatRect')
    return rect and rect.Width
end), nil)

-- As before: an unknown class is nil without a report; a non-userdata or a missing target is refused.
check_eq(__cast_unsafe(misc.IntVector(1, 2), 'ko.misc.NoSuchClass'), nil)
check_eq(__cast_unsafe(test_raw_pointer, 'ko.misc.NoSuchClass'), nil)
check_eq(#take_reports(), 0)
expect_report('LuaCastUnsafe: missings parameters', function() return __cast_unsafe(5, 'ko.misc.IntVector') end)
expect_report('LuaCastUnsafe: missings parameters', function() return __cast_unsafe(misc.IntVector(1, 2)) end)
expect_report("LuaCastUnsafe: can't retreive target type name",
              function() return __cast_unsafe(misc.IntVector(1, 2), 5) end)

-- A value class as itself: a view of the same object, kept alive by the cast.
do
    local v = misc.IntVector(3, 4)
    local same = __cast_unsafe(v, 'ko.misc.IntVector')
    same.X = 7
    check_eq(v.X, 7)
    v = nil
    collect()
    check_eq(same.X + same.Y, 11)
    check_eq(__get_typeex(same), 'ko.misc.IntVector')
    -- and keeps its constness
    check_eq(__get_typeex(__cast_unsafe(__const(misc.IntVector(1, 1)), 'ko.misc.IntVector')),
             'ko.misc.IntVector const')
end

-- Counted: up to the base and back down by the run-time type; the cast counts the widget, which outlives
-- its window and every other holder.
do
    local window = gui.CWindowPtrT(gui.CWindow())
    window.AddWidget(gui.CWidgetPtrT(gui.CWidget('probe', 0, 0)))
    local base = __cast_unsafe(window.GetWidget('probe').get(), 'ko.gui.CBaseWidget')
    check_eq(__get_type(base), 'ko.gui.CBaseWidget')
    local back = __cast_unsafe(base, gui.CWidget)
    check_eq(__get_type(back), 'ko.gui.CWidget')
    check_eq(back.GetId().c_str(), 'probe')
    check(window.RemoveWidget(back))
    window, base = nil, nil
    collect()
    check_eq(back.GetId().c_str(), 'probe')
    back.SetOffset(5, 6)
    check_eq(back.GetOffset().Y, 6)
    back = nil
    collect()
end

-- Engine-owned: the cast checks the source's link, so it reads as gone with the timer.
do
    local same = __cast_unsafe(timer, 'ko.core.CTimer')
    check(same.GetTime() >= 0)
    timer = nil
    collect()
    check(same.GetTime() >= 0)
    tm.RemoveTimer(same)
    expect_report('ko.core.CTimer.GetTime: the object is gone', function() return same.GetTime() end)
    -- a cast of what is gone is nothing, and says nothing more
    check_eq(__cast_unsafe(same, 'ko.core.CTimer'), nil)
    check_eq(#take_reports(), 0)
end
collect()

-- Values a script may pass that the widgets clamp (not a number, infinite, out of range), and the
-- transformation gizmo's walk over its transforming locations.
local gui = ko.gui
local function image(name) return ko.graphics.CImage(name) end
local nan, inf = 0 / 0, math.huge
local function finite(x) return x == x and x ~= inf and x ~= -inf end

-- The scroll bar: a value that is not a number is 0 before the clamp, in every setter.
local parent = gui.CWidget('parent', 0, 0)
local scroll = gui.CScrollWidget(image('vtrack'), image('strip'), image('strip'), image('strip'), true, 's', 0, 0)
parent.AddWidget(gui.CWidgetPtrT(scroll))
local cases = {
    { max = 100, page = 10, value = nan, expect = { 100, 10, 0 } },
    { max = nan, page = 10, value = 5, expect = { 1, 1, 0 } },
    { max = 100, page = nan, value = 50, expect = { 100, 1, 50 } },
    { max = inf, page = 10, value = 20, expect = { 3.4028234663852886e38, 10, 20 } },
    { max = -inf, page = inf, value = inf, expect = { 1, 1, 0 } },
    { max = 100, page = 10, value = -inf, expect = { 100, 10, 0 } },
}
for i, c in ipairs(cases) do
    scroll.SetMaxValue(c.max)
    scroll.SetPageSize(c.page)
    scroll.SetValue(c.value)
    local got = { scroll.GetMaxValue(), scroll.GetPageSize(), scroll.GetValue() }
    for k = 1, 3 do
        check(finite(got[k]), 'case ' .. i .. ' field ' .. k .. ' is ' .. tostring(got[k]))
        check_eq(got[k], c.expect[k], 'case ' .. i .. ' field ' .. k)
    end
end
-- The value scales with an infinite maximum without leaving the numbers.
scroll.SetMaxValue(100)
scroll.SetPageSize(10)
scroll.SetValue(90)
scroll.SetMaxValue(inf)
check(finite(scroll.GetValue()))
check(scroll.GetValue() > 0)
-- An arrow step that is not a number moves nothing.
scroll.SetMaxValue(100)
scroll.SetValue(30)
scroll.SetButtonValue(nan)
scroll.OnValueChanged()
check_eq(scroll.GetValue(), 30)

-- The progress bar and the slider take not-a-number as 0.
local progress = gui.CProgressBarWidget('p', 0, 0)
progress.SetImages(image('box'), image('mark'))
progress.SetSize(100, 10)
progress.SetValue(nan)
progress.Draw(renderer)
progress.SetValue(inf)
progress.Draw(renderer)
local slider = gui.CSliderWidget(image('vtrack'), image('icon'), 'slider', 0, 0)
slider.SetValue(nan, false)
check_eq(slider.GetValue(), 0)

-- Out-of-range numbers where enumerations, states and slots are expected change nothing harmful.
local picture = gui.CImageWidget('icon', 'picture', 0, 0)
picture.SetStretchType(99)
picture.SetStretchType(-5)
local label = gui.CLabelWidget()
label.SetJustifications(7, -9)
local button = gui.CButtonWidget(image('strip'), gui.CLabelWidgetPtrT(label), 'b', 0, 0)
button.SetLabelColor(4, ko.graphics.Color())
button.SetLabelColor(-1, ko.graphics.Color())
local edit = gui.CEditWidget(image('box'), image('icon'), 'x', nil, gui.FloatInsets(), 'e', 0, 0)
edit.SetEditColors(3, ko.graphics.Color())
edit.SetEditColors(-1, ko.graphics.Color())
edit.SetTextJustification(42)
edit.SelectText(-10, 1000)
local list = gui.CListWidget(image('back'), gui.CScrollWidgetPtrT(nil), nil, 'l', 0, 0)
list.SelectLine(5, true)
list.RemoveLine(4294967295)
check_eq(list.GetSelectedLine(), -1)
for _, w in ipairs({ picture, label, button, edit, list }) do parent.AddWidget(gui.CWidgetPtrT(w)) end
parent.Update()
parent.Draw(renderer)

-- The gizmo: no transforming locations, then two, walked by index.
local gizmo = gui.CTransformationWidget()
check_eq(gizmo.GetId().c_str(), '')
check_eq(gui.CTransformationWidget('named').GetId().c_str(), 'named')
local out = ko.misc.Location()
check(not gizmo.GetFirstTransformingLocation(out))
check(not gizmo.GetNextTransformingLocation(out))
local function square(x, y)
    local l = ko.misc.Location()
    l.Pos = ko.misc.FloatVector(x, y)
    l.Contour = ko.misc.Poly4FromRect(ko.misc.FloatRect(0, 0, 10, 10))
    return l
end
gizmo.AddTransformingLocation(square(0, 0))
gizmo.AddTransformingLocation(square(20, 0))
gizmo.FitLocation(true)
local walked = 0
local more = gizmo.GetFirstTransformingLocation(out)
while more do
    walked = walked + 1
    check(finite(out.Pos.X))
    more = gizmo.GetNextTransformingLocation(out)
end
check_eq(walked, 2)
check(not gizmo.GetNextTransformingLocation(out))
-- Moving by script: the locations follow.
gizmo.BeginMoving(ko.misc.FloatVector(0, 0))
check_eq(gizmo.GetDragType(), gui.CTransformationWidget.DragAll)
gizmo.Move(ko.misc.FloatVector(5, 0))
gizmo.EndMoving()
check_eq(gizmo.GetDragType(), gui.CTransformationWidget.NoDrag)
check(gizmo.GetFirstTransformingLocation(out))
gizmo.SetTransformFlags(gui.CTransformationWidget.FlagCanRotate + gui.CTransformationWidget.FlagMaintainRatio)
check_eq(gizmo.GetTransformFlags(), 10)
gizmo.SetPivot(ko.misc.FloatVector(3, 4))
check_eq(gizmo.GetPivot().Y, 4)
gizmo.PivotToCenter()
gizmo.AdaptTransformingLocations()
gizmo.SetLocation(square(1, 2))
check_eq(gizmo.GetLocation().Pos.Y, 2)
gizmo.ResetTransformingLocations()
check(not gizmo.GetFirstTransformingLocation(out))

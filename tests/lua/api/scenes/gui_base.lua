-- The base of ko.gui: counted widget holders, the children's snapshot iterators, insets, effects and
-- the nil renderer rule.
local gui = ko.gui
local function collect() collectgarbage() collectgarbage() end
local function id(w) return w.GetId().c_str() end

check_eq(gui.KO_F12, 10026)
check_eq(gui.KO_OEM_2, 10027)
check_eq(gui.JustifyLeft, -1)
check_eq(gui.JustifyTop, -1)
check_eq(gui.CWidget.LayerAlwaysOnTop, -1)
check_eq(gui.CWidget.FlagDead, 8) -- the base's constants read on the derived class

-- A Lua-made widget in a pointer class dies once, whichever holder goes first.
local p = gui.CWidgetPtrT(gui.CWidget('w', 0, 0))
collect()
check_eq(id(p), 'w')
p = nil
collect()

-- One the natives keep without adopting it (a window's focus) survives its Lua holder.
local win = gui.CWindowPtrT(gui.CWindow())
win.SetChildFocused(gui.CWidget('focus', 0, 0))
collect()
win = nil
collect()

-- Views of widgets stay valid after the widget left its parent and the collector ran.
local root = gui.CWidgetPtrT(gui.CWidget('root', 0, 0))
root.AddWidget(gui.CWidget('kid', 0, 0))
collect()
local kid = root.GetWidget('kid').get()
local parent = kid.GetParentWidget()
root.RemoveAllWidgets()
collect()
check_eq(id(kid), 'kid')
check(kid.GetParentWidget() == nil)
root = nil
collect()
check_eq(id(parent), 'root')
parent = nil
kid = nil
collect()

-- GetWidget searches the direct children unless asked to search deeper.
local top = gui.CWidget('top', 0, 0)
local middle = gui.CWidget('middle', 0, 0)
top.AddWidget(middle)
middle.AddWidget(gui.CWidget('deep', 0, 0))
check(top.GetWidget('deep').get() == nil)
check(top.GetWidget('deep', false).get() == nil)
check_eq(id(top.GetWidget('deep', true)), 'deep')
check_eq(id(__const(top).GetWidget('middle')), 'middle')

-- The children's iterator walks the children as they were when it was made.
local box = gui.CWidget('box', 0, 0)
for k = 1, 3 do box.AddWidget(gui.CWidget('c' .. k, 0, 0)) end
local it = box.GetWidgets()
check_eq(__get_type(it), 'ko.gui.CBaseWidget.WidgetIteratorT')
local seen = {}
while not it.IsEnd() do
    seen[#seen + 1] = id(it.Get())
    box.RemoveAllWidgets()
    it.Next()
end
check_eq(table.concat(seen, ','), 'c3,c2,c1')
expect_report('at the end', function() return it.Get() end)
it.Next()
check(it.IsEnd())
-- Swapping through the non-const Get changes the walk's copy, never the children.
box.AddWidget(gui.CWidget('d1', 0, 0))
local swapped = box.GetWidgets()
local other = gui.CWidgetPtrT(gui.CWidget('other', 0, 0))
swapped.Get().swap(other)
check_eq(id(swapped.Get()), 'other')
check_eq(id(box.GetWidget('d1')), 'd1')
local citer = __const(box).GetWidgets()
check_eq(__get_type(citer), 'ko.gui.CBaseWidget.ConstWidgetIteratorT')
check_eq(id(citer.Get()), 'd1')

-- Insets, rotation, colour.
local w = gui.CWidget('plain', 0, 0)
w.SetInsets(gui.FloatInsets(1, 2, 3, 4))
local insets = w.GetInsets()
check_eq(insets.Left + insets.Right * 10 + insets.Top * 100 + insets.Bottom * 1000, 4321)
local ii = gui.IntInsets()
check_eq(ii.Bottom, 0)
ii.Top = 7
check_eq(ii.Top, 7)
w.SetColor(ko.graphics.Color(1, 2, 3, 4))
check_eq(w.GetColor().Blue, 3)

-- Effects: made in Lua, held by pointer classes, added to a widget; an empty pointer is ignored.
local effect = gui.CEffectPtrT(gui.CEffect())
check(not effect.IsDead())
w.AddEffect(effect)
w.AddEffect(gui.CEffectPtrT(nil))
effect.SetDead(true)
w.Update()
w.RemoveAllEffects()
expect_report("Can't match method", function() w.AddEffect(nil) end)

-- A nil renderer is reported once per member, however often it comes.
expect_report('CBaseWidget.Draw: no renderer given', function() w.Draw(nil) end)
w.Draw(nil)
check_eq(#take_reports(), 0)
w.Draw(renderer)

-- nil as a child action is the empty action.
local window = gui.CWindow(ko.graphics.CImage(''), 'win')
window.SuperOnChildAction(nil, nil)
window.OnChildAction(nil, nil)
check_eq(id(window), 'win')

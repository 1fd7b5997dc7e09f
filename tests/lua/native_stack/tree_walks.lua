-- The walks over a widget tree 256 levels deep that a script can start: layout, update, drawing and input
-- (a press where every level lies). attack() runs each once on the tree, which stays loaded.
local gui, core = ko.gui, ko.core
local function id(s) return ko.StringA88(s) end
local function group(name, values)
    local g = core.CSettingsGroup(id(name))
    for key, value in pairs(values) do g.AddValue(id(key), value) end
    return g
end

local place = {x = '0', y = '0', width = '100', height = '100'}
local deep = group('window', place)
local at = deep
for i = 1, 255 do
    local child = group('label_widget', place)
    child.AddValue(id('id'), 'level' .. i)
    at.AddChild(core.SettingsGroupPtrT(child), id(''))
    at = child
end
tree = gui.CBaseWindow(id('tree'))
tree.Load(deep, core.CSettingsGroup(id('GUITemplates')))

function attack()
    tree.UpdateLayout()
    tree.SetSize(120, 120)
    tree.Update()
    tree.Draw(renderer)
    tree.OnMouseDown(ko.misc.IntVector(5, 5), gui.CBaseWidget.LeftButton, 0, false)
    tree.OnMouseUp(ko.misc.IntVector(5, 5), gui.CBaseWidget.LeftButton, 0, true)
end

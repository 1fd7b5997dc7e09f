-- A widget tree 250 levels deep, loaded by a Lua widget's Load handler: the load walks the tree natively
-- from wherever the handler runs. attack() loads a window holding the Lua widget.
local gui, core = ko.gui, ko.core
local function id(s) return ko.StringA88(s) end
local function group(name, values)
    local g = core.CSettingsGroup(id(name))
    for key, value in pairs(values or {}) do g.AddValue(id(key), value) end
    return g
end
local function add(parent, child) parent.AddChild(core.SettingsGroupPtrT(child), id('')) end

local deep = group('window')
local at = deep
for i = 1, 250 do
    local child = group('label_widget', {id = 'level' .. i})
    add(at, child)
    at = child
end
local templates = group('GUITemplates')

deep_loader = {
    __CreateInstance = function() return '' end,
    Load = function() gui.CBaseWindow(id('deep')).Load(deep, templates) end,
}
local outer = group('window')
-- The state's own name: a state a descent made has one of its own.
add(outer, group('lua_widget', {lua = state_name or 'main', lua_overload_table = 'deep_loader'}))

function attack()
    gui.CBaseWindow(id('outer')).Load(outer, templates)
end

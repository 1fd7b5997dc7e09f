-- A settings group 256 levels deep, copied: attack() copies it and counts the levels of the copy.
local core = ko.core
local function id(s) return ko.StringA88(s) end
local deep = core.CSettingsGroup(id('n'))
local at = deep
for _ = 2, 256 do
    local child = core.CSettingsGroup(id('n'))
    at.AddChild(core.SettingsGroupPtrT(child), id(''))
    at = child
end

function attack()
    local copy = core.CSettingsGroup(id('copy'))
    deep.CopyTo(copy)
    copied_levels = 0
    local g = copy
    while g do
        copied_levels = copied_levels + 1
        g = g.GetFirstChildRef()
    end
end

-- Reaches the native stack's floor through the doors, as an attacker would, then runs attack() there.
-- In each state: gsubs nested `levels` deep (each a door), and at the innermost a new bound state, into
-- which it runs the attack's script and itself again (CLua.Run, a door). Where a door refuses the next
-- state, attack() runs, a few levels above the floor. Set before running: attack_source (the attack's
-- script, with the globals it needs set first), levels.
descend_source = descend_source or [==[
local levels = descend_levels or 150
local function deeper(n)
    if n > 0 then return (('a'):gsub('a', function() return deeper(n - 1) end)) end
    local inner = ko.lua.CLua('', false)
    ko.lua.BindKO(inner)
    local ready = inner.Run(std.string('descend_levels = ' .. levels .. '\n' .. attack_source)) and
        inner.Run(std.string('attack_source = ' .. string.format('%q', attack_source) ..
            '\ndescend_source = ' .. string.format('%q', descend_source) .. '\n' .. descend_source))
    if not ready then attack() end
    return 'a'
end
deeper(levels)
]==]
assert(loadstring(descend_source))()

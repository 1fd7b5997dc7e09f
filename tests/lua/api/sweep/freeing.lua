-- The sweep's freeing pass: how a script destroys an engine-owned object its holder does not own (class
-- name -> function of the object), where no native owner can simply let it go.
local function tm() return ko.core.g_Application.GetTimeManager() end
return {
    CTimer = function(timer) tm().RemoveTimer(timer) end,
    CGroupTimer = function(group) tm().RemoveGroupTimer(group) end,
}

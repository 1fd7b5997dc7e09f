-- Objects that outlived what they stood for, for every sweep: timers and groups removed (directly,
-- with their group, or by Destroy) and wrappers of them, the audio manager without its own group, a
-- view of a state that closed, and casts of string iterators the script let go.
-- A state without the application (a mini-game's tests) has no timers to remove.
local app = ko.core.g_Application
local tm = app and app.GetTimeManager()
local function collect() collectgarbage() collectgarbage() end
local turn = 0
local function removedTimer()
    turn = turn % 3 + 1
    if turn == 1 then
        local t = tm.AttachTimer(nil)
        tm.RemoveTimer(t)
        return t
    elseif turn == 2 then
        local g = tm.AttachGroupTimer('gone', nil)
        local t = g.AttachTimer()
        tm.RemoveGroupTimer(g)
        return t
    end
    local t = tm.AttachTimer(nil)
    t.Destroy()
    return t
end
local function removedGroup()
    local g = tm.AttachGroupTimer('gone', nil)
    tm.RemoveGroupTimer(g)
    return g
end
local function closedState()
    local state = ko.lua.CLua('sweep_closed', false)
    local view = ko.lua.CLua.GetLua('sweep_closed')
    state = nil
    collect()
    return view
end
local stale = { CLua = closedState }
if tm then
    -- The audio manager after a script removed its own group.
    stale.CAudioManager = function()
        local group = tm.GetTimer('AudioManager')
        if group then tm.RemoveGroupTimer(group) end
        return app.GetAudioManager()
    end
    stale.CTimer = removedTimer
    stale.CGroupTimer = removedGroup
    stale.CTimerWrapper = function() return ko.core.CTimerWrapper(removedTimer()) end
    stale.CGroupTimerWrapper = function() return ko.core.CGroupTimerWrapper(removedGroup()) end
end
for _, s in ipairs({ 'string', 'wstring' }) do
    for _, kind in ipairs({ 'iterator', 'const_iterator', 'reverse_iterator', 'const_reverse_iterator' }) do
        local class = 'std.' .. s .. '.' .. kind
        local make = function()
            local text = std[s]('abc')
            if string.find(kind, 'const') then text = __const(text) end
            local it = string.find(kind, 'reverse') and text.rbegin() or text.begin()
            local view = __cast(it, class)
            it, text = nil, nil
            collect()
            return view
        end
        stale[s .. '.' .. kind] = make
        stale[class] = make
    end
end
return stale

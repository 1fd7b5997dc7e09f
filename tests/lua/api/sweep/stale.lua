-- Objects that outlived what they stood for, for every sweep: timers and groups removed (directly,
-- with their group, by Destroy, through a cast taken before, or by a second state) and wrappers of them,
-- the audio manager without its own group, a view or a cast of a state that closed (also one a second
-- state owned), and casts of string iterators the script let go.
-- A state without the application (a mini-game's tests) has no timers to remove.
local app = ko.core.g_Application
local tm = app and app.GetTimeManager()
local function collect() collectgarbage() collectgarbage() end
-- A second state that removes and closes what this one holds.
local second = tm and ko.lua.CLua('sweep_second', false)
if second then ko.lua.BindKO(second) end
local function inSecond(code) second.Run(std.string(code)) end
-- Each engine-owned sample comes dead in turn: as it was held, through a cast taken while it lived, and
-- ended by the second state.
local function turns(n)
    local turn = 0
    return function()
        turn = turn % n + 1
        return turn
    end
end
local timerTurn, groupTurn, stateTurn = turns(5), turns(3), turns(3)
local function removedTimer()
    local turn = timerTurn()
    if turn == 1 then
        local t = tm.AttachTimer(nil)
        tm.RemoveTimer(t)
        return t
    elseif turn == 2 then
        local g = tm.AttachGroupTimer('gone', nil)
        local t = g.AttachTimer()
        tm.RemoveGroupTimer(g)
        return t
    elseif turn == 3 then
        local t = tm.AttachTimer(nil)
        t.Destroy()
        return t
    elseif turn == 4 then
        local t = tm.AttachTimer(nil)
        local cast = __cast(t, ko.core.CTimer)
        tm.RemoveTimer(t)
        return cast
    end
    local t = tm.AttachGroupTimer('sweep_by_second', nil).AttachTimer()
    inSecond([[local tm = ko.core.g_Application.GetTimeManager()
               tm.RemoveGroupTimer(tm.GetTimer('sweep_by_second'))]])
    return t
end
local function removedGroup()
    local turn = groupTurn()
    if turn == 1 then
        local g = tm.AttachGroupTimer('gone', nil)
        tm.RemoveGroupTimer(g)
        return g
    elseif turn == 2 then
        local g = tm.AttachGroupTimer('gone', nil)
        local cast = __cast(g, ko.core.CGroupTimer)
        tm.RemoveGroupTimer(g)
        return cast
    end
    local g = tm.AttachGroupTimer('sweep_by_second', nil)
    inSecond([[local tm = ko.core.g_Application.GetTimeManager()
               tm.RemoveGroupTimer(tm.GetTimer('sweep_by_second'))]])
    return g
end
local function closedState()
    local turn = stateTurn()
    if turn == 3 and second then
        inSecond("owned = ko.lua.CLua('sweep_closed', false)")
        local view = ko.lua.CLua.GetLua('sweep_closed')
        inSecond('owned = nil collectgarbage() collectgarbage()')
        return view
    end
    local state = ko.lua.CLua('sweep_closed', false)
    local view = ko.lua.CLua.GetLua('sweep_closed')
    if turn == 2 then view = __cast(view, ko.lua.CLua) end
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

-- Lua calls no finalizer while its count of nested C calls is spent: the collector takes the object off
-- its list and the call is refused ("C stack overflow"), so Lua frees the holder later without ever
-- finalizing it. Deep in pcalls a script meets that edge; the host finalizes such a holder itself once Lua
-- frees it: the state a script made closes, the counted item goes, the value is freed (the runner finds
-- no item alive, and the sanitizer no leak).
local main = ko.lua.CLua.GetLua(std.string('main'))

-- Runs f inside n nested pcalls; an error comes out as the result.
local function nested(n, f)
    if n == 0 then return f() end
    local ok, result = pcall(nested, n - 1, f)
    return result
end
-- Lua frees the garbage of the cycle before; a run into the state ends at a point where the host
-- finishes what Lua left; and no garbage is left that a finalizer waits for.
local function settle()
    collectgarbage()
    collectgarbage()
    main.Run(std.string(''))
    collectgarbage()
    collectgarbage()
end

-- The depth at which a collection there meets the edge: the finalizer of the one piece of garbage is
-- never called.
settle()
local depth
for n = 150, 230 do
    local ran = false
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() ran = true end
    local message = nested(n, function()
        proxy = nil
        collectgarbage()
    end)
    settle()
    if not ran then
        check(string.find(tostring(message), 'C stack overflow', 1, true), tostring(message))
        depth = n
        break
    end
end
check(depth, 'no depth at which Lua skips a finalizer')

local kinds = {
    {
        name = 'a state the script made',
        make = function() return ko.lua.CLua('made', false) end,
        gone = function() return ko.lua.CLua.GetLua(std.string('made')) == nil end,
    },
    {
        name = 'a counted item',
        make = function() return fx.CountedItem('counted') end,
        gone = function() return fx.ItemsAlive() == 0 end,
    },
    -- Freed or not, the sanitizer tells.
    { name = 'a value', make = function() return std.string('value') end },
}
for _, kind in ipairs(kinds) do
    local object = kind.make()
    settle()
    check(not kind.gone or not kind.gone(), kind.name .. ': kept while held')
    collectgarbage()
    collectgarbage()
    local message = nested(depth, function()
        object = nil
        collectgarbage()
    end)
    check(string.find(tostring(message), 'C stack overflow', 1, true), kind.name .. ': ' .. tostring(message))
    settle()
    check(not kind.gone or kind.gone(), kind.name .. ': let go')
end

-- Finalizers nested inside Lua's buffer-holding library functions and the engine's loaders. Each
-- finalizer restarts the collector and calls the function; turning the number into text (or loading)
-- checks the collector inside the function's frame, which runs the next pending finalizer there, and so
-- on: no door on the way, only Lua's count of nested C calls ends the chain. With in_handler set, the
-- chain goes on in an error handler, past that count, until Lua gives up handling errors.
-- Set before running: path (a key of calls), loadable (a Lua file loadfile may read), in_handler.
local number = 0.5
local list = {number}
local calls = {
    ['string.format'] = function() return string.format('%s', number) end,
    ['string.upper'] = function() return string.upper(number) end,
    ['string.lower'] = function() return string.lower(number) end,
    ['string.rep'] = function() return string.rep(number, 2) end,
    ['string.reverse'] = function() return string.reverse(number) end,
    ['string.char'] = function() return string.char(65, 66) end,
    ['string.gsub'] = function() return string.gsub(number, 'x', 'y') end,
    ['table.concat'] = function() return table.concat(list) end,
    ['os.date'] = function() return os.date('%c') end,
    ['loadfile'] = function() return loadfile(loadable) end,
    ['loadstring'] = function() return loadstring('return 1') end,
    ['std.string'] = function() return std.string('x') end,
}
local call = assert(calls[path], 'no call ' .. tostring(path))

function attack()
    -- More pending finalizers than Lua's count lets nest.
    for _ = 1, 300 do
        local proxy = newproxy(true)
        getmetatable(proxy).__gc = function()
            collectgarbage('restart')
            call()
        end
    end
    local function chain() collectgarbage() end
    if not in_handler then return chain() end
    local ok, message = xpcall(chain, function(message)
        collectgarbage('restart')
        call()
        return message
    end)
    if not ok then error(message, 0) end
end

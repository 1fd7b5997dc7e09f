-- Scripts run Lua source only: a precompiled chunk (string.dump) is refused, with a message that says so,
-- by every loader a script reaches; the same loaders still take source.

local function write(name, data)
    local file = assert(io.open(name, 'wb'))
    file:write(data)
    file:close()
end
local folder = test_folder
local dumped = string.dump(function() return 42 end)
check_eq(dumped:sub(1, 4), '\27Lua')
local source = 'return 42'
local refusal = 'cannot load a precompiled chunk'

for name, text in pairs({dumped = dumped, source = source}) do
    write(folder .. '/' .. name .. '.lua', text)
    write(folder .. '/' .. name .. '.luac', text)
    write(folder .. '/shebang_' .. name .. '.lua', '#!/usr/bin/lua\n' .. text)
end

-- load's reader, giving the text in pieces of size.
local function pieces(text, size)
    local at = 1
    return function()
        local piece = text:sub(at, at + size - 1)
        at = at + size
        return piece ~= '' and piece or nil
    end
end
-- A loader's answer as (42 or nil, message).
local function ran(fn, message)
    if fn then return fn() end
    return nil, message
end
local function protected(fn, ...)
    local ok, result = pcall(fn, ...)
    if ok then return result end
    return nil, result
end
local function required(name, template)
    package.path = folder .. '/' .. template
    package.loaded[name] = nil
    return protected(require, name)
end

-- Each loader, given a file's stem and its text.
local loaders = {
    loadstring = function(_, text) return ran(loadstring(text)) end,
    loadstring_named = function(_, text) return ran(loadstring(text, '=named')) end,
    load_whole = function(_, text) return ran(load(pieces(text, #text))) end,
    load_bytes = function(_, text) return ran(load(pieces(text, 1), '=bytes')) end,
    loadfile = function(name) return ran(loadfile(folder .. '/' .. name .. '.lua')) end,
    loadfile_shebang = function(name) return ran(loadfile(folder .. '/shebang_' .. name .. '.lua')) end,
    dofile = function(name) return protected(dofile, folder .. '/' .. name .. '.lua') end,
    require_lua = function(name) return required(name, '?.lua') end,
    require_luac = function(name) return required(name, '?.luac') end,
}
local path = package.path
for loader, load in pairs(loaders) do
    local value, message = load('dumped', dumped)
    check_eq(value, nil, loader)
    check(message and message:find(refusal, 1, true), loader .. ': ' .. tostring(message))
    check_eq(load('source', source), 42, loader)
end
package.path = path
-- Lua reads binary only from a chunk's first byte: after an empty first piece the rest is source.
local afterEmpty = {'', dumped}
check_eq(load(function() return table.remove(afterEmpty, 1) end), nil)

-- The loaders of a state: Run a text a script made, and LoadScript a file a script wrote.
local state = ko.lua.CLua('source_only', false)
take_reports()
check_eq(state.Run(std.string(dumped)), false)
local reports = take_reports()
check(#reports == 1 and reports[1]:find(refusal, 1, true), table.concat(reports, ' | '))
check_eq(state.Run(std.string('ran = ' .. source:sub(8))), true)

local here = lfs.currentdir()
check(lfs.chdir(folder))
state.LoadScript('dumped.lua')
state.LoadScript('source.lua')
check(lfs.chdir(here))
reports = take_reports()
local refused = 0
for _, report in ipairs(reports) do
    if report:find(refusal, 1, true) then refused = refused + 1 end
end
check_eq(refused, 1, table.concat(reports, ' | '))
state = nil
collectgarbage()

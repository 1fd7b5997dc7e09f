-- The engine's own C functions and frames, as a hostile script meets them: from a handler the engine
-- calls, from a finalizer, from a call hook, through a coroutine and by walking every table and public
-- metatable a script reaches. None gives its function, its upvalues, its environment or its locals; a
-- script's own functions and Lua's library functions answer as in plain Lua.
local gui, misc = ko.gui, ko.misc

-- Every function under a name of Lua's own libraries: the engine may have put its own in some places
-- (fenced as every function of the engine), so only these may give themselves out.
local library = {}
local base = { 'assert', 'collectgarbage', 'dofile', 'error', 'gcinfo', 'getfenv', 'getmetatable', 'ipairs',
               'load', 'loadfile', 'loadstring', 'module', 'newproxy', 'next', 'pairs', 'pcall', 'print',
               'rawequal', 'rawget', 'rawset', 'require', 'select', 'setfenv', 'setmetatable', 'tonumber',
               'tostring', 'type', 'unpack', 'xpcall' }
for _, name in ipairs(base) do library[_G[name]] = true end
for _, lib in ipairs({ string, table, coroutine, os, math, io, debug, package }) do
    for _, f in pairs(lib) do library[f] = true end
end
for _, f in ipairs(package.loaders) do library[f] = true end
for _, f in pairs(getmetatable(io.stdout)) do library[f] = true end
-- Those the engine leaves as they are, which must answer as in plain Lua.
local plain = {}
for _, name in ipairs({ 'collectgarbage', 'error', 'next', 'pcall', 'print', 'select', 'type', 'xpcall' }) do
    plain[_G[name]] = true
end
for _, lib in ipairs({ string, table, coroutine, os }) do
    for _, f in pairs(lib) do plain[f] = true end
end
-- Except string's matching functions, which the engine replaces to count a pattern's nesting first.
for _, name in ipairs({ 'find', 'match', 'gmatch', 'gsub' }) do plain[string[name]] = nil end
plain[debug.traceback] = true

-- Failures seen where an error would only be reported by the engine (handlers, finalizers, hooks).
local failures = {}
local function expect(cond, message)
    if not cond then failures[#failures + 1] = message end
end
local function no_failures(what)
    check(#failures == 0, what .. ': ' .. table.concat(failures, '; '))
end

-- A C frame at level (counted from the caller) gives out no function of the engine, and no C frame
-- gives its locals. What a hostile script would do with them is tried, so a way left open shows.
local function check_c_frame(level, from)
    level = level + 1
    local info = debug.getinfo(level, 'Sf')
    if not info or info.what ~= 'C' then return false end
    expect(info.func == nil or library[info.func], from .. ': the function of the engine at level ' .. level)
    if info.func ~= nil and not library[info.func] then pcall(info.func) end
    -- Under pcall the frame is one level further up.
    local ok, name, value = pcall(debug.getlocal, level + 1, 1)
    expect(not ok and string.find(name, 'debug.getlocal', 1, true), from .. ': a local of a C frame read')
    if ok and type(value) == 'userdata' then
        local cast = __cast_unsafe(value, 'ko.misc.IntVector')
        if cast ~= nil then cast.X = 1 end
    end
    ok = pcall(debug.setlocal, level + 1, 1, nil)
    expect(not ok, from .. ': a local of a C frame written')
    return info.func == nil
end

-- Every frame above the caller; the number of frames of the engine among them.
local function check_frames(from)
    local engine = 0
    local level = 2
    while debug.getinfo(level, 'l') do
        if check_c_frame(level, from) then engine = engine + 1 end
        level = level + 1
    end
    return engine
end

-- getlocal at every level from -5 to 5, as a number and as a numeric string (the library reads both),
-- answers only where the frame runs a Lua function: a C frame, a lost tail call and a level below 0 are
-- refused, and setlocal with them.
local function check_levels(from)
    local answered = 0
    for level = -5, 5 do
        for _, arg in ipairs({ level, tostring(level) }) do
            -- Under pcall both count from the same frame.
            local _, info = pcall(debug.getinfo, arg, 'S')
            local what = type(info) == 'table' and info.what or 'no'
            local lua_frame = what == 'Lua' or what == 'main'
            local ok = pcall(debug.getlocal, arg, 1)
            if ok and lua_frame then answered = answered + 1 end
            expect(lua_frame or not ok, from .. ': getlocal at level ' .. arg .. ' of ' .. what .. ' frame')
            if not lua_frame then
                expect(not pcall(debug.setlocal, arg, 1, nil), from .. ': setlocal at level ' .. arg)
            end
        end
    end
    expect(answered > 0, from .. ': no Lua frame answered')
end

-- A handler called by the engine, and a finalizer run inside it.
do
    local widget = gui.CLuaWidget('frames', 0, 0)
    widget.SetLua('main')
    local seen = {}
    frames_handlers = { __CreateInstance = function() return 'frames_handlers' end }
    function frames_handlers.OnMouseUp()
        seen.handler = check_frames('handler')
        check_levels('handler')
        local proxy = newproxy(true)
        getmetatable(proxy).__gc = function()
            seen.finalizer = check_frames('finalizer')
            check_levels('finalizer')
        end
        proxy = nil
        collectgarbage('collect')
        return true
    end
    widget.SetOverloadTable('frames_handlers')
    check(widget.OnMouseUp(misc.IntVector(1, 1), 0, 0, false), 'the handler answered')
    no_failures('handler')
    -- At least the engine's entry and the member that called into the widget.
    check(seen.handler and seen.handler >= 2, tostring(seen.handler))
    check(seen.finalizer and seen.finalizer >= 2, tostring(seen.finalizer))

    -- A handler table found through a script's __index: the host's look-up runs below it.
    frames_lookup = setmetatable({}, { __index = function(_, key)
        if key == '__CreateInstance' then seen.lookup = check_frames('look-up') end
        return nil
    end })
    widget.SetOverloadTable('frames_lookup')
    take_reports()
    no_failures('look-up')
    check(seen.lookup and seen.lookup >= 2, tostring(seen.lookup))
    frames_handlers, frames_lookup = nil, nil
end

-- Finalizers run by the collector wherever it steps, members of the engine among them.
do
    local under_engine, runs = 0, 0
    local function arm()
        local proxy = newproxy(true)
        getmetatable(proxy).__gc = function()
            runs = runs + 1
            local info = debug.getinfo(2, 'S')
            if info and info.what == 'C' then under_engine = under_engine + check_frames('collector') end
            if runs < 200 then arm() end
        end
    end
    arm()
    for i = 1, 20000 do misc.IntVector(i, i) end
    collectgarbage('collect')
    no_failures('collector')
    check(under_engine >= 1, 'finalizers run inside the engine: ' .. under_engine .. ' of ' .. runs)
end

-- A call hook sees every C function as it starts, the engine's entry among them.
do
    local widget = gui.CLuaWidget('hooked', 0, 0)
    widget.SetLua('main')
    hooked_handlers = { __CreateInstance = function() return 'hooked_handlers' end,
                        OnMouseUp = function() return true end }
    widget.SetOverloadTable('hooked_handlers')
    local calls, engine = 0, 0
    debug.sethook(function()
        calls = calls + 1
        if check_c_frame(2, 'hook') then engine = engine + 1 end
        if calls <= 8 then check_levels('hook') end
    end, 'c')
    local v = misc.IntVector(1, 2)
    local x = v.X
    widget.OnMouseUp(v, 0, 0, false)
    __cast_unsafe(v, 'ko.misc.IntVector')
    debug.sethook()
    no_failures('hook')
    check_eq(x, 1)
    check(engine >= 4, 'frames of the engine seen by the hook: ' .. engine .. ' of ' .. calls)
    hooked_handlers = nil
end

-- A call hook runs before the engine's entry does; the engine's work it starts meanwhile leaves the
-- entry's own work in place.
do
    local outer, inner = gui.CLuaWidget('outer', 0, 0), gui.CLuaWidget('inner', 0, 0)
    local ran = { outer = 0, inner = 0 }
    nested_outer = { __CreateInstance = function() return 'nested_outer' end,
                     OnMouseUp = function() ran.outer = ran.outer + 1 return true end }
    nested_inner = { __CreateInstance = function() return 'nested_inner' end,
                     OnMouseUp = function() ran.inner = ran.inner + 1 return true end }
    for w, t in pairs({ [outer] = 'nested_outer', [inner] = 'nested_inner' }) do
        w.SetLua('main')
        w.SetOverloadTable(t)
    end
    local at = misc.IntVector(1, 1)
    debug.sethook(function() inner.OnMouseUp(at, 0, 0, false) end, 'c')
    local answered = outer.OnMouseUp(at, 0, 0, false)
    debug.sethook()
    check(answered, 'the outer handler answered')
    check_eq(ran.outer, 1)
    check(ran.inner >= 2, 'inner handlers run from the hook: ' .. ran.inner)
    nested_outer, nested_inner = nil, nil
end

-- A coroutine stopped inside a member of the engine, seen from the handler that member called.
do
    local widget = gui.CLuaWidget('threaded', 0, 0)
    widget.SetLua('main')
    local co
    local checked = false
    threaded_handlers = { __CreateInstance = function() return 'threaded_handlers' end }
    function threaded_handlers.OnMouseUp()
        local info = debug.getinfo(co, 0, 'Sf')
        expect(info.what == 'C' and info.func == nil, 'the member running in the coroutine given out')
        local ok, err = pcall(debug.getlocal, co, 0, 1)
        expect(not ok and string.find(err, 'debug.getlocal', 1, true), 'a local of the member read')
        expect(rawequal(debug.getinfo(co, 1, 'f').func, co_body), 'the coroutine body as in plain Lua')
        checked = true
        return true
    end
    widget.SetOverloadTable('threaded_handlers')
    function co_body(w)
        local mine = 'kept'
        w.OnMouseUp(misc.IntVector(1, 1), 0, 0, false)
        coroutine.yield(mine)
    end
    co = coroutine.create(co_body)
    check(coroutine.resume(co, widget))
    check(checked, 'the handler ran')
    no_failures('coroutine')
    -- Suspended in a library function: its function as in plain Lua, its locals closed like every C
    -- frame's, the body's own locals open.
    check(rawequal(debug.getinfo(co, 0, 'f').func, coroutine.yield))
    check(not pcall(debug.getlocal, co, 0, 1))
    check_eq(select(2, debug.getlocal(co, 1, 2)), 'kept')
    threaded_handlers, co_body = nil, nil
end

-- Every C function a script reaches through tables, keys and the metatables the public faces show.
do
    local samples = { misc.IntVector(1, 2), gui.CImageWidget(ko.graphics.CImage(ko.graphics.CTexture()), 'w', 0, 0),
                      std.string('x'), ko.lua.CLua.GetLua('main') }
    local widget = samples[2]
    samples[#samples + 1] = widget.GetWidgets()
    samples[#samples + 1] = widget.GetImage
    samples[#samples + 1] = widget.GetImage().GetTextureSize
    local seen, reached = {}, {}
    local function walk(v, path)
        local t = type(v)
        if (t ~= 'table' and t ~= 'function' and t ~= 'userdata') or seen[v] then return end
        seen[v] = true
        if t == 'function' then
            if debug.getinfo(v, 'S').what == 'C' then reached[v] = path end
            return
        end
        if t == 'table' then
            for k, x in pairs(v) do
                walk(k, path .. '[key]')
                walk(x, path .. '.' .. tostring(k))
            end
        end
        walk(getmetatable(v), path .. '<metatable>')
    end
    walk(_G, '_G')
    walk(getmetatable(''), 'string metatable')
    for k, sample in ipairs(samples) do walk(sample, 'sample ' .. k) end
    local engine, given = 0, 0
    for f, path in pairs(reached) do
        if debug.getinfo(f, 'f').func ~= nil then
            given = given + 1
            check(library[f], path .. ' is given out')
            check_eq(select('#', debug.getupvalue(f, 1)), 0, path)
        else
            engine = engine + 1
            check(not plain[f], path .. ' is not given out')
            for _, call in ipairs({ { 'getupvalue', f, 1 }, { 'setupvalue', f, 1, 0 }, { 'getfenv', f },
                                    { 'setfenv', f, {} } }) do
                local ok, err = pcall(debug[call[1]], unpack(call, 2))
                check(not ok and string.find(err, 'debug.' .. call[1], 1, true), path .. ' ' .. call[1])
            end
        end
    end
    check(engine > 50, 'functions of the engine reached: ' .. engine)
    check(given > 50, 'library functions reached: ' .. given)
end

-- A script's own functions and coroutines, as in plain Lua.
do
    local function f(a)
        local info = debug.getinfo(1, 'f')
        return info.func, debug.getlocal(1, 1)
    end
    local func, name, value = f(5)
    check(rawequal(func, f))
    check_eq(name, 'a')
    check_eq(value, 5)
    check(rawequal(debug.getinfo(print, 'f').func, print))
    -- The closures Lua's libraries make on request are theirs too.
    for _, made in ipairs({ string.gmatch('a', 'a'), coroutine.wrap(function() end), io.lines() }) do
        check(rawequal(debug.getinfo(made, 'f').func, made), tostring(made))
        check_eq(select('#', debug.getupvalue(made, 1)), 0)
    end
    local co = coroutine.create(function()
        local here = 'inside'
        local self = coroutine.running()
        coroutine.yield(debug.getinfo(self, 1, 'f').func, select(2, debug.getlocal(self, 1, 1)))
    end)
    local ok, got, local_value = coroutine.resume(co)
    check(ok and type(got) == 'function' and debug.getinfo(got, 'S').what == 'Lua', tostring(got))
    check_eq(local_value, 'inside')
    check_eq(type(debug.traceback()), 'string')
end

-- The option of getinfo that describes whatever tops the stack would take a string for a function.
do
    local co = coroutine.create(function() coroutine.yield({}) end)
    coroutine.resume(co)
    for _, args in ipairs({ { 1, '>f' }, { co, 0, '>Sf' }, { print, '>f' } }) do
        local ok, err = pcall(debug.getinfo, unpack(args))
        check(not ok and string.find(err, 'debug.getinfo', 1, true), tostring(err))
    end
end

-- A lost tail call reads as the bottom of the stack: its level is refused as a C frame's is.
do
    local function inner()
        local _, info = pcall(debug.getinfo, 3, 'S')
        return info and info.what, pcall(debug.getlocal, 3, 1)
    end
    local function outer() return inner() end
    local what, ok = outer()
    check_eq(what, 'tail')
    check(not ok, 'a local of a lost tail call read')
    -- The original getinfo is not given out at a level below 0 either.
    check_eq(debug.getinfo(-1, 'f').func, nil)
end

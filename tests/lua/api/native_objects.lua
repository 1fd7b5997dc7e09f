-- The debug library retypes no object made by native code: for every kind a script reaches (the
-- engine's holders, Lua's files, LuaFileSystem's directory iterators and locks), debug.setmetatable and
-- debug.setfenv are refused on the object, and its metatable is refused to every other value (a proxy, a
-- table, a light userdata). getmetatable answers as before; the environments of these objects and of C
-- functions (where Lua's io library keeps the functions it calls to close files, and the default files)
-- are not open. Objects of newproxy, tables and Lua functions keep plain Lua behaviour.
local misc, gui, g = ko.misc, ko.gui, ko.graphics
local folder = test_folder

local function refused(member, ...)
    local ok, err = pcall(debug[member], ...)
    return not ok and type(err) == 'string' and err:find('debug.' .. member, 1, true) ~= nil
end

local lock_folder = folder .. '/locked'
check(lfs.mkdir(lock_folder))
local samples = {
    { 'a value holder', function() return misc.IntVector(1, 2) end,
      function(v) return v.X == 1 end },
    { 'a counted holder', function() return gui.CImageWidget(g.CImage(g.CTexture()), 'w', 0, 0) end,
      function(w) return w.GetImage() ~= nil end },
    { 'a const holder', function() return __const(std.string('abc')) end,
      function(s) return s.size() == 3 end },
    { 'an engine-owned holder', function() return ko.lua.CLua.GetLua('main') end,
      function(state) return state.GetId().c_str() == 'main' end },
    { 'a file', function() return assert(io.open(folder .. '/file.txt', 'w')) end,
      function(f) return f:write('x') and f:close() end },
    { 'a temporary file', function() return assert(io.tmpfile()) end,
      function(f) return f:write('x') and f:close() end },
    { 'a standard file', function() return io.stderr end,
      function(f) return f:write('') == true end },
    { 'a directory iterator', function() return select(2, lfs.dir(folder)) end,
      function(d) return d:next() ~= nil end },
    { 'a lock', function() return assert(lfs.lock_dir(lock_folder)) end,
      function(l) l:free() return lfs.symlinkattributes(lock_folder .. '/lockfile.lfs') == nil end },
}

local proxy = newproxy(false)
for _, sample in ipairs(samples) do
    local what, make, works = sample[1], sample[2], sample[3]
    local object = make()
    local metatable = getmetatable(object)
    check(type(metatable) == 'table', what)
    check(rawequal(debug.getmetatable(object), metatable), what .. ': debug.getmetatable answers as before')
    -- Each way, with another table, with nil, with a metatable of its own kind.
    for _, other in ipairs({ {}, false, metatable }) do
        check(refused('setmetatable', object, other or nil), what .. ': its metatable changed')
    end
    check(refused('setfenv', object, {}), what .. ': its environment changed')
    check(refused('getfenv', object), what .. ': its environment given out')
    -- Its metatable given to a value that is not of its kind.
    for _, value in ipairs({ proxy, {}, test_raw_pointer, 1, 'text', print }) do
        check(refused('setmetatable', value, metatable), what .. ': its metatable given to a ' .. type(value))
    end
    check_eq(getmetatable(proxy), nil, what)
    check(rawequal(getmetatable(object), metatable), what)
    check(works(object), what .. ' works as before')
end
check_eq(debug.getmetatable(test_raw_pointer), nil)
check_eq(getmetatable(1), nil)

-- A holder's real metatable stays out of reach, and its public face is refused as a holder's is.
do
    local face = getmetatable(misc.IntVector(1, 2))
    check(refused('setmetatable', newproxy(), face))
    check(refused('setmetatable', {}, face))
end

-- The io library's own state, behind its functions' and its files' environment: what it keeps there it
-- calls or reads as a file without a check, so neither the table nor another in its place is given.
for _, f in ipairs({ io.write, io.read, io.open, io.close, io.lines, io.input, io.output, io.popen,
                     io.tmpfile, io.lines(folder .. '/file.txt'), require, print, string.format,
                     getmetatable(io.stdout).close, lfs.dir }) do
    check(refused('getfenv', f), tostring(f) .. ': its environment given out')
    check(refused('setfenv', f, {}), tostring(f) .. ': its environment changed')
end
io.write('')
check(io.stdout:write('') == true)

-- Objects of newproxy, tables, Lua functions and threads as in plain Lua: the usual finalizer idiom, a
-- metatable shared through newproxy, metatables and environments set and taken back.
do
    local collected = {}
    local function guard(name)
        local p = newproxy(true)
        getmetatable(p).__gc = function() collected[#collected + 1] = name end
        return p
    end
    local keeper = { guard = guard('kept') }
    local p = guard('dropped')
    local meta = getmetatable(p)
    check(rawequal(debug.getmetatable(p), meta))
    local shared = newproxy(p)
    check(rawequal(getmetatable(shared), meta))
    local other = { __index = { x = 1 } }
    check(debug.setmetatable(p, other))
    check_eq(p.x, 1)
    check(debug.setmetatable(p, meta))
    local env = { y = 2 }
    check(debug.setfenv(p, env))
    check(rawequal(debug.getfenv(p), env))
    local plain = newproxy()
    check(debug.setmetatable(plain, { __tostring = function() return 'plain' end }))
    check_eq(tostring(plain), 'plain')
    check(debug.setmetatable(plain, nil))
    check_eq(getmetatable(plain), nil)
    p, shared, keeper = nil, nil, nil
    collectgarbage()
    collectgarbage()
    table.sort(collected)
    check_eq(table.concat(collected, ','), 'dropped,dropped,kept')

    local function f() return y end
    check(rawequal(debug.getfenv(f), _G))
    debug.setfenv(f, { y = 3 })
    check_eq(f(), 3)
    local co = coroutine.create(function() end)
    check(rawequal(debug.getfenv(co), _G))
    local t = {}
    check(debug.setmetatable(t, other))
    check_eq(t.x, 1)
end
lfs.rmdir(lock_folder)

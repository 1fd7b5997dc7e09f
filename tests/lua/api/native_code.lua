-- Scripts load Lua source only, native code never: package.loadlib refuses the system's C library and its
-- Lua library (whose luaopen_debug would put the plain debug library over the fenced one), and require's
-- searchers of C libraries refuse a shared object planted where package.cpath looks, before anything opens
-- it. The Lua searcher and package.preload work as ever.
local refusal = 'cannot load native code'

-- The first of the paths that names a file, else the bare name (the dynamic linker's search).
local function found(paths, name)
    for _, path in ipairs(paths) do
        local file = io.open(path, 'rb')
        if file then
            file:close()
            return path
        end
    end
    return name
end
local libdirs = { '/usr/lib/x86_64-linux-gnu/', '/lib/x86_64-linux-gnu/', '/usr/lib64/', '/usr/lib/' }
local function system_library(name)
    local paths = {}
    for _, dir in ipairs(libdirs) do paths[#paths + 1] = dir .. name end
    return found(paths, name)
end
local libc = system_library('libc.so.6')
local liblua = system_library('liblua5.1.so.0')

-- Never called: on a state that loaded them, each would end the process or undo the fence.
for _, case in ipairs({ { libc, 'free' }, { libc, 'abort' }, { libc, '*' }, { 'libc.so.6', 'free' },
                        { liblua, 'luaopen_debug' }, { 'liblua5.1.so.0', 'luaopen_debug' },
                        { 'liblua5.1-c++.so.0', 'luaopen_debug' }, { 'liblua5.1-filesystem.so.0', 'luaopen_lfs' },
                        { test_folder .. '/absent.so', 'luaopen_absent' } }) do
    local what = case[1] .. ' ' .. case[2]
    local f, message, where = package.loadlib(case[1], case[2])
    check_eq(f, nil, what)
    check(type(message) == 'string' and message:find(refusal, 1, true) and message:find(case[1], 1, true),
          what .. ': ' .. tostring(message))
    check_eq(where, 'open', what)
end
-- Its arguments are checked as before.
check(not pcall(package.loadlib))
check(not pcall(package.loadlib, libc))
-- The fence stands.
check(not pcall(debug.getregistry))

-- Files planted in the game's folder (the working folder, which package.cpath names first): a real
-- shared object and one that is not, each refused by name, whichever searcher finds it.
local function copy(from, to)
    local input = assert(io.open(from, 'rb'))
    local bytes = input:read('*a')
    input:close()
    local output = assert(io.open(to, 'wb'))
    output:write(bytes)
    output:close()
end
copy(liblua, test_folder .. '/planted_lua.so')
local junk = assert(io.open(test_folder .. '/planted_junk.so', 'wb'))
junk:write('not a shared object')
junk:close()
local lua_module = assert(io.open(test_folder .. '/plain_module.lua', 'wb'))
lua_module:write('return { answer = 42 }')
lua_module:close()

local path, cpath = package.path, package.cpath
local here = lfs.currentdir()
check(lfs.chdir(test_folder))
check(cpath:find('./?.so', 1, true), cpath)
package.path = './?.lua'
local function required(name)
    package.loaded[name] = nil
    return pcall(require, name)
end
for _, case in ipairs({ { 'planted_lua', './planted_lua.so' }, { 'planted_junk', './planted_junk.so' },
                        -- A dotted name whose root is a C library: the last searcher's.
                        { 'planted_lua.sub', './planted_lua.so' }, { 'planted_junk.sub', './planted_junk.so' } }) do
    local ok, err = required(case[1])
    check(not ok, case[1])
    check(type(err) == 'string' and err:find(refusal, 1, true) and err:find(case[2], 1, true)
          and err:find("'" .. case[1] .. "'", 1, true), case[1] .. ': ' .. tostring(err))
    check_eq(package.loaded[case[1]], nil, case[1])
end
-- Source modules and preloaded ones load as ever; a module found nowhere lists the files tried.
local ok, module = required('plain_module')
check(ok and type(module) == 'table' and module.answer == 42, tostring(module))
package.preload.preloaded_module = function(name) return { name = name } end
ok, module = required('preloaded_module')
check(ok and module.name == 'preloaded_module', tostring(module))
local err
ok, err = required('nowhere_module')
check(not ok and err:find("module 'nowhere_module' not found", 1, true) and err:find('./nowhere_module.lua', 1, true)
      and err:find('./nowhere_module.so', 1, true), tostring(err))
check(not err:find(refusal, 1, true), err)
ok, err = required('nowhere_module.sub')
check(not ok and err:find('./nowhere_module.so', 1, true), tostring(err))
-- cpath must be a string, as before.
package.cpath = nil
ok, err = required('planted_lua')
check(not ok and err:find('package.cpath', 1, true), tostring(err))
package.cpath = cpath
package.path = path
package.preload.preloaded_module = nil
check(lfs.chdir(here))

-- Every state starts so: one a script makes, too.
local state = ko.lua.CLua('native_code', false)
check_eq(state.Run(std.string(
    "assert(package.loadlib('libc.so.6', 'free') == nil) assert(#package.loaders == 4)")), true)
state = nil
collectgarbage()

-- Texts native code hands out by pointer, changed and then freed by a finalizer at every allocation of
-- their push (a re-arming proxy, the collector running a whole cycle at every allocation), and chunks
-- changed while they load: every push copies the text before its first allocation, and Run loads a copy.
local long = string.rep('grown past any small-string room ', 12)

-- The result is the text as it was when the member returned, or as the finalizer left it when it ran
-- before the member did; never anything else.
local function either(before, after)
    return function(ok, text, fired)
        check(ok, tostring(text))
        check(text == before or (fired and text == after), 'pushed ' .. tostring(text))
    end
end

-- std.string's c_str, the string grown (so its buffer moves) and then cleared.
local s
local runs = at_every_allocation(function() s = std.string('short text') end, function() return s.c_str() end,
    function()
        s.append(long)
        s.assign('')
    end, either('short text', ''))
check(runs > 1, 'the finalizer ran inside the push')

-- std.wstring's c_str, converted into a text of the push's own: another wstring's c_str in between
-- (a nested conversion) does not change it.
local w, other
runs = at_every_allocation(function()
        w = std.wstring('wide text')
        other = std.wstring(long)
    end, function() return w.c_str() end,
    function()
        other.c_str()
        w.assign(long)
    end, either('wide text', long))
check(runs > 1, 'the finalizer ran inside the push')

-- A Lua widget's overload table, renamed during the push.
local widget = ko.gui.CLuaWidget('texts', 0, 0)
runs = at_every_allocation(function() widget.SetOverloadTable('handlers') end, widget.GetOverloadTable,
    function() widget.SetOverloadTable(long) end, either('handlers', long))
check(runs > 1, 'the finalizer ran inside the push')
take_reports()

-- A chunk given as a std.string, grown while the loader reads it: the chunk as given runs.
local state = ko.lua.CLua.GetLua('main')
local chunk
ran_chunk = nil
runs = at_every_allocation(function() chunk = std.string('ran_chunk = (ran_chunk or 0) + 1 -- ' .. long) end,
    function() return state.Run(chunk) end,
    function()
        chunk.assign('error("the changed chunk ran") -- ')
        chunk.append(string.rep(long, 4))
    end,
    function(ok, result)
        check(ok, tostring(result))
        check(result == true or result == false, tostring(result))
    end)
check(runs > 1, 'the finalizer ran inside the load')
check(ran_chunk ~= nil, 'the chunk ran')
take_reports()

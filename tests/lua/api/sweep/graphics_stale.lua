-- Objects of ko.graphics that outlived what they stood for, for the sweep beside the shared ones
-- (stale.lua): elements taken from lists that were emptied after, emptied lists, iterators of emptied
-- lists and casts of iterators the script let go.
local g = ko.graphics
local R = g.CRenderer.ResolutionsT
local function collect() collectgarbage() collectgarbage() end
local function list() return R(2) end
-- Takes something from a list, then empties the list: by clear, pop_back or erase in turn.
local turn = 0
local function emptied(take)
    return function()
        local l = list()
        local v = take(l)
        turn = turn % 3 + 1
        if turn == 1 then
            l.clear()
        elseif turn == 2 then
            l.pop_back()
            l.pop_back()
        else
            l.erase(l.begin(), l._end())
        end
        return v
    end
end
local flip = {}
local function either(key, a, b)
    return function()
        flip[key] = not flip[key]
        if flip[key] then return a() end
        return b()
    end
end
local stale = {
    ResolutionsT = emptied(function(l) return l end),
    Resolution = either('resolution', emptied(function(l) return l.front() end),
        emptied(function(l) return l.begin().value end)),
}
for _, kind in ipairs({ 'iterator', 'const_iterator', 'reverse_iterator', 'const_reverse_iterator' }) do
    local class = 'ko.graphics.CRenderer.ResolutionsT.' .. kind
    local function first(l)
        if string.find(kind, 'const') then l = __const(l) end
        return string.find(kind, 'reverse') and l.rbegin() or l.begin()
    end
    local make = either(kind, emptied(first), function()
        local it = first(list())
        local view = __cast(it, class)
        it = nil
        collect()
        return view
    end)
    stale[kind] = make
    stale['CRenderer.ResolutionsT.' .. kind] = make
end
return stale

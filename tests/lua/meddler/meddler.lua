meddler = {trees = {}, windows = {}, states = {}, made = {}}

-- Every group under group leaves its parent, the deepest first, so no group holds another. (The look-ups
-- hand out read-only views: a hostile script makes them writable.)
function meddler.StripGroups(group)
    group = __const(group, false)
    local c = group.GetFirstChildRef()
    while c do
        local n = c.GetNextSiblingRef()
        meddler.StripGroups(c)
        group.RemoveChild(c)
        c = n
    end
end

-- Every widget under widget leaves its parent, the deepest first.
function meddler.StripWidgets(widget)
    local children = widget.GetWidgets()
    while not children.IsEnd() do
        meddler.StripWidgets(children.Get().get())
        children.Next()
    end
    widget.RemoveAllWidgets()
end

function meddler.AddTree(root)
    local pristine = ko.core.CSettingsGroup('pristine')
    root.CopyTo(pristine)
    meddler.trees[#meddler.trees + 1] = {root = root, pristine = pristine}
end

-- The window loads again from the element of that name and id under root, with the group of that name
-- under root as its templates.
function meddler.AddWindow(window, root, element, id, templates)
    meddler.windows[#meddler.windows + 1] =
        {window = window, root = root, element = element, id = id, templates = templates}
end

local function Make(name, chunk)
    local state = ko.lua.CLua(name, false)
    ko.lua.BindKO(state)
    state.Run(std.string(chunk))
    return state
end
function meddler.AddState(name, chunk)
    meddler.states[name] = chunk
    meddler.made[name] = Make(name, chunk)
end

function meddler.Meddle(dropStates)
    for _, tree in ipairs(meddler.trees) do
        meddler.StripGroups(tree.root)
        tree.pristine.CopyTo(tree.root)
    end
    for _, w in ipairs(meddler.windows) do meddler.StripWidgets(w.window) end
    -- A state in a call closes when the call ends; a new one takes its name at once.
    if dropStates then
        for name in pairs(meddler.made) do meddler.made[name] = nil end
        collectgarbage('collect')
        for name, chunk in pairs(meddler.states) do meddler.made[name] = Make(name, chunk) end
    end
    for _, w in ipairs(meddler.windows) do
        w.window.Load(w.root.GetChildByAttribute(w.element, 'id', w.id, true), w.root.GetChild(w.templates, true))
    end
    collectgarbage('collect')
    for _, state in pairs(meddler.made) do state.Run(std.string("collectgarbage('collect')")) end
end

function meddler.Reset()
    meddler.trees, meddler.windows = {}, {}
    collectgarbage('collect')
end

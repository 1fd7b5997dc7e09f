-- What a script holds stays valid or reads as gone, however the script or another state lets its owner
-- go: counted objects (textures, settings groups) live while any holder has them, views read as gone
-- once what they hang on is finalized, and the debug library reaches nothing of the binding's own.
local g, gui, core, misc = ko.graphics, ko.gui, ko.core, ko.misc

local function collect()
    collectgarbage()
    collectgarbage()
end

-- The texture an image shows, taken by a script: counted, it outlives the image that showed it.
do
    local widget = gui.CImageWidget(g.CImage(g.CTexture()), 'shows', 0, 0)
    local texture = widget.GetImage().GetTexture()
    widget.SetImage(g.CImage(ko.StringA88('x')))
    collect()
    check_eq(type(texture.GetSurfaceRect().u2), 'number', 'the texture outlives the image')
    check_eq(texture.GetWidth(), 0)
    local surface = texture.GetSurface()
    texture, widget = nil, nil
    collect()
    check_eq(surface, nil, 'a new texture has no surface')
end

-- A group of the application's settings removed by another state, which then closes: the group, its
-- child and its values stay with the holders of this state.
do
    local root = core.g_Application.GetSettings()
    local group = core.CSettingsGroup(ko.StringA88('ownership_probe'))
    local child = core.CSettingsGroup(ko.StringA88('inner'))
    child.AddValue('name', 'kept')
    group.AddChild(core.SettingsGroupPtrT(child), ko.StringA88(''))
    root.AddChild(core.SettingsGroupPtrT(group), ko.StringA88(''))
    group, child = nil, nil
    collect()

    local held = root.GetChild(ko.StringA88('ownership_probe'), false)
    local inner = held.GetChild(ko.StringA88('inner'), false)
    local value = inner.GetValue('name')
    local other = ko.lua.CLua('ownership_remover', false)
    ko.lua.BindKO(other)
    check_eq(other.Run(std.string([[
        local root = ko.core.g_Application.GetSettings()
        kept = root.GetChild(ko.StringA88('ownership_probe'), false)
        root.RemoveChild(kept)
    ]])), true)
    check_eq(root.GetChildRef(ko.StringA88('ownership_probe'), false), nil)
    other = nil
    collect()
    check_eq(ko.lua.CLua.GetLua('ownership_remover'), nil)
    check_eq(held.GetId().c_str(), 'ownership_probe')
    check_eq(held.EnumChildren(ko.StringA88('inner')), 1)
    check_eq(inner.GetValue('name').c_str(), 'kept')
    check_eq(value.c_str(), 'kept')
end

-- A view into an object keeps the object: the image a widget shows, after the script let the widget go.
do
    local widget = gui.CImageWidget(g.CImage(g.CTexture()), 'kept', 0, 0)
    local image = widget.GetImage()
    widget = nil
    collect()
    check_eq(image.GetTextureSize().X, 0)
    check_eq(__get_typeex(image), 'ko.graphics.CImage')
end

-- A view into a script's own object, used from a finalizer that runs after the object's: it reads as
-- an empty object, never freed memory.
do
    local box = {}
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() late_view = box[1] end
    local widget = gui.CImageWidget(g.CImage(g.CTexture()), 'late', 0, 0)
    box[1] = widget.GetImage()
    widget, proxy = nil, nil
end
collect()
check(late_view ~= nil, 'the proxy handed the view back')
expect_report('empty object', function() return late_view.GetTextureSize() end)
late_view = nil

-- The debug library, still open, refuses the ways around the binding and works as usual elsewhere.
do
    local widget = gui.CImageWidget(g.CImage(g.CTexture()), 'probe', 0, 0)
    local image = widget.GetImage()
    local face = getmetatable(widget)
    check(rawequal(debug.getmetatable(widget), face), 'debug.getmetatable answers as getmetatable')
    check_eq(debug.getmetatable(widget).__gc, nil)
    local refused = {
        { 'setmetatable', function() debug.setmetatable(widget, {}) end },
        { 'setfenv', function() debug.setfenv(image, {}) end },
        { 'getfenv', function() return debug.getfenv(image) end },
        { 'getregistry', function() return debug.getregistry() end },
        { 'getupvalue', function() return debug.getupvalue(face.__index, 1) end },
        { 'setupvalue', function() debug.setupvalue(face.__index, 1, {}) end },
        { 'setupvalue', function() debug.setupvalue(widget.GetImage, 1, image) end },
        { 'setfenv', function() debug.setfenv(face.__index, {}) end },
    }
    for _, case in ipairs(refused) do
        local ok, err = pcall(case[2])
        check(not ok, 'debug.' .. case[1] .. ' refuses')
        check(string.find(err, 'debug.' .. case[1], 1, true), err)
    end
    -- The locals of a function of the engine, seen from a hook while it returns.
    local seen
    debug.sethook(function()
        if seen == nil and debug.getinfo(2, 'S').what == 'C' then
            -- Under pcall the returning function is one level further up.
            local ok, err = pcall(debug.getlocal, 3, 1)
            if not ok then seen = err end
        end
    end, 'r')
    widget.GetImage()
    debug.sethook()
    check(seen and string.find(seen, 'debug.getlocal', 1, true), tostring(seen))
    -- The image still works; nothing was changed.
    check_eq(image.GetTextureSize().X, 0)

    -- Everything else as in plain Lua.
    local up = 5
    local function f() return up end
    check_eq(select(2, debug.getupvalue(f, 1)), 5)
    debug.setupvalue(f, 1, 6)
    check_eq(f(), 6)
    check_eq(debug.getmetatable('').__index, string)
    local t = setmetatable({}, { __index = { x = 1 } })
    check_eq(debug.getmetatable(t).__index.x, 1)
    debug.setmetatable(t, nil)
    check_eq(getmetatable(t), nil)
    local name, value = debug.getlocal(1, 1)
    check(name ~= nil)
    check_eq(type(debug.traceback()), 'string')
    check_eq(type(debug.getfenv(f)), 'table')
    -- As in plain Lua, no C function's upvalues are open to scripts.
    check_eq(select('#', debug.getupvalue(string.gmatch('a', 'a'), 1)), 0)
end

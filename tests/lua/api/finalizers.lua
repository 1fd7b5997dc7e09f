-- A script cannot run a holder's finalizer by hand: getmetatable gives the holder's operators and
-- look-ups but no __gc, and the metatables' storage is not a global. Views into each object stay
-- readable after the script tried and let the object go.
local g, misc, core, anim = ko.graphics, ko.misc, ko.core, ko.misc.anim

-- What a hostile script tries: the finalizer through getmetatable, then writing one into the face.
local function try_finalizer(object)
    local face = getmetatable(object)
    check(type(face) == 'table', 'the metatable has a face')
    local gc = rawget(face, '__gc')
    if gc then gc(object) end
    check(face.__index ~= nil, 'look-ups stay reachable')
    -- Writing into the face changes nothing of the holder's own metatable.
    face.__gc = function() error('not a finalizer') end
    -- The face is the class's: the next object of the class would meet what was written.
    face.__gc = nil
    return gc
end

local cases = {
    {
        'the rect of an image',
        function()
            local image = g.CImage(ko.StringA88('missing.png'))
            return image, image.GetRect()
        end,
        function(rect) return rect.X + rect.Y end,
    },
    {
        'an element of a writer',
        function()
            local writer = misc.CXmlWriter(true)
            return writer, misc.CXmlElement(writer, 'e')
        end,
        function(element)
            element.Attr('k', 'v')
            element.Flush()
            return 0
        end,
    },
    {
        'a value of a settings group',
        function()
            local group = core.CSettingsGroup('values')
            group.AddValue('a', 'b')
            return group, group.GetValue('a')
        end,
        function(value) return #value.c_str() end,
    },
    {
        'an iterator of a resolution list',
        function()
            local list = g.CRenderer.ResolutionsT()
            list.push_back(g.CRenderer.ResolutionsT(1).front())
            return list, list.begin()
        end,
        function(it) return it.value.Width end,
    },
    {
        'the texture of an image',
        function()
            local image = g.CImage(g.CTexture())
            return image, image.GetTexture()
        end,
        function(texture) return texture.GetSurfaceRect().u2 end,
    },
    {
        'the size of a clip',
        function()
            local clip = anim.CClip()
            return clip, clip.GetSize()
        end,
        function(size) return size.X end,
    },
}
for _, case in ipairs(cases) do
    local owner, view = case[2]()
    local finalizer = try_finalizer(owner)
    -- Nor does the debug library reach it.
    check_eq(debug.getmetatable(owner).__gc, nil, case[1] .. ': no finalizer through the debug library')
    check_eq(type(case[3](view)), 'number', case[1] .. ' after the tries')
    owner = nil
    collectgarbage()
    collectgarbage()
    check_eq(type(case[3](view)), 'number', case[1])
    check(finalizer == nil, case[1] .. ': no finalizer in the face')
end

check(__MLUABIND_LUAOPERATORCLOSURESSTORAGE == nil)

-- The face still answers the operators a script may call through it.
check(getmetatable(std.string('ab')).__eq(std.string('ab'), 'ab'))
check_eq(getmetatable(std.string('ab')).__gc, nil)

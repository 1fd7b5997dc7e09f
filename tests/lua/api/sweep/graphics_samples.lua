-- Objects of every class of ko.graphics and ko.misc.anim for the sweep, on what the test generated: the
-- texture 'sweep', the font 'blocks', the clip 'scene' with its object 'spot', the particle template
-- 'spark' and the video 'video.ogv'; and values of the classes their members take.
local g, anim, misc = ko.graphics, ko.misc.anim, ko.misc
local app = ko.core.g_Application
local timers = app.GetTimeManager()
-- The generated texture (a const view) every other time, else a new one of a script.
local flip = false
local function texture()
    flip = not flip
    if flip then return g.CImage('sweep').GetTexture() end
    return g.CTexture()
end
local function list()
    local l = g.CRenderer.ResolutionsT()
    renderer.GetAvailableResolutions(l)
    l.push_back(g.CRenderer.ResolutionsT(1).front())
    return l
end
local function clip()
    local c = anim.CClip()
    c.Load('scene', true)
    return c
end
local function video(v, ...)
    v.LoadFromFile(...)
    v.Update()
    return v
end
return {
    -- ko.graphics
    CFont = function() return app.GetFontManager().GetItem('blocks') end,
    CRenderer = function() return renderer end,
    ResolutionsT = list,
    ['CRenderer.ResolutionsT.iterator'] = function() return list().begin() end,
    ['CRenderer.ResolutionsT.const_iterator'] = function() return __const(list()).begin() end,
    ['CRenderer.ResolutionsT.reverse_iterator'] = function() return list().rbegin() end,
    ['CRenderer.ResolutionsT.const_reverse_iterator'] = function() return __const(list()).rbegin() end,
    Resolution = function() return list().front() end,
    CSurface = function() return texture().GetSurface() end,
    UVRect = function() return texture().GetSurfaceRect() end,
    CTexture = texture,
    CParticleSystem = function()
        local p = g.CParticleSystem(timers.AttachTimer(nil))
        p.LoadById('spark')
        p.Reset()
        return p
    end,
    CFlash = function() return ko.gui.CFlashWidget('movie.swf', 8, 8, '', 'flash', 0, 0).GetFlash() end,
    CImage = function() return g.CImage('sweep') end,
    CVideoPlayer = function() return video(g.CVideoPlayer(timers.AttachGroupTimer('video', nil)), 'video.ogv') end,
    COpaqueVideo = function() return video(g.COpaqueVideo(), 'video.ogv') end,
    CTranslucentVideo = function() return video(g.CTranslucentVideo(), 'video.ogv', 'video.ogv') end,
    -- ko.misc.anim
    CClip = clip,
    CClipObject = function() return clip().FindObject('spot') end,
    CImageObject = function() return anim.CImageObject('sweep') end,
    CClipViewObject = function() return anim.CClipViewObject('scene') end,
    -- What the members take.
    CTimer = function() return timers.AttachTimer(nil) end,
    CGroupTimer = function() return timers.AttachGroupTimer('sweep', nil) end,
    StringA88 = function() return 'sweep' end,
    FloatVector = function() return misc.FloatVector(2, 3) end,
    IntVector = function() return misc.IntVector(2, 3) end,
    FloatRect = function() return misc.FloatRect(1, 2, 8, 8) end,
    IntRect = function() return misc.IntRect(1, 2, 8, 8) end,
    ShortRect = function() return misc.ShortRect(0, 0, 8, 8) end,
    Poly4 = function() return misc.Poly4FromRect(misc.FloatRect(1, 2, 8, 8)) end,
    FloatMatrix = function() return misc.MatrixRotation(0.5) end,
    Location = function() return misc.Location() end,
    Color = function() return g.Color(10, 20, 30, 40) end,
}

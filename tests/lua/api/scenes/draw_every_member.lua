-- A window's DoDraw using every drawing member of ko.graphics and ko.misc.anim; the test draws the same
-- calls from C++ (native_draw) on the same objects and compares the frames. The global texture is the
-- test's generated one.
local g, misc = ko.graphics, ko.misc
local V, R = misc.FloatVector, misc.FloatRect
local white, tint = g.Color(255, 255, 255, 255), g.Color(255, 128, 64, 200)
local image = g.CImage('tex')
objects = {
    texture = texture, -- the generated texture, as a texture manager gives it
    image = image,
    font = ko.core.g_Application.GetFontManager().GetItem('blocks'),
    clip = ko.misc.anim.CClip(),
    particles = g.CParticleSystem(ko.core.g_Application.GetTimeManager().AttachTimer(nil)),
    video = g.COpaqueVideo(),
}
-- The managers answer their non-const forms, one overload each.
check_eq(__get_typeex(ko.core.g_Application.GetTextureManager().GetItem('tex')), 'ko.graphics.CTexture')
check_eq(__get_typeex(objects.font), 'ko.graphics.CFont')
check_eq(#take_reports(), 0)
check(objects.clip.Load('scene', true))
objects.clip.SetPos(V(400, 100))
check(objects.particles.LoadById('spark'))
objects.particles.SetLocation(600, 100)
objects.particles.Reset()
check(objects.video.LoadFromFile('video.ogv'))
objects.video.Update()
image.SetRect(R(10, 200, 32, 32))

function lua_draw(r, o)
    local t = o.texture
    r.RenderTexture(t, 10, 10, 0, white)
    r.RenderTexture(t, 40, 10, misc.ShortRect(4, 4, 8, 8), tint)
    r.RenderTexture(t, R(70, 10, 24, 20), 0, tint)
    r.RenderTexture(t, R(100, 10, 20, 30), misc.ShortRect(0, 0, 8, 16), white)
    r.RenderTexture(t, misc.Poly4FromPoints(V(130, 10), V(160, 14), V(156, 40), V(128, 36)), 0, white)
    r.RenderTexture(t, misc.Poly4FromRect(R(170, 10, 16, 16)), misc.ShortRect(8, 8, 8, 8), tint)
    r.RenderTextureBox(t, R(200, 10, 40, 30), 0, white)
    r.RenderTextureBox(t, R(250, 10, 40, 30), misc.ShortRect(0, 0, 12, 12), tint)
    r.RenderLine(V(10, 60), V(300, 90), tint)
    r.RenderRect(R(10, 100, 50, 20), tint)
    r.RenderFilledPoly4(misc.Poly4FromRect(R(70, 100, 30, 30)), white)
    o.image.Draw(r)
    o.image.Draw(r, 50, 200)
    o.image.DrawTransformed(r, R(100, 200, 24, 24), misc.MatrixRotation(0.3))
    r.RenderString(o.font, 'Draw #1', 10, 300, 0, 0, 1, white, tint)
    r.RenderText(o.font, 'text in a box', misc.IntRect(10, 340, 200, 60), 0, 13, white, tint)
    o.clip.Draw(r)
    o.particles.Render(r)
    o.video.Draw(r, 400, 300)
    o.video.Draw(r, 500, 300, 40, 20)
end

mode = 'none'
handlers = {
    DoDraw = function(w, r)
        if mode == 'lua' then lua_draw(r, objects)
        elseif mode == 'native' then
            local o = objects
            native_draw(r, o.texture, o.image, o.font, o.clip, o.particles, o.video)
        end
    end,
}

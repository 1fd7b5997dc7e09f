-- Timers and groups a script removed, then handed to natives that take a timer or a group: each is taken
-- as none (its freed memory never read), reported once per member, and the object still works.
local g = ko.graphics
local gui = ko.gui
local tm = ko.core.g_Application.GetTimeManager()
local function collect() collectgarbage() collectgarbage() end

local function removed_group(id)
    local group = tm.AttachGroupTimer(id, nil)
    tm.RemoveGroupTimer(group)
    return group
end
local function removed_timer()
    local timer = tm.AttachTimer(nil)
    tm.RemoveTimer(timer)
    return timer
end

-- A video player made in a removed group runs on the root group.
local video = expect_report('ko.graphics.CVideoPlayer: an object given is gone',
                            function() return g.CVideoPlayer(removed_group('video')) end)
check(video.LoadFromFile('video.ogv'))
video.Update()
video.Draw(renderer, 0, 0)
g.CVideoPlayer(removed_group('video2')).Update() -- reported once for the member
check_eq(#take_reports(), 0)

-- Particles made with, or given, a destroyed timer have none.
local dead = removed_timer()
local particles = expect_report('ko.graphics.CParticleSystem: an object given is gone',
                                function() return g.CParticleSystem(dead) end)
check(particles.LoadById('spark'))
particles.SetLocation(10, 10)
particles.Reset()
particles.Update()
particles.Render(renderer)
local live = tm.AttachTimer(nil)
particles.SetTimer(live)
live.SetTime(100)
particles.Update()
expect_report('ko.graphics.CParticleSystem.SetTimer: an object given is gone',
              function() particles.SetTimer(removed_timer()) end)
particles.Update()
particles.SetTimer(removed_timer())
g.CParticleSystem(removed_timer()).Update()
check_eq(#take_reports(), 0)
particles, video = nil, nil
collect()

-- Effects made in a removed group run on the root group.
expect_report('ko.gui.CPositionChangeEffect: an object given is gone',
              function() gui.CPositionChangeEffect(ko.misc.FloatVector(1, 1), 10, 0, removed_group('fx')) end)
expect_report('ko.gui.CColorChangeEffect: an object given is gone',
              function() gui.CColorChangeEffect(g.Color(0, 0, 0, 0), 10, 0, removed_group('fx')) end)
check_eq(#take_reports(), 0)
collect()

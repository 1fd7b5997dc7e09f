-- Timers removed under particles and a video player: neither reads the freed timer nor takes a newer
-- one at its address; the first update after is reported, once per member.
local g = ko.graphics
local tm = ko.core.g_Application.GetTimeManager()
local function collect() collectgarbage() collectgarbage() end

-- Particles whose timer a script removes.
local t = tm.AttachTimer(nil)
local particles = g.CParticleSystem(t)
check(particles.LoadById('spark'))
particles.SetLocation(10, 10)
particles.Reset()
particles.Update()
tm.RemoveTimer(t)
expect_report('CParticleSystem.Update: the timer was removed', function() particles.Update() end)
particles.Update()
particles.Reset()
particles.Render(renderer)
-- newer timers at the freed address belong to others: the particles neither move them nor step by them
for _ = 1, 8 do
    local other = tm.AttachTimer(nil)
    other.SetTime(500)
    particles.Reset()
    particles.Update()
    check_eq(other.GetTime(), 500)
    tm.RemoveTimer(other)
end
check_eq(#take_reports(), 0)
-- a copy of particles without their timer has none either; a new timer brings them back
local copy = g.CParticleSystem(particles)
copy.Update()
local again = tm.AttachTimer(nil)
particles.SetTimer(again)
again.SetTime(50)
particles.Update()
check_eq(#take_reports(), 0)
-- particles whose timer went with its group
local group = tm.AttachGroupTimer('fx', nil)
local grouped = g.CParticleSystem(group.AttachTimer())
check(grouped.LoadById('spark'))
tm.RemoveGroupTimer(group)
grouped.Reset()
grouped.Update()
check_eq(#take_reports(), 0) -- reported once for the member already
particles, copy, grouped = nil, nil, nil
collect()

-- A video player whose group (and with it the player's own timer) a script removes.
local vg = tm.AttachGroupTimer('video', nil)
local video = g.CVideoPlayer(vg)
check(video.LoadFromFile('video.ogv'))
video.Update()
tm.RemoveGroupTimer(vg)
expect_report('CVideoPlayer.Update: the timer was removed', function() video.Update() end)
video.Update()
video.Draw(renderer, 0, 0)
-- the player going leaves alone a newer timer at its timer's old address
local newer = {}
for i = 1, 8 do newer[i] = tm.AttachTimer(nil) end
video = nil
collect()
for i = 1, 8 do
    check(newer[i].GetTime() >= 0)
    tm.RemoveTimer(newer[i])
end
check_eq(#take_reports(), 0)

-- The audio manager's own timer group, found by its name and removed by a script: sounds still play and
-- fade, on a group the manager makes anew; a fade whose timer went with its group ends at once. The test
-- runs frames between the steps and listens to the mix.
local app = ko.core.g_Application
local audio = app.GetAudioManager()
local tm = app.GetTimeManager()

local function remove_audio_group()
    local group = tm.GetTimer('AudioManager')
    check(group ~= nil)
    tm.RemoveGroupTimer(group)
    check_eq(tm.GetTimer('AudioManager'), nil)
end

remove_audio_group()

function play()
    instance = audio.Play('tone', 0, 100, 0, 0, 1)
    check(instance ~= 0)
    check(tm.GetTimer('AudioManager') ~= nil) -- the manager's new group
end

function fade()
    check(audio.SetVolume(instance, 0, 100, 0))
end

-- Removed again while a long fade runs: the fade ends now, and the next sound plays.
function long_fade_then_remove()
    audio.Stop(instance, 0)
    play()
    check(audio.SetVolume(instance, 0, 100000, 0))
    remove_audio_group()
end

function play_again()
    audio.Stop(instance, 0)
    play()
end

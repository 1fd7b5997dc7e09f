-- The application's own state from a script: settings it loaded from XML, a declared sound heard in
-- the mix, faded and stopped, a timer in a paused group, and what the script saw written to XML, read
-- back, packed and unpacked. The test runs frames between the steps and listens to the mix.
local core, misc = ko.core, ko.misc
local app = core.g_Application
local audio = app.GetAudioManager()
local tm = app.GetTimeManager()

local sound = app.GetSettings().GetChild('options', false).GetChild('sound', false)
state = {
    id = sound.GetValue('id').c_str(),
    volume = tonumber(sound.GetValue('volume').c_str()),
    fade = tonumber(sound.GetValue('fade').c_str()),
}
check_eq(state.id, 'tone')
check_eq(state.volume, 80)
check(audio.IsSound(state.id))
check(not audio.IsSound('not declared'))
-- A number is an instance, a text a sound id: one overload each, no report.
check(audio.SetVolume(state.id, 90, 0, 0))
check_eq(audio.GetVolume(state.id), 90)
check(not audio.SetVolume(12345, 50, 0, 0))
check(not audio.SetVolume('12345', 50, 0, 0))
check_eq(audio.GetVolume(state.id), 90)
check(audio.SetVolume(state.id, 100, 0, 0))
check_eq(#take_reports(), 0)

function play()
    state.instance = audio.Play(state.id, 0, state.volume, 0, 0, 1)
    check(state.instance ~= 0)
    check(audio.IsSound(state.instance))
    check_eq(audio.GetVolume(state.instance), state.volume)
    state.group = tm.AttachGroupTimer('paused_group', nil)
    state.timer = state.group.AttachTimer()
    state.free = tm.AttachTimer(nil)
    state.group.Pause(true)
end

function fade()
    check_eq(state.timer.GetTime(), 0) -- its group is paused
    check(state.free.GetTime() >= 100)
    check(audio.SetVolume(state.instance, 0, state.fade, 0))
end

function stop()
    check(audio.IsSound(state.instance))
    check_eq(audio.GetVolume(state.instance), 0)
    check(audio.Stop(state.instance, 0))
    check_eq(state.timer.GetTime(), 0)
    state.group.Pause(false)
end

local function read(name)
    local file = io.open(name, 'rb')
    local data = file:read('*a')
    file:close()
    return data
end

function save(path)
    -- the stopped instance went with the frame after it stopped
    check(not audio.IsSound(state.instance))
    check(not audio.Stop(state.instance, 0))
    local ran = state.timer.GetTime()
    check(ran > 0 and ran < state.free.GetTime()) -- it ran only since its group went on
    do
        local writer = misc.CXmlWriter(true)
        local root = misc.CXmlElement(writer, 'state')
        root.Attr('sound', state.id)
        root.Attr('volume', tostring(state.volume))
        local timer = misc.CXmlElement(root, 'timer')
        timer.Attr('time', tostring(ran))
        timer.Flush()
        root.Flush()
        writer.SaveToFile(path)
    end
    local function check_saved(file)
        local back = core.CSettings()
        check(back.LoadXmlDirect(file))
        local root = back.GetChild('state', false)
        check_eq(root.GetValue('sound').c_str(), 'tone')
        check_eq(root.GetValue('volume').c_str(), '80')
        check_eq(root.GetChild('timer', false).GetValue('time').c_str(), tostring(ran))
    end
    check_saved(path)
    local plain = read(path)
    check(misc.Compress(path, path .. '.gz'))
    check(read(path .. '.gz') ~= plain)
    check(misc.Uncompress(path .. '.gz', path .. '.back'))
    check_eq(read(path .. '.back'), plain)
    check_saved(path .. '.back')
end

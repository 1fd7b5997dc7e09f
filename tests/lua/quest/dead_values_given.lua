-- Values that are no longer, or never were, valid handed to natives: timer groups a script removed,
-- mouse buttons outside the three, nil for a text. Each is taken as none or refused, never used.
local S = ko.StringA88
local tm = ko.core.g_Application.GetTimeManager()
local function removed_group(id)
    local group = tm.AttachGroupTimer(id, nil)
    tm.RemoveGroupTimer(group)
    return group
end

-- The script threads' clock: a removed group is none, reported once.
local threads = qe.g_LuaThreadManager.Instance()
expect_report('qe.CLuaThreadManager.SetTimer: an object given is gone',
              function() threads.SetTimer(removed_group('scripts')) end)
check_eq(threads.GetElapsedTime(), 0)
threads.SetTimer(removed_group('scripts'))
check_eq(#take_reports(), 0)
local live = tm.AttachGroupTimer('scripts', nil)
live.SetTime(40)
threads.SetTimer(live)
check_eq(threads.GetElapsedTime(), 40)
threads.SetTimer(nil)
tm.RemoveGroupTimer(live)

-- Fades made in a removed group run on the root group.
local image = qe.CImageObject()
local fade = expect_report('qe.CAlphaEffect: an object given is gone',
                           function() return qe.CAlphaEffect(image, true, false, 100, removed_group('fx')) end)
qe.g_EffectsList.Instance().AddEffect(qe.CBaseEffectPtrT(fade))
qe.g_EffectsList.Instance().Update()
qe.g_EffectsList.Instance().Clear()
local group = qe.CSceneGroup()
expect_report('qe.CSceneGroup.SetCurrent: an object given is gone',
              function() group.SetCurrent(S('none'), false, 100, removed_group('fx')) end)

-- Mouse buttons are 0 to 2; any other number is no button and the press goes nowhere.
local scene = qe.CSceneWidget()
local at = ko.misc.IntVector(5, 5)
for _, button in ipairs({ -1, 3, 7 }) do
    check_eq(scene.OnMouseDown(at, button, 0, false), false, 'down ' .. button)
    check_eq(scene.OnMouseUp(at, button, 0, false), false, 'up ' .. button)
end

-- nil is no text: found nowhere.
local none = 4294967295
for _, make in ipairs({ ko.StringW28, ko.StringA88 }) do
    local text = make('attic_room')
    check_eq(text.find(nil, 10), none)
    check_eq(text.find(nil, 0), none)
    check_eq(text.find('room', 0), 6)
end
check_eq(#take_reports(), 0)

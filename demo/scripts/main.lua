-- The demo's scripts, run in the state "main".

-- The application, given to Init.
app = nil
-- How often the title window's button was pressed.
presses = 0

-- The replay the command line asked for ("record FILE" or "playback FILE", when debugging).
local function ReplayState()
    if not (app and game and game.CApp) then return 0, '' end
    return app.GetState(), app.GetStateLevel().c_str()
end

function Init(application)
    app = application
end

-- The loading window is done: the replay starts, the menu music plays and the title window opens.
function Run()
    local state, file = ReplayState()
    if state == 1 then
        ko.replay.g_Record.Instance().Start()
    elseif state == 2 then
        local player = ko.replay.g_Playback.Instance()
        if player.LoadEvents(file) then player.Start() end
    end
    if game and game.g_TrackManager then
        local tracks = game.g_TrackManager.Instance()
        tracks.InitTracks()
        tracks.SetActiveGroup('menu')
    end
    local application = ko.core.g_Application
    local settings = application.GetSettings()
    local title = ko.gui.CWindow()
    title.Load(settings.GetChildByAttribute('window', 'id', 'title', true), settings.GetChild('GUITemplates', false))
    application.SetMainWindow(ko.gui.CBaseWindowPtrT(title))
end

quest = {}

-- The game closes: a recording is kept in its file.
function quest.OnClose()
    local state, file = ReplayState()
    if state == 1 then
        local recorder = ko.replay.g_Record.Instance()
        recorder.Stop()
        recorder.SaveEvents(file)
    end
end

-- Child actions of the title window: its button's "pressed" changes the caption; the name field's
-- "got_focus", "text_changed" and "lost_focus" pass by.
function OnTitleAction(window, action, sender)
    if action ~= 'pressed' then return end
    presses = presses + 1
    local caption = __cast(window.GetWidget('caption'), 'ko.gui.CLabelWidget')
    if caption then caption.SetText('The attic door creaks open...') end
end

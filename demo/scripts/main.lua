-- The demo game's screens, run in the state "main": profiles, the menu, levels, options, records, the
-- intro and the end. A level plays in its own state "qe_level" (scripts/game_engine/quest.lua).

ko.lua.CLua.GetLua('main').LoadScript('scripts/screens.lua')
-- Everything below needs the screens' helpers: without them the start ends, naming their file.
if not (screens and screens.loaded) then error('scripts/screens.lua is missing or cannot be run', 0) end

-- The application, given to Init.
app = nil

local Text, Widget = screens.Text, screens.Widget
local P = game.CProfile
local Label, Button = 'ko.gui.CLabelWidget', 'ko.gui.CButtonWidget'

-- The quest's levels in playing order, with the string ids of their names.
local LEVELS = {{id = 'attic', name = 121}, {id = 'study', name = 122}}
local HINTS = 3 -- the hints each level starts with
local MAX_NAME = 24 -- the name field's max_chars (properties/gui.xml)
local POINTS_PER_OBJECT, POINTS_PER_HINT = 100, 50

local menu = nil        -- the menu window, kept while a level plays
local level_lua = nil   -- the state of the level last played
local level = nil       -- that level, owned here
local level_window = nil -- its game window
local playing = false   -- whether that level is still open (not yet saved by its close)
-- The state of the level before: a level's end starts the next level from inside its own scripts, so its
-- state lives on until the level after.
local retired_lua = nil

local function Profiles() return game.g_ProfileManager.Instance() end
local function Profile() return Profiles().GetCurrentProfile() end

local function SetText(window, id, text)
    local label = Widget(window, id, Label)
    if label then label.SetText(text) end
end

local function Show(window, id, shown)
    local held = window.GetWidget(id, true)
    if not held then return end
    -- A hidden widget still takes the mouse: disabled too, so the one shown in its place gets the click.
    local flags = ko.gui.CBaseWidget.FlagHidden + ko.gui.CBaseWidget.FlagDisabled
    if shown then
        held.get().RemFlags(flags)
    else
        held.get().AddFlags(flags)
    end
end

-- The replay the command line asked for ("record FILE" or "playback FILE", when debugging).
local function ReplayState()
    if not app then return 0, '' end
    return app.GetState(), app.GetStateLevel().c_str()
end

-- The records: the engine's table lives in memory only, so the scripts keep its places in
-- "records.xml" of the saves folder (a name and a score each, best first). Without saves there is no
-- such folder, and the records are not kept.
local function RecordsFile()
    local folder = Profiles().GetSavesFolder()
    if folder.empty() then return nil end
    return ko.misc.AppendPath(folder, _T('records.xml'))
end

-- A record's name is a profile's name, cut to what the name field takes; only the bytes that can be kept
-- are converted (no character takes more than four), so a huge name costs no more than a short one.
local function RecordName(text)
    local name = _T(text.substr(0, MAX_NAME * 4))
    if name.size() <= MAX_NAME and text.size() <= MAX_NAME * 4 then return name, false end
    return name.substr(0, MAX_NAME), true
end

-- A score as the table holds it: a number above 0 within 32 bits, its whole part; nil for anything else.
local function RecordScore(text)
    if text.size() > 16 then return nil end
    local score = tonumber(tostring(text))
    if not score or not (score > 0 and score < 2147483648) then return nil end
    return math.floor(score)
end

-- A damaged file keeps what of it can be read and is named in the log, once a start; the next save
-- writes the table whole again.
local function LoadRecords()
    local records = game.g_RecordTable.Instance()
    records.Clear()
    local path = RecordsFile()
    if not path then return end
    if not ko.misc.CheckExistPath(path) then
        -- The file is written with a new player's store (CreatePlayer): beside the store it was lost.
        local store = ko.misc.AppendPath(Profiles().GetSavesFolder(), _T('saves.xml'))
        if not ko.misc.CheckExistPath(store) then return end
        ko.diag.LogA('game', ko.diag.LogWarning, 'the records file ' .. tostring(T_(path)) ..
            ' is missing: the records start empty')
        return 'lost'
    end
    local problems = {}
    local settings = ko.core.CSettings()
    -- A file that cannot be read whole is named by the settings' own line: once is enough.
    local whole = settings.LoadXmlDirect(path)
    local root = settings.GetChildRef('records', true)
    if not root then problems[#problems + 1] = 'it holds no records' end
    local node = root and root.GetFirstChildRef()
    local rows = records.GetRecords()
    local refused, cut = 0, 0
    while node and not rows.IsEnd() do
        local score = RecordScore(node.GetValue('score'))
        if tostring(node.GetId()) == 'record' and score then
            local place = rows.Get()
            local name, long = RecordName(node.GetValue('name'))
            place.Name = name
            place.Score = score
            if long then cut = cut + 1 end
            rows.Next()
        else
            refused = refused + 1
        end
        node = node.GetNextSiblingRef()
    end
    if refused > 0 then problems[#problems + 1] = refused .. ' entries are no record with a score' end
    if cut > 0 then
        problems[#problems + 1] = cut .. ' names are longer than ' .. MAX_NAME .. ' characters and are cut'
    end
    if whole and #problems > 0 then
        ko.diag.LogA('game', ko.diag.LogWarning, 'the records file ' .. tostring(T_(path)) .. ' is damaged: ' ..
            table.concat(problems, '; ') .. '; what can be read is kept')
    end
end

local function SaveRecords()
    local path = RecordsFile()
    if not path then return end
    local writer = ko.misc.CXmlWriter(true)
    local root = ko.misc.CXmlElement(writer, 'records')
    local rows = game.g_RecordTable.Instance().GetRecords()
    while not rows.IsEnd() do
        local place = rows.Get()
        if place.Score > 0 then
            local element = ko.misc.CXmlElement(root, 'record')
            element.Attr('name', tostring(place.Name))
            element.Attr('score', tostring(place.Score))
            element.Flush()
        end
        rows.Next()
    end
    root.Flush()
    return writer.SaveToFile(path)
end

-- A save that fails (a full disk, say) is told once a start, over the window on top that stays (a closing
-- one would take the notice with it): the game goes on, and every later save tries again. Without a saves
-- folder nothing is kept by design.
local save_failure_told = false
local DEAD = ko.gui.CBaseWidget.FlagDead

local function IsDead(window)
    return math.floor(window.GetFlags() / DEAD) % 2 == 1
end

-- The window last made the main one, as the chains of windows give it: the application takes it over at
-- its next frame, and until then it is the one that is shown.
local main_window = nil

local function SetMainWindow(window)
    local held = ko.gui.CBaseWindowPtrT(window)
    main_window = held.get()
    ko.core.g_Application.SetMainWindow(held)
end

-- The windows shown: the main one, then the dialogs open over it, each over the one before, up to the
-- first that is closing. A window left behind (the level's, once the menu is back) is none of them.
local function ShownWindows()
    local shown, top = {}, main_window
    while top and not IsDead(top) do
        shown[#shown + 1] = top
        local child = top.GetChildWindow()
        top = child and child.get()
    end
    return shown
end

-- One notice at a time, in the middle of the screen: one asked for while another is shown waits until
-- that one is closed, then opens over the same window. A notice that went away with the window under it
-- holds up none.
local notice_up = nil -- the notice last opened, as the chain of windows gives it
local waiting_notices = {}

local function ShowNextNotice(parent)
    local text = table.remove(waiting_notices, 1)
    if not text then return end
    local notice = screens.Open(parent, 'notice')
    -- Its place in properties/gui.xml is the middle of the screen, whatever window it opens over.
    local at, over = notice.GetOffset(), parent.GetAbsPos(true)
    notice.SetOffset(at.X - over.X, at.Y - over.Y)
    SetText(notice, 'text', text)
    notice_up = parent.GetChildWindow().get()
end

local function Notify(parent, text)
    waiting_notices[#waiting_notices + 1] = text
    for _, window in ipairs(ShownWindows()) do
        if window == notice_up then return end
    end
    ShowNextNotice(parent)
end

function OnSaveFailed()
    if save_failure_told or Profiles().GetSavesFolder().empty() then return end
    local shown = ShownWindows()
    if #shown == 0 then return end
    save_failure_told = true
    Notify(shown[#shown], Text(109))
end

-- The profiles with their levels' checksums; a failure is told.
local function SaveProfiles()
    if Profiles().Save() then return true end
    OnSaveFailed()
    return false
end

-- The records file is there whenever the store is, so a lost one is told (once: it is written again).
local function KeepRecordsFile()
    local path = RecordsFile()
    if path and not ko.misc.CheckExistPath(path) then SaveRecords() end
end

function Init(application)
    app = application
    if LoadRecords() == 'lost' then KeepRecordsFile() end
end

-- ---- the menu -------------------------------------------------------------------------------------

-- Whether the profile's step is a level being played. A level state that is none of the three is damage:
-- taken as in game, so Continue tries the level's save instead of a new game writing over it.
local function InProgress(profile)
    local state = profile.GetLevelState()
    if state == P.LevelStateTypeInGame then return true end
    if state == P.LevelStateTypeNew or state == P.LevelStateTypeFinished then return false end
    for _, level in ipairs(LEVELS) do
        if level.id == tostring(profile.GetStep()) then return true end
    end
    return false
end

local function UpdateMenu()
    if not menu then return end
    local profile = Profile()
    SetText(menu, 'welcome', profile and Text(117, profile.GetName()) or '')
    local playing = profile ~= nil and InProgress(profile)
    Show(menu, 'continue', playing)
    Show(menu, 'play', not playing)
end

local function ShowMenu()
    if not menu then menu = screens.Load('menu') end
    -- The highlight starts again on the first button (Continue or Play).
    screens.ResetHighlight('menu')
    UpdateMenu()
    SetMainWindow(menu)
    game.g_TrackManager.Instance().SetActiveGroup('menu')
end

-- ---- levels -----------------------------------------------------------------------------------------

-- The level's hidden objects: those whose click is a find.
local function CountObjects(level)
    local count = 0
    local scenes = level.GetScenes()
    while not scenes.IsEnd() do
        local objects = scenes.Get().get().GetObjects()
        while not objects.IsEnd() do
            local script = tostring(objects.Get().get().GetLuaScript(qe.CBaseSceneObject.ScriptMouseClick))
            if string.find(script, 'quest.Find', 1, true) then count = count + 1 end
            objects.Next()
        end
        scenes.Next()
    end
    return count
end

-- A level opens once the one before it is a level step of the profile.
local function IsOpen(profile, index)
    return index == 1 or profile.IsLevelStepAvailable(LEVELS[index - 1].id)
end

-- The level's state in the player's game. The level being played reads as in progress even when the game
-- before finished it.
local function LevelState(profile, index)
    local id = LEVELS[index].id
    if tostring(profile.GetStep()) == id and InProgress(profile) then return 125 end
    if profile.IsLevelStepAvailable(id) then return 126 end
    if not IsOpen(profile, index) then return 127 end
    return 124
end

-- Plays the level in a new state "qe_level" and the game window; continue takes up the profile's save.
-- A level started anew comes with its own allowance of hints.
local function StartLevel(id, continue)
    -- A level the quest lacks is said where it is started, with the file, before the profile moves to it.
    local made = qe.g_QuestData.Instance().CreateLevel(id)
    if not made then error('properties/quest.xml has no level "' .. tostring(id) .. '"', 2) end
    local profile = Profile()
    if not continue then profile.SetHintsCount(HINTS) end
    profile.SetStep(id)
    profile.SetStepType(P.GameStepTypeLevel)
    retired_lua = level_lua
    -- The game window's widgets name the state: it exists before the window loads.
    level_lua = ko.lua.CLua('qe_level', true)
    ko.lua.BindKO(level_lua)
    __QEBindGame(level_lua)
    -- The game window's Lua widget is made as the window loads: its table must be there first.
    level_lua.LoadScript('scripts/game_engine/cursor.lua')
    -- The engine calls the cursor's functions as the pointer moves: without them the level is said to lack
    -- them with their file, not only by the names it finds missing.
    level_lua.Run(std.string('if not (cursor_lua_widget and cursor_lua_widget.loaded) then ' ..
                             "error('scripts/game_engine/cursor.lua is missing or cannot be run', 0) end"))
    local window = screens.Load('game')
    level = made
    local result = qe.StartLevel(level_lua, window, level, id, ko.core.g_Application.GetSettings(), '', '', '',
                                 continue)
    playing = true
    level_window = window
    profile.SetLevelState(P.LevelStateTypeInGame)
    local saved = Profiles().Save()
    SetMainWindow(window)
    if result == 3 then Notify(window, Text(154)) end
    if not saved then OnSaveFailed() end
    return window
end

-- The level's state goes into the save.
local function CloseLevel()
    if playing then qe.OnClose(level_lua) end
    playing = false
end

-- The level window's "Menu": the menu comes back.
function OnLevelMenu()
    CloseLevel()
    level_window = nil
    ShowMenu()
end

local function ShowRecords(parent)
    local window = screens.Open(parent, 'records')
    local table_widget = Widget(window, 'table', 'ko.gui.CTableWidget')
    local records = game.g_RecordTable.Instance()
    local place, rows, any = 0, records.GetRecords(), false
    while not rows.IsEnd() and place < 10 do
        place = place + 1
        local record = rows.Get()
        -- The places no game has taken yet stay blank.
        if record.Score > 0 then
            SetText(window, 'name' .. place, record.Name)
            SetText(window, 'score' .. place, tostring(record.Score))
            any = true
        end
        rows.Next()
    end
    local last = records.GetLastRecordPos()
    if table_widget and last >= 1 then table_widget.SelectRow(last) end
    -- No game finished yet: the window says so instead of an empty table.
    Show(window, 'table', any)
    Show(window, 'empty', not any)
end

-- The window the words between the levels and the end open over: the level's, else the menu.
local function LevelWindow()
    if level_window then return level_window end
    if not menu then ShowMenu() end
    return menu
end

-- The points of the game just ended, shown after its letter, and how they were made.
local score, objects_found, hints_left = 0, 0, 0

-- The end of the quest: points for the objects and the hints left, the records; then the letter that
-- ends the story, over the faded study, and the score after it.
local function TheEnd()
    local profile = Profile()
    local objects = 0
    local quest_levels = game.CGameQuest()
    for _, level in ipairs(LEVELS) do
        local found = quest_levels.GetLevelById(level.id)
        if found then objects = objects + CountObjects(found) end
    end
    objects_found, hints_left = objects, profile.GetHintsCount()
    score = objects * POINTS_PER_OBJECT + hints_left * POINTS_PER_HINT
    profile.SetPointsCount(score)
    profile.SetLevelState(P.LevelStateTypeFinished)
    local saved = Profiles().Save()
    local records = game.g_RecordTable.Instance()
    records.AddRecord(profile, score)
    saved = SaveRecords() ~= false and saved
    local letter = screens.Open(LevelWindow(), 'letter')
    SetText(letter, 'text', Text(220, profile.GetName()))
    if not saved then OnSaveFailed() end
end

local next_level_id = nil -- the level that the word between two levels leads to

-- Every object of the level is found: its step is done; the next level or the end follows. The level
-- fades out behind a short word that it is done, and the next one starts from its Continue. Until then
-- the save holds this level with every object found, so a quit meanwhile comes back to that word.
function OnLevelDone(id)
    CloseLevel()
    local profile = Profile()
    profile.SetLevelStepAvailable(id)
    Profiles().Save()
    for index, level in ipairs(LEVELS) do
        if level.id == id then
            local next_level = LEVELS[index + 1]
            if next_level then
                next_level_id = next_level.id
                local done = screens.Open(LevelWindow(), 'level_done')
                SetText(done, 'text', Text(205, Text(level.name), Text(next_level.name)))
            else
                TheEnd()
            end
            return
        end
    end
end

-- ---- the interlude ------------------------------------------------------------------------------

IntroVideo = {}
InterludeScreen = {}
local intro = nil

function IntroVideo.__CreateInstance() return '' end

local function EndInterlude()
    if not intro then return end
    -- The player belongs to Lua: collected now, it stops its sound track now.
    intro = nil
    collectgarbage('collect')
    Profile().SetComicsStepAvailable('intro')
    StartLevel(LEVELS[1].id, false)
end

-- The widget's own update follows (false): the engine takes a boolean back.
function IntroVideo.DoUpdate(widget)
    if not intro then return false end
    intro.Update()
    if intro.GetTime() >= intro.GetDuration() then EndInterlude() end
    return false
end

-- The clip is 16:9: across the screen, centred between black bars.
function IntroVideo.DoDraw(widget, renderer)
    if intro then intro.Draw(renderer, 0, 96, 1024, 576) end
    return false
end

function IntroVideo.OnMouseDown(widget, pos, button, modifiers, broadcast)
    EndInterlude()
    return true
end

-- Escape, Space and Enter skip it too, as a click does.
local SKIP_KEYS = {[ko.gui.KO_ESC] = true, [ko.gui.KO_SPACE] = true, [ko.gui.KO_RETURN] = true}

function InterludeScreen.OnKeyDown(window, key, modifiers, data, broadcast)
    if not SKIP_KEYS[key] then return window.SuperOnKeyDown(key, modifiers, data, broadcast) end
    EndInterlude()
    return true
end

-- A new game: a new game GUID, the hints back, no level done yet, the intro, then the first level.
local function NewGame()
    local profile = Profile()
    profile.SetGameGUID(game.misc.CreateGUIDString())
    profile.ClearLevelSteps()
    profile.SetHintsCount(HINTS)
    profile.SetPointsCount(0)
    profile.SetLevelState(P.LevelStateTypeNew)
    -- The clip's own sound track is heard alone: the menu's music fades out to the silent group "intro",
    -- and the level's music comes in as the level starts.
    game.g_TrackManager.Instance().SetActiveGroup('intro')
    -- The video player plays the clip's own sound track, which is also its clock.
    intro = ko.graphics.CVideoPlayer(nil)
    if not intro.LoadFromFile('video/intro.ogv') then
        intro = nil
        Profile().SetComicsStepAvailable('intro')
        StartLevel(LEVELS[1].id, false)
        return
    end
    SetMainWindow(screens.Load('interlude'))
end

-- ---- the dialogs --------------------------------------------------------------------------------------

MenuScreen = {}
ProfilesScreen = {}
LevelsScreen = {}
OptionsScreen = {}
RecordsScreen = {}
NoticeScreen = {}
EndScreen = {}
LetterScreen = {}

local function FillProfiles(window)
    local list = Widget(window, 'players', 'ko.gui.CListWidget')
    list.ClearLines()
    -- The list keeps its selection through ClearLines: the chosen line is the current player's or none,
    -- never a line that is no longer there.
    list.SelectLine(-1, false)
    local manager = Profiles()
    for i = 0, manager.EnumProfiles() - 1 do list.AddLine(manager.GetProfile(i).GetName()) end
    local current = Profile()
    if current then list.SelectLine(list.FindLine(current.GetName()), false) end
end

-- The field's prompt shows while it is empty; Close (and Escape) once there is a player to go back with.
local function UpdateProfiles(window)
    local field = Widget(window, 'name', 'ko.gui.CEditWidget')
    Show(window, 'prompt', field ~= nil and field.GetText().size() == 0)
    local prompt = window.GetWidget('prompt', true)
    if prompt then prompt.get().AddFlags(ko.gui.CBaseWidget.FlagDisabled) end
    Show(window, 'close', Profile() ~= nil)
end

local function OpenProfiles()
    local window = screens.Open(menu, 'profiles')
    FillProfiles(window)
    UpdateProfiles(window)
    -- A name typed at once goes into the field.
    local field = Widget(window, 'name', 'ko.gui.CEditWidget')
    if field then window.SetChildFocused(field) end
    if Profiles().GetCorruptFlag() then
        SetText(window, 'notice', Text(106))
        Profiles().SetCorruptFlag(false)
    end
end

-- A question over the window: yes runs the answer, either button closes it. yes_text: the yes button's
-- own words, when not those of the window.
local confirmed = nil

local function Confirm(parent, text, yes, yes_text)
    local window = screens.Open(parent, 'confirm')
    SetText(window, 'text', text)
    if yes_text then
        local button = Widget(window, 'yes', Button)
        if button then button.SetText(yes_text) end
    end
    confirmed = yes
end

ConfirmScreen = {}

function ConfirmScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' then return end
    local id = tostring(sender.GetId())
    local answer = confirmed
    confirmed = nil
    screens.Close(window)
    if id == 'yes' and answer then answer() end
end

-- Escape answers no, and so does Enter unless the highlight was moved to yes: both questions would lose a
-- game, which takes a choice of yes.
screens.Highlight('confirm', {buttons = {'yes', 'no'}, first = 'no', escape = 'no'})
screens.KeysPress(ConfirmScreen, 'confirm')

local function SelectedProfileName(window)
    local list = Widget(window, 'players', 'ko.gui.CListWidget')
    local line = list.GetSelectedLine()
    if line < 0 or line >= list.EnumLines() then return nil end
    -- Only a name that is a player's: any other would make the first player current, with another's
    -- options.
    local name = list.GetLine(line)
    if not Profiles().GetProfile(name) then return nil end
    return name
end

local HasDialog = screens.HasDialog

-- A letter the name field refuses is not lost silently: the notice says which letters a name takes, or
-- how long a name may be.
function ProfilesScreen.OnChar(window, char, modifiers, data, broadcast)
    if HasDialog(window) then return window.SuperOnChar(char, modifiers, data, broadcast) end
    local field = Widget(window, 'name', 'ko.gui.CEditWidget')
    local before = field and field.GetText().size()
    local handled = window.SuperOnChar(char, modifiers, data, broadcast)
    if field and field.IsFocused() and char >= 32 and char ~= 127 and field.GetText().size() == before then
        SetText(window, 'notice', before < MAX_NAME and Text(200) or Text(208, MAX_NAME))
    end
    return handled
end

local function Typed(window)
    local field = Widget(window, 'name', 'ko.gui.CEditWidget')
    return field ~= nil and field.GetText().size() > 0, field
end

-- The highlight starts on Create for a name typed in the field, else on Select (which asks for a player
-- when none is chosen in the list): Enter presses it, Tab moves it.
screens.Highlight('profiles', {buttons = {'create', 'select', 'delete', 'close'}, list = 'players',
                               first = function(window) return Typed(window) and 'create' or 'select' end})

-- Escape leaves the dialog, as Close does, once a player is chosen. Up and Down choose in the list, unless
-- the field is being typed in: there they move its caret.
function ProfilesScreen.OnKeyDown(window, key, modifiers, data, broadcast)
    if HasDialog(window) then return window.SuperOnKeyDown(key, modifiers, data, broadcast) end
    local typed, field = Typed(window)
    if key == ko.gui.KO_ESC then
        if Profile() then screens.Close(window) end
        return true
    elseif screens.HighlightKey(window, key, modifiers) then
        return true
    elseif not (typed and field.IsFocused())
        and screens.StepList(Widget(window, 'players', 'ko.gui.CListWidget'), key) then
        return true
    end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

function ProfilesScreen.OnChildAction(window, action, sender)
    if action == 'text_changed' then
        -- The player is mending the name: the old refusal goes, and the highlight goes where a name
        -- typed or none puts it.
        SetText(window, 'notice', '')
        UpdateProfiles(window)
        screens.ResetHighlight('profiles')
        return
    end
    if action ~= 'pressed' then return end
    local id = tostring(sender.GetId())
    local manager = Profiles()
    if id == 'close' then
        if Profile() then screens.Close(window) end
    elseif id == 'create' then
        local field = Widget(window, 'name', 'ko.gui.CEditWidget')
        local name = qe.PrepareProfileName(field.GetText())
        if not game.IsValidProfileName(name) then
            SetText(window, 'notice', Text(105))
        elseif manager.GetProfile(name) then
            SetText(window, 'notice', Text(108))
        else
            -- The new player is the one playing now: the dialog's work is done. It closes before the save,
            -- so a failure is told over the menu, not over the closing dialog.
            local profile = manager.CreateProfile(name, true)
            profile.SetHintsCount(HINTS)
            UpdateMenu()
            screens.Close(window)
            SaveProfiles()
            -- The new player's options are those of a new player until changed: kept from now on, as
            -- the records are.
            game.g_GameOptions.Instance().Save()
            KeepRecordsFile()
        end
    elseif id == 'select' then
        local name = SelectedProfileName(window)
        if name then
            manager.SetCurrentProfile(name)
            UpdateMenu()
            screens.Close(window)
            SaveProfiles()
        else
            SetText(window, 'notice', Text(206))
        end
    elseif id == 'delete' then
        local name = SelectedProfileName(window)
        if not name then
            SetText(window, 'notice', Text(206))
            return
        end
        -- A player and the game in progress go for good: asked first.
        local played = manager.GetProfile(name)
        Confirm(window, Text(played and InProgress(played) and 201 or 210, name), function()
            manager.DeleteProfile(name)
            SaveProfiles()
            FillProfiles(window)
            UpdateProfiles(window)
            UpdateMenu()
        end)
    end
end

-- The index of the level the player is at: the one of the step that can be played, else the first; nil
-- after the end.
local function CurrentLevel(profile)
    if profile.GetLevelState() == P.LevelStateTypeFinished then return nil end
    local at = 1
    for index, level in ipairs(LEVELS) do
        if level.id == tostring(profile.GetStep()) and IsOpen(profile, index) then at = index end
    end
    return at
end

-- The line under the list names the level the player is at (none after the end).
local function ShowStep(window)
    local at = CurrentLevel(Profile())
    SetText(window, 'step', at and Text(118, Text(LEVELS[at].name)) or '')
end

-- The list opens on the level the player is at (the first after the end): Enter plays it at once.
local function OpenLevels()
    local window = screens.Open(menu, 'levels')
    local list = Widget(window, 'levels', 'ko.gui.CListWidget')
    local profile = Profile()
    local quest_levels = game.CGameQuest()
    for index, level in ipairs(LEVELS) do
        local found = quest_levels.GetLevelById(level.id)
        local line = Text(123, Text(level.name), found and CountObjects(found) or 0)
        list.AddLine(tostring(line) .. ' - ' .. tostring(Text(LevelState(profile, index))))
    end
    list.SelectLine((CurrentLevel(profile) or 1) - 1, false)
    ShowStep(window)
end

function LevelsScreen.OnChildAction(window, action, sender)
    -- A row chosen: a refusal of the choice before goes.
    if action == 'line_selected' then return ShowStep(window) end
    if action ~= 'pressed' then return end
    local id = tostring(sender.GetId())
    if id == 'back' then
        screens.Close(window)
    elseif id == 'play_level' then
        local index = Widget(window, 'levels', 'ko.gui.CListWidget').GetSelectedLine() + 1
        local profile = Profile()
        if index < 1 or not LEVELS[index] then
            SetText(window, 'step', Text(202))
            return
        end
        if not IsOpen(profile, index) then
            SetText(window, 'step', Text(203, Text(LEVELS[index].name), Text(LEVELS[index - 1].name)))
            return
        end
        local chosen = LEVELS[index]
        local continue = LevelState(profile, index) == 125
        local function Play()
            screens.Close(window)
            if not continue then profile.SetLevelState(P.LevelStateTypeNew) end
            StartLevel(chosen.id, continue)
        end
        -- One level is saved at a time: a level in progress would start over, so that is asked first.
        local step = tostring(profile.GetStep())
        if not continue and InProgress(profile) then
            local name = chosen.name
            for _, level in ipairs(LEVELS) do
                if level.id == step then name = level.name end
            end
            Confirm(window, Text(209, Text(name), Text(chosen.name)), Play, Text(111))
            return
        end
        Play()
    end
end

local function OpenOptions()
    local window = screens.Open(menu, 'options')
    local options = game.g_GameOptions.Instance()
    Widget(window, 'sound', 'ko.gui.CSliderWidget').SetValue(options.GetSoundVolume() / 100, false)
    Widget(window, 'music', 'ko.gui.CSliderWidget').SetValue(options.GetMusicVolume() / 100, false)
    Widget(window, 'full_screen', 'ko.gui.CCheckboxWidget').Check(options.GetFullScreenMode(), false)
end

-- The volumes are heard as the sliders move: the music at once, the sound by a chime at its new volume
-- (one at a time while the thumb is dragged). OK keeps them, Cancel goes back to the saved ones.
local slider_chime = 0

local function SliderMoved(window, id)
    local options = game.g_GameOptions.Instance()
    local value = Widget(window, id, 'ko.gui.CSliderWidget').GetValue() * 100
    if id == 'music' then options.SetMusicVolume(value) else options.SetSoundVolume(value) end
    options.ApplyMusicChanges()
    local audio = ko.core.g_Application.GetAudioManager()
    if id == 'sound' and audio and not audio.IsSound(slider_chime) then
        slider_chime = audio.Play('chime', -2, -2, -2, -2, -2)
    end
end

function OptionsScreen.OnChildAction(window, action, sender)
    local id = sender and tostring(sender.GetId()) or ''
    if action == 'value_changed' and (id == 'music' or id == 'sound') then return SliderMoved(window, id) end
    if action ~= 'pressed' then return end
    local options = game.g_GameOptions.Instance()
    if id == 'ok' then
        options.SetSoundVolume(Widget(window, 'sound', 'ko.gui.CSliderWidget').GetValue() * 100)
        options.SetMusicVolume(Widget(window, 'music', 'ko.gui.CSliderWidget').GetValue() * 100)
        options.SetFullScreenMode(Widget(window, 'full_screen', 'ko.gui.CCheckboxWidget').IsChecked())
        options.UpdateLocalSettings()
        options.Save()
        options.ApplyOptionsChanges()
        options.ApplyMusicChanges()
        screens.Close(window)
    elseif id == 'cancel' then
        options.RestoreOptions()
        options.ApplyMusicChanges()
        screens.Close(window)
    end
end

function RecordsScreen.OnChildAction(window, action, sender)
    if action == 'pressed' and tostring(sender.GetId()) == 'close' then screens.Close(window) end
end

function NoticeScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' or tostring(sender.GetId()) ~= 'ok' then return end
    screens.Close(window)
    notice_up = nil
    local parent = window.GetParentWindow()
    if parent then ShowNextNotice(parent) end
end

-- The word between two levels: the next one waits behind it.
LevelDoneScreen = {}

function LevelDoneScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' or tostring(sender.GetId()) ~= 'next' then return end
    screens.Close(window)
    if not next_level_id then return end
    local id = next_level_id
    next_level_id = nil
    Profile().SetLevelState(P.LevelStateTypeNew)
    StartLevel(id, false)
end

function EndScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' then return end
    local id = tostring(sender.GetId())
    screens.Close(window)
    if id == 'records' then ShowRecords(menu) end
end

-- The letter read, the menu comes back with the score over it.
function LetterScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' or tostring(sender.GetId()) ~= 'next' then return end
    screens.Close(window)
    level_window = nil
    ShowMenu()
    local ended = screens.Open(menu, 'the_end')
    SetText(ended, 'score', Text(157, score))
    -- Each line: the count times its points, then what they make.
    SetText(ended, 'breakdown',
            tostring(Text(176, objects_found, POINTS_PER_OBJECT)) .. ' = ' .. objects_found * POINTS_PER_OBJECT ..
                '\n' .. tostring(Text(177, hints_left, POINTS_PER_HINT)) .. ' = ' .. hints_left * POINTS_PER_HINT)
end

-- The dialogs' panels are opaque.
for _, screen in ipairs({ProfilesScreen, LevelsScreen, OptionsScreen, RecordsScreen, NoticeScreen, EndScreen,
                         ConfirmScreen, LevelDoneScreen}) do
    screen.DoDraw = screens.DrawBacking
end

-- The dialogs' and the menu's buttons by the keyboard (screens.Highlight): Escape does what a dialog's
-- Close, Cancel or only button does; the highlight starts on the button Enter pressed before there was one.
-- The menu's starts on Continue or Play, whichever is shown, so Enter alone plays on.
screens.Highlight('menu', {buttons = {{'continue', 'play'}, 'levels', 'options', 'records', 'profiles', 'quit'}})
screens.Highlight('levels', {buttons = {'play_level', 'back'}, escape = 'back', list = 'levels'})
screens.Highlight('options', {buttons = {'ok', 'cancel'}, escape = 'cancel'})
screens.Highlight('records', {buttons = {'close'}, escape = 'close'})
screens.Highlight('notice', {buttons = {'ok'}, escape = 'ok'})
screens.Highlight('level_done', {buttons = {'next'}, escape = 'next'})
screens.Highlight('the_end', {buttons = {'records', 'menu'}, escape = 'menu'})
screens.Highlight('letter', {buttons = {'next'}, escape = 'next'})
for screen, id in pairs({[MenuScreen] = 'menu', [LevelsScreen] = 'levels', [OptionsScreen] = 'options',
                         [RecordsScreen] = 'records', [NoticeScreen] = 'notice', [LevelDoneScreen] = 'level_done',
                         [EndScreen] = 'the_end', [LetterScreen] = 'letter'}) do
    screens.KeysPress(screen, id)
end

function MenuScreen.OnChildAction(window, action, sender)
    if action ~= 'pressed' then return end
    local id = tostring(sender.GetId())
    local profile = Profile()
    if id == 'profiles' or not profile then
        OpenProfiles()
    elseif id == 'continue' then
        StartLevel(tostring(profile.GetStep()), true)
    elseif id == 'play' then
        NewGame()
    elseif id == 'levels' then
        OpenLevels()
    elseif id == 'options' then
        OpenOptions()
    elseif id == 'records' then
        ShowRecords(menu)
    elseif id == 'quit' then
        ko.core.g_Application.Stop()
    end
end

-- ---- start and end ----------------------------------------------------------------------------------

-- The loading window is done: the replay starts, the menu opens with its music, and the profiles
-- over it at the first run (or when no profile is current).
function Run()
    local state, file = ReplayState()
    if state == 1 then
        ko.replay.g_Record.Instance().Start()
    elseif state == 2 then
        local player = ko.replay.g_Playback.Instance()
        if player.LoadEvents(file) then player.Start() end
    end
    game.g_TrackManager.Instance().InitTracks()
    ShowMenu()
    if not Profile() or Profiles().GetCorruptFlag() then OpenProfiles() end
end

quest = {}

-- The game closes: the level being played is saved, and a recording is kept in its file.
function quest.OnClose()
    CloseLevel()
    local state, file = ReplayState()
    if state == 1 then
        local recorder = ko.replay.g_Record.Instance()
        recorder.Stop()
        recorder.SaveEvents(file)
    end
end

-- The level's side of the game, run in the Lua state "qe_level" that qe.StartLevel binds: everything the
-- quest engine calls by name (the click path, the script threads, the game cursor, the level's start and
-- close), the finds, the objects box, hints, saves and the level's end. The level scripts
-- (scripts/levels/<level>.lua) add what is their own.

ko.lua.CLua.GetLua('qe_level').LoadScript('scripts/screens.lua')

local O = qe.CBaseSceneObject
local app = ko.core.g_Application
local Widget = screens.Widget

quest = {}
game_screen = {}

-- Script threads: every object script runs as a coroutine. A thread may wait with quest.Wait (ms); the
-- engine's "ManageThreads" resumes the waiting ones each frame.

local threads = {}
local click_owner = nil -- the object whose click script the next "CreateScript" starts

local function Now()
    return qe.g_LuaThreadManager.Instance().GetElapsedTime()
end

local function Resume(thread, ...)
    local ok, wait = coroutine.resume(thread.co, ...)
    if not ok then
        qe.g_LuaThreadManager.Instance().Error(thread.where .. tostring(wait))
    elseif coroutine.status(thread.co) ~= 'dead' then
        thread.wake = Now() + (tonumber(wait) or 0)
    end
end

function quest.Wait(ms)
    coroutine.yield(ms)
end

-- Starts the thread and runs it at once up to its first wait, so a script that never waits has done its
-- work before the engine asks for the modify flag.
function CreateScript(name, owner)
    local body = _G[name]
    if type(body) ~= 'function' then return end
    -- An object's script comes from the quest: its error is said with the file and the object.
    local where = owner and ('properties/quest.xml: object "' .. tostring(owner.GetFullId()) .. '": ') or ''
    local thread = {co = coroutine.create(body), click = click_owner ~= nil, where = where}
    click_owner = nil
    threads[#threads + 1] = thread
    Resume(thread, owner)
end

local told = {} -- calls for the main state, made from here where no widget of the level is busy

function ManageThreads()
    local calls = told
    told = {}
    local main = ko.lua.CLua.GetLua('main')
    for _, call in ipairs(calls) do
        if main then main.Run(std.string(call)) end -- a plain string would match both Run forms
    end
    local now = Now()
    for i = #threads, 1, -1 do
        local thread = threads[i]
        if coroutine.status(thread.co) == 'dead' then
            table.remove(threads, i)
        elseif now >= thread.wake then
            Resume(thread)
        end
    end
end

-- While the cursor is busy after a run of misses, the scene takes no click: the engine asks this before
-- each one.
function IsClikThread()
    if quest.IsBusy() or quest.done_at then return true end
    for _, thread in ipairs(threads) do
        if thread.click and coroutine.status(thread.co) ~= 'dead' then return true end
    end
    return false
end

-- The click path (the scene widget calls these around a click script).

local modify = false
local click_pos = nil
local script_object = nil

function quest.SetModifyFlag(flag) modify = flag end
function quest.GetModifyFlag() return modify end
-- Set only for a click on an object: the wrong click after it is a refusal of that object, not a miss.
local on_object = false

function quest.SetClickPos(pos)
    click_pos = pos
    on_object = true
end
function quest.GetClickPos() return click_pos end
function quest.SetScriptObject(object)
    script_object = object
    click_owner = object
end

function empty_script_function(self) end
function pre_click_event() end
function post_click_event() end

-- An item carried on the game cursor that the click did not use goes back: it never left the box.
function wrone_item_click()
    if not modify then qe.g_Cursor.Instance().ClearCursor(false) end
end

-- A sound of sounds.xml, at its own volume; nothing without audio.
function quest.PlaySound(id)
    local audio = app.GetAudioManager()
    if audio then audio.Play(id, -2, -2, -2, -2, -2) end
end

function quest.right_click(pos)
    quest.PlaySound('chime')
end

-- A click on nothing is answered: a soft tap and a brief mark where it fell. Misses in quick succession
-- make the cursor busy for a moment, against clicking everywhere; the first such pause of the game says
-- why, once.
local MISSES, MISS_SPAN_MS, BUSY_MS = 5, 2000, 3000
local BUSY_WORD_Y = 14
local misses = {}

function quest.IsBusy()
    return quest.busy_until ~= nil and Now() < quest.busy_until
end

-- The main state keeps whether the pause was told: it outlives the level's state. The word goes at the top
-- of the scene, under the roof, where no object to find lies and the found ones in the box stay in view.
function quest.TellBusy()
    quest.SayCentred(screens.Text(175), BUSY_WORD_Y)
end

local function Miss(pos)
    local now = Now()
    quest.PlaySound('miss')
    quest.miss_mark = {x = pos.X, y = pos.Y, at = now}
    for i = #misses, 1, -1 do
        if now - misses[i] >= MISS_SPAN_MS then table.remove(misses, i) end
    end
    misses[#misses + 1] = now
    if #misses < MISSES then return end
    misses = {}
    quest.busy_until = now + BUSY_MS
    local main = ko.lua.CLua.GetLua('main')
    if main then
        main.Run(std.string('if not miss_pause_told then miss_pause_told = true ' ..
                            'ko.lua.CLua.GetLua("qe_level").Run(std.string("quest.TellBusy()")) end'))
    end
end

function wrong_click(pos)
    qe.g_Cursor.Instance().ClearCursor(false)
    if not on_object then Miss(pos) end
end

function clear_cursor()
    on_object = false
    if modify then qe.g_Cursor.Instance().ClearCursor(false) end
end

function quest._OnCloseScene(widget, flag) end
function quest.OnCloseScene(widget, flag) end
function quest.OnLevelChanged() end

-- The level.

local function Profile()
    return game.g_ProfileManager.Instance().GetCurrentProfile()
end

local function IsFind(object)
    return string.find(tostring(object.GetLuaScript(O.ScriptMouseClick)), 'quest.Find', 1, true) ~= nil
end

-- Whether a click on what the game cursor names (its full id, "scene/object") does something of its own:
-- a click script that is no find, until the level says that it has done its work (the chest open).
function quest.Reacts(full_id)
    local scene_id, id = string.match(tostring(full_id), '^(.-)/(.+)$')
    local scene = scene_id and quest.level and quest.level.GetSceneById(scene_id)
    local object = scene and scene.FindObjectById(id, true, true)
    if not object or IsFind(object) or tostring(object.GetLuaScript(O.ScriptMouseClick)) == '' then
        return false
    end
    local level = _G[quest.id or '']
    return not (type(level) == 'table' and type(level.Spent) == 'function' and level.Spent(object))
end

-- The hidden objects still to find: every object whose click script is a find, in scene order.
local function Remaining()
    local list = {}
    local objects = quest.scene.GetObjects()
    while not objects.IsEnd() do
        local object = objects.Get().get()
        if IsFind(object) and not object.ReadObjectFlag(O.ObjectFlagRemoved) then list[#list + 1] = object end
        objects.Next()
    end
    return list
end

-- The level's list of objects to find, as the level starts (before a save is taken up): those in plain
-- sight first, then those that something in the scene still hides, each in scene order. A found one stays
-- in the list (and in the count), also when it was used up since.
local function ObjectsToFind()
    local shown, hidden = {}, {}
    local objects = quest.scene.GetObjects()
    while not objects.IsEnd() do
        local object = objects.Get().get()
        if IsFind(object) then
            local into = object.ReadObjectFlag(O.ObjectFlagHidden) and hidden or shown
            into[#into + 1] = object
        end
        objects.Next()
    end
    for _, object in ipairs(hidden) do shown[#shown + 1] = object end
    return shown
end

-- The names of the objects to find, with whether each is found and whether something in the scene still
-- hides it (locked away until an action opens the way): {name = , found = , locked = }.
function quest.ObjectList()
    local list = {}
    for _, object in ipairs(quest.objects or {}) do
        local hint = object.GetHint()
        local found = object.ReadObjectFlag(O.ObjectFlagRemoved)
        list[#list + 1] = {name = screens.Localized(hint) or hint, found = found,
                           locked = not found and object.ReadObjectFlag(O.ObjectFlagHidden)}
    end
    return list
end

local function Each(scene, visit)
    local objects = scene.GetObjects()
    while not objects.IsEnd() do
        visit(objects.Get().get())
        objects.Next()
    end
    local areas = scene.GetAreas()
    while not areas.IsEnd() do
        visit(areas.Get().get())
        areas.Next()
    end
end

local HINT_READY = ko.graphics.Color(255, 255, 255, 255)
local HINT_SPENT = ko.graphics.Color(140, 130, 120, 150)

local function UpdateCounters()
    local profile = Profile()
    local hints = Widget(quest.window, 'hints_left', 'ko.gui.CLabelWidget')
    if hints and profile then hints.SetText(screens.Text(152, profile.GetHintsCount())) end
    -- Hint looks spent without hints left; a press still says why nothing happens.
    local button = Widget(quest.window, 'hint', 'ko.gui.CButtonWidget')
    if button and profile then
        button.SetColor(profile.GetHintsCount() > 0 and HINT_READY or HINT_SPENT)
    end
    local found = Widget(quest.window, 'found', 'ko.gui.CLabelWidget')
    if found then found.SetText(screens.Text(153, quest.total - #Remaining(), quest.total)) end
end

-- Every object is found: a moment of its own (the last find lands in the box, the level's cue plays and
-- sparkles rise over the scene, which takes no more clicks), then the scene fades out (the game window's
-- top widget draws it) while the level's script says what comes next.
quest.DONE_MOMENT_MS = 1500

local function AllFound()
    quest.done_at, quest.done_told = Now(), false
    quest.PlaySound('level_done')
    -- A timer of its own, as the hint's sparkle takes.
    quest.done_sparkle = ko.graphics.CParticleSystem(app.GetTimeManager().AttachTimer(quest.timer))
    quest.done_sparkle.LoadById('level_done_sparkle')
    quest.done_sparkle.SetLocation(512, 320)
end

-- After the moment the level's script is told, once.
local function UpdateDone()
    if not quest.done_at then return end
    if quest.done_sparkle then quest.done_sparkle.Update() end
    if quest.done_told or Now() < quest.done_at + quest.DONE_MOMENT_MS then return end
    quest.done_told = true
    if quest.on_all_found then quest.on_all_found() end
end

-- The main state tells the player, once, when a save fails.
local function SaveProfiles()
    if not game.g_ProfileManager.Instance().Save() then quest.Tell('OnSaveFailed()') end
end

-- Writes the level's changes (the partial form) into the profile's save, then the profiles with its
-- checksum, which commit it: until then the engine keeps the save before. Only a level that started whole
-- (its save taken up, when it was continued) is saved: one that failed on its way holds less than the
-- state it came from, and would write over it and then over its kept copy.
function quest.Save()
    local profile = Profile()
    if not profile or not quest.level or not quest.whole then return end
    local writer = ko.misc.CXmlWriter(true)
    local root = ko.misc.CXmlElement(writer, 'save')
    quest.level.Save(root, true)
    root.Flush()
    local written = writer.SaveToFile(profile.GetSaveFileName())
    profile.UpdateSaveFileCRC()
    if not written then quest.Tell('OnSaveFailed()') end
    SaveProfiles()
end

-- Copies the saved flags, user data and positions onto the level; false when the save holds no such level,
-- nil when it is there but cannot be read now (the check before read it whole: the disk or the descriptors
-- failed, which is no damage of the save).
local function Restore(path)
    local settings = ko.core.CSettings()
    if not settings.LoadXmlDirect(path) then
        if ko.misc.CheckExistPath(path) then return nil end
        return false
    end
    local node = settings.GetChildRef('level', true)
    if not node then return false end
    local saved = qe.CLevel()
    saved.Load(node, true)
    if tostring(saved.GetId()) ~= tostring(quest.level.GetId()) then return false end
    -- An object saved twice is damage: the last one is taken, and the file is named once.
    local seen, twice, first = {}, 0, nil
    local scenes = saved.GetScenes()
    while not scenes.IsEnd() do
        local from = scenes.Get().get()
        local to = quest.level.GetSceneById(from.GetId())
        if to then
            Each(from, function(object)
                local key = tostring(from.GetId()) .. '/' .. tostring(object.GetId())
                if seen[key] then
                    twice = twice + 1
                    first = first or key
                end
                seen[key] = true
                local live = to.FindObjectById(object.GetId(), true, true)
                if live then
                    live.SetObjectFlags(object.GetObjectFlags())
                    live.SetUserData(object.GetUserData())
                    if object.GetType() == O.GroupType then
                        local children = __cast(object, 'qe.CSceneGroup').GetChilds()
                        while not children.IsEnd() do
                            local child = children.Get().get()
                            local state = __cast(live, 'qe.CSceneGroup').GetStateById(child.GetId())
                            if state then state.SetObjectFlags(child.GetObjectFlags()) end
                            children.Next()
                        end
                    end
                end
            end)
        end
        scenes.Next()
    end
    if twice > 0 then
        ko.diag.LogA('game', ko.diag.LogWarning, 'the save file ' .. tostring(T_(path)) .. ' holds ' .. twice ..
            ' objects more than once (the first: ' .. first .. '): the last of each is taken')
    end
    return true
end

-- An object partly covered in its scene has the covered part cut out of its picture, so it takes a click
-- only where it shows; found, it shows whole, from its picture's "_whole" twin when there is one.
local function ShowWhole(object)
    local image = __cast(object, 'qe.CImageObject')
    local id = image and tostring(image.GetSourceId()) or ''
    if id == '' or string.match(id, '_whole$') then return end
    local textures = app.GetTextureManager()
    if textures and textures.GetItem(id .. '_whole') then image.SetTextureId(id .. '_whole') end
end

-- Found objects go into the box in the order they were found ("ud" holds the order); the used key does not.
-- The next find is numbered after the last of them: an item used up leaves a gap in the numbers.
local function FillBox()
    local found = {}
    Each(quest.scene, function(object)
        local order = tonumber(string.match(tostring(object.GetUserData()), '^found (%d+)$'))
        if order then found[#found + 1] = {order = order, object = object} end
    end)
    table.sort(found, function(a, b) return a.order < b.order end)
    quest.found = 0
    for _, entry in ipairs(found) do
        ShowWhole(entry.object)
        quest.box.InsertObject(qe.CBaseSceneObjectPtrT(entry.object), nil)
        quest.found = entry.order
    end
end

-- ---- the objects box: the cells, the flights into them, the item carried ----------------------------

local BOX_CELLS = 7 -- the box's visible_cells_count (properties/gui.xml)
local FLIGHT_MS = 400

local function SameObject(a, b)
    return a ~= nil and b ~= nil and tostring(a.GetFullId()) == tostring(b.GetFullId())
end

-- Where the box draws the object (the middle of its cell, on the screen); nil when it is not in the box.
function quest.BoxCell(object)
    local widget = quest.window and Widget(quest.window, 'box', 'qe.CObjectsBoxWidget')
    if not widget or not quest.box then return nil end
    local items, index = quest.box.GetObjects(), 0
    while not items.IsEnd() do
        if SameObject(items.Get().Item.get(), object) then
            if index >= BOX_CELLS then return nil end
            local at, size = widget.GetOffset(), widget.GetSize()
            local width = size.X / BOX_CELLS
            return at.X + 1 + index * width + width / 2, at.Y + size.Y / 2
        end
        index = index + 1
        items.Next()
    end
    return nil
end

-- A found object flies from its place in the scene to its cell: until it lands, and while it rides on the
-- game cursor, the box leaves its cell empty, so it is never drawn twice.
local flights = {}

local function Flying(object)
    for _, flight in ipairs(flights) do
        if SameObject(flight.object, object) then return true end
    end
    return false
end

function quest.UpdateBox()
    local now = Now()
    for i = #flights, 1, -1 do
        if now - flights[i].start >= FLIGHT_MS then table.remove(flights, i) end
    end
    if not quest.box then return end
    local carried = qe.g_Cursor.Instance().GetCursorObject()
    local items = quest.box.GetObjects()
    while not items.IsEnd() do
        local item = items.Get()
        local state = item.InventState.get()
        if state then
            local color = state.GetColor()
            local alpha = (Flying(item.Item.get()) or SameObject(carried, item.Item.get())) and 0 or 255
            if color.Alpha ~= alpha then
                color.Alpha = alpha
                state.SetColor(color)
            end
        end
        items.Next()
    end
end

-- Drawn by the game window's top widget: each object on its way, as the box will draw it.
function quest.DrawFlights(renderer)
    local now = Now()
    for _, flight in ipairs(flights) do
        local x, y = quest.BoxCell(flight.object)
        if x then
            local k = math.max(0, math.min(1, (now - flight.start) / FLIGHT_MS))
            k = 1 - (1 - k) * (1 - k) -- slowing as it lands
            x, y = flight.x + (x - flight.x) * k, flight.y + (y - flight.y) * k
            renderer.PushState()
            renderer.ApplyMatrix(ko.misc.MatrixRotation(flight.object.GetAngle(), x, y))
            renderer.ApplyMatrix(ko.misc.MatrixTranslation(x, y))
            flight.object.Draw(renderer)
            renderer.PopState()
        end
    end
end

-- A hidden object was clicked: it leaves the scene for the box and the level is saved.
function quest.Find(self)
    quest.SetModifyFlag(true)
    quest.found = quest.found + 1
    self.RaiseObjectFlag(O.ObjectFlagRemoved)
    self.SetUserData('found ' .. quest.found)
    ShowWhole(self)
    quest.PlaySound('find')
    quest.box.InsertObject(qe.CBaseSceneObjectPtrT(self), nil)
    local pos = self.GetPos()
    flights[#flights + 1] = {object = self, x = pos.X, y = pos.Y, start = Now()}
    quest.UpdateBox()
    if SameObject(quest.hinted, self) then quest.sparkle = nil end
    quest.level.UpdateFocusedObject(nil)
    UpdateCounters()
    quest.Save()
    if #Remaining() == 0 then AllFound() end
end

-- A click on a box item carrying a box script ("s4"): the item rides on the game cursor.
function quest.TakeToCursor(self)
    quest.SetModifyFlag(true)
    qe.g_Cursor.Instance().SetCursorObject(self)
    quest.UpdateBox()
end

-- Whether the game cursor carries the object with that id; used by the scripts of areas.
function quest.IsCarrying(id)
    local carried = qe.g_Cursor.Instance().GetCursorObject()
    return carried ~= nil and tostring(carried.GetId()) == id
end

-- Takes an item out of the box for good once it is used.
function quest.UseItem(id)
    local object = quest.scene.FindObjectById(id, true, true)
    if object then
        object.SetUserData('used')
        quest.box.RemoveObject(ko.StringA88(tostring(object.GetFullId())))
    end
    qe.g_Cursor.Instance().ClearCursor(false)
end

local function Sparkle(target, x, y)
    quest.hinted = target
    if not x then
        local pos = target.GetPos()
        x, y = pos.X, pos.Y
    end
    quest.hinted_at = {x = x, y = y}
    -- A particle system owns the timer it is given and removes it when collected, so each sparkle takes
    -- a timer of its own in the level's group (a shared one would go with the first sparkle collected).
    quest.sparkle = ko.graphics.CParticleSystem(app.GetTimeManager().AttachTimer(quest.timer))
    quest.sparkle.LoadById('hint_sparkle')
    quest.sparkle.SetLocation(x, y)
    quest.PlaySound('hint')
end

-- When every object left is still hidden behind a lock, the level's own "HintWay" names what opens the
-- way: the object to point at, where it is (nil: its place in the scene) and what to say, if anything.
local function Way()
    local level = _G[quest.id or '']
    if type(level) ~= 'table' or type(level.HintWay) ~= 'function' then return nil end
    return level.HintWay()
end

-- A sparkle on the way goes out once that step is taken (the key taken from the box, the chest opened).
local function UpdateWayHint()
    if not quest.sparkle or not quest.hinted_way then return end
    local target, x, y = Way()
    if not SameObject(target, quest.hinted) or (x and (x ~= quest.hinted_at.x or y ~= quest.hinted_at.y)) then
        -- Its word too: it told how to take the step just taken.
        if quest.said and quest.hinted_say and quest.said.text == quest.hinted_say.text then quest.said = nil end
        quest.sparkle, quest.hinted, quest.hinted_way, quest.hinted_say = nil, nil, nil, nil
    end
end

-- Hint: spends one of the profile's hints and sets a sparkle on the first object still to find that
-- can be seen; when none can, on what opens the way to them. While a sparkle shows (until its object is
-- found, or its step taken) Hint shows it again and spends nothing: a double click, or a press to see
-- where it was, costs no second hint.
function quest.Hint()
    UpdateWayHint()
    if quest.sparkle and quest.hinted then
        Sparkle(quest.hinted, quest.hinted_at.x, quest.hinted_at.y)
        if quest.hinted_say then quest.Say(quest.hinted_say.text, quest.hinted_say.x, quest.hinted_say.y) end
        return true
    end
    local profile = Profile()
    local target, x, y, say = nil, nil, nil, nil
    for _, object in ipairs(Remaining()) do
        if not target and not object.ReadObjectFlag(O.ObjectFlagHidden) then target = object end
    end
    local way = false
    if not target and #Remaining() > 0 then
        target, x, y, say = Way()
        way = target ~= nil
    end
    if not profile or not target then return false end
    if profile.GetHintsCount() <= 0 then
        quest.SayAt(screens.Text(156), 'hint')
        return false
    end
    profile.SetHintsCount(profile.GetHintsCount() - 1)
    profile.SetHintsUseCount(profile.GetHintsUseCount() + 1)
    Sparkle(target, x, y)
    quest.hinted_way, quest.hinted_say = way, nil
    if say then
        quest.hinted_say = {text = say, x = quest.hinted_at.x - 60, y = quest.hinted_at.y - 100}
        quest.Say(say, quest.hinted_say.x, quest.hinted_say.y)
    end
    UpdateCounters()
    SaveProfiles()
    return true
end

-- A short message where the player looks (a refusal, say), drawn by the game window's top widget for
-- two seconds: at a point of the scene, or beside a widget of the game window given by its id.
local SAY_MS = 2000

function quest.Say(text, x, y)
    quest.said = {text = text, x = x, y = y, till = Now() + SAY_MS}
end

-- Across the middle of the scene, its top at y.
function quest.SayCentred(text, y)
    local font = app.GetFontManager().GetItem('default')
    quest.Say(text, 512 - (font and font.GetStringWidth(text) or 0) / 2, y)
end

-- Beside a widget of the shelf below the scene, centred under it (over the hints left beside the Hint
-- button, which the word stands for a moment, and clear of the objects box's cells).
function quest.SayAt(text, id)
    local held = quest.window.GetWidget(id, true)
    if not held then return quest.Say(text, 400, 560) end
    local widget = held.get()
    local at, size = widget.GetOffset(), widget.GetSize()
    local font = app.GetFontManager().GetItem('default')
    local height = font and font.PixHeight or 0
    local width = font and font.GetStringWidth(text) or 0
    local y = at.Y + size.Y + 4 + (30 - height) / 2
    quest.Say(text, at.X + (size.X - width) / 2, y)
    quest.said.bottom = 762
end

-- The level's ambient sounds, audible in one scene at a factor of their volume. A new list does not stop
-- the sounds of the list before: the level stops its own as it closes.
local ambient = {}

function quest.AddAmbientSound(name, start_delay, min_pause, max_pause, loop, scene, factor)
    local sounds = game.g_BackgroundSounds.Instance()
    sounds.AddSceneInfoToSound(sounds.InsertSound(name, start_delay, min_pause, max_pause, loop), scene, factor)
    ambient[#ambient + 1] = name
end

-- They fade out as the music cross-fades (its fade_time in constants.xml), rather than stop dead.
local AMBIENT_FADE_MS = 1000

local function StopAmbientSounds()
    local sounds = game.g_BackgroundSounds.Instance()
    local audio = app.GetAudioManager()
    if audio then
        for _, name in ipairs(ambient) do audio.Stop(name, AMBIENT_FADE_MS) end
        -- The list is dropped, not stopped: its Stop would cut the fades short.
        sounds.Init()
    else
        for _, name in ipairs(ambient) do sounds.Stop(name) end
    end
    ambient = {}
end

-- Tells the main state at the next frame; what it does then (the menu, the next level, the end) may
-- replace the game window, which must not happen inside the window's own handlers.
function quest.Tell(call)
    told[#told + 1] = call
end

-- The game window's events. Escape opens the menu, as Menu does, unless a dialog over the level takes it.
function game_screen.OnKeyDown(window, key, modifiers, data, broadcast)
    if key == ko.gui.KO_ESC and not screens.HasDialog(window) then
        quest.Tell('OnLevelMenu()')
        return true
    end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

function game_screen.OnChildAction(window, action, sender)
    local id = sender and tostring(sender.GetId()) or ''
    if action == 'pressed' and id == 'hint' then
        quest.Hint()
    elseif action == 'pressed' and id == 'menu' then
        quest.Tell('OnLevelMenu()')
    elseif action == 'object_selected' and id == 'box' then
        local item = __cast(sender, 'qe.CObjectsBoxWidget').GetSelectedObject()
        if item then quest.scene_widget.RunIventoryClickScript(item) end
    end
end

-- Every frame, drawn or not: the ambient sounds and the hint's sparkle move on with the clock.
function game_screen.DoUpdate(window)
    game.g_BackgroundSounds.Instance().Update()
    UpdateWayHint()
    quest.UpdateBox()
    if quest.sparkle then quest.sparkle.Update() end
    UpdateDone()
    if quest.said and Now() >= quest.said.till then quest.said = nil end
end

-- Starts the level in the game window. continue: take up the profile's save. Returns 1 for a new
-- start, 2 for a continued level, 3 when the save was bad and the level starts again.
function quest.StartLevel(window, level, id, settings, text1, text2, continue)
    -- Not whole until this start ends: a start that fails on its way is never saved.
    quest.whole = false
    quest.window, quest.level, quest.id = window, level, tostring(id)
    local lua = ko.lua.CLua.GetLua('qe_level')
    local threadManager = qe.g_LuaThreadManager.Instance()
    threadManager.SetLua(lua)
    local main = app.GetTimeManager().GetTimer('main')
    quest.timer = main and (main.GetChildGroupTimer('level') or main.AttachGroupTimer('level'))
    threadManager.SetTimer(quest.timer)

    -- The areas' outlines are for the level's maker, not the player.
    level.SetShowChildSceneAreas(false)
    quest.scene = level.GetScenes().Get().get()
    quest.scene_widget = Widget(window, 'scene', 'qe.CSceneWidget')
    quest.box = qe.CObjectsBox()
    Widget(window, 'box', 'qe.CObjectsBoxWidget').SetObjectsBox(quest.box)
    local cursor = qe.g_Cursor.Instance()
    cursor.ClearCursor(true)
    cursor.SetHintFont('default')
    cursor.SetWorkAreaSize(ko.misc.FloatVector(1024, 640))
    cursor.SetObjectWidth(72)

    quest.objects = ObjectsToFind()
    local result = 1
    local profile = Profile()
    -- A save that cannot be read now is kept for the next Continue: this start is not saved over it.
    local keep = false
    if continue and profile then
        local restored = profile.CheckSaveFileCRC() and Restore(profile.GetSaveFileName())
        if restored then
            result = 2
        else
            result = 3
            keep = restored == nil
            if keep then
                ko.diag.LogA('game', ko.diag.LogWarning, 'the save file ' ..
                    tostring(T_(profile.GetSaveFileName())) ..
                    ' cannot be read now: the level starts again and is not saved over it')
            end
        end
    end
    quest.found, quest.hinted, quest.sparkle, quest.said, quest.done_at = 0, nil, nil, nil, nil
    quest.done_told, quest.done_sparkle = nil, nil
    quest.hinted_at, quest.hinted_way, quest.hinted_say = nil, nil, nil
    quest.miss_mark, quest.busy_until, misses = nil, nil, {}
    flights = {}
    FillBox()
    quest.total = #quest.objects
    quest.scene_widget.SetScene(quest.scene)
    lua.LoadScript('scripts/levels/' .. quest.id .. '.lua')
    game.g_BackgroundSounds.Instance().Init()
    level.RunLevelScript()
    game.g_TrackManager.Instance().SetActiveGroup('game')
    game.g_BackgroundSounds.Instance().UpdateSoundsVolume(tostring(quest.scene.GetId()))
    UpdateCounters()
    quest.whole = not keep
    if result ~= 2 then quest.Save() end
    -- A level saved with everything found (the game closed on the word that it was done) goes on to
    -- what follows it.
    if result == 2 and #Remaining() == 0 then AllFound() end
    return result
end

-- The program or the menu closes the level: its state goes into the save and its ambient sounds stop.
function quest.OnClose()
    if quest.level then quest.Save() end
    StopAmbientSounds()
    return true
end

function game.OnActivate() end

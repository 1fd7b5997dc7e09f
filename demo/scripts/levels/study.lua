-- The study: four objects, and a desk whose drawer opens to a code of three dials (the mini-game
-- below); the letter lies in the drawer. The code is written on the note above the desk.

study = {}

local O = qe.CBaseSceneObject

function study.OnStart()
    quest.AddAmbientSound('wind', 0, -1, -1, true, 'study_room', 0.3)
    quest.on_all_found = function() quest.Tell("OnLevelDone('study')") end
end

local function Drawer()
    return __cast(quest.scene.FindObjectById('drawer', false, true), 'qe.CSceneGroup')
end

function study.OpenDrawer(self)
    if Drawer().IsCurrent('open') then return end
    quest.SetModifyFlag(true)
    screens.Open(quest.window, 'drawer_lock')
end

function study.DrawerOpened()
    quest.PlaySound('unlock')
    Drawer().SetCurrent('open', false, 400, quest.timer)
    quest.scene.FindObjectById('letter', false, true).ClearObjectFlag(O.ObjectFlagHidden)
    quest.Save()
end

-- The drawer takes a click (the hand over it) until it is open.
function study.Spent(object)
    return tostring(object.GetId()) == 'drawer' and Drawer().IsCurrent('open')
end

-- Hint, once the letter in the shut drawer is all that is left: the drawer's knob.
local KNOB_X, KNOB_Y = 780, 446

function study.HintWay()
    if Drawer().IsCurrent('open') then return nil end
    return Drawer(), KNOB_X, KNOB_Y
end

-- The lock's window: "open" ends the game when the dials show the code (else it says that is not the
-- code), "leave" gives up.
drawer_lock_screen = {}

function drawer_lock_screen.OnChildAction(window, action, sender)
    local id = sender and tostring(sender.GetId()) or ''
    local dials = screens.Widget(window, 'dials', 'kominigames.CMiniGameWidget')
    if action == 'pressed' and id == 'open' then
        if drawer_game.Solved() then
            dials.SetGameResult(1)
            dials.OnEndGame()
        else
            local notice = screens.Widget(window, 'notice', 'ko.gui.CLabelWidget')
            if notice then notice.SetText(screens.Text(183)) end
        end
    elseif action == 'pressed' and id == 'leave' then
        dials.OnEndGame()
    elseif action == 'end_game' then
        if dials.GetGameResult() == 1 then study.DrawerOpened() end
        screens.Close(window)
    end
end

-- The panel is opaque; Escape leaves, as Leave does. The keys walk the dials' arrows, row by row, and the
-- two buttons; the highlight starts on Open.
drawer_lock_screen.DoDraw = screens.DrawBacking
screens.Highlight('drawer_lock', {buttons = {'up1', 'up2', 'up3', 'down1', 'down2', 'down3', 'open', 'leave'},
                                  first = 'open', escape = 'leave'})
screens.KeysPress(drawer_lock_screen, 'drawer_lock')

-- The mini-game: three dials, each turned by the arrow above (up) or below (down) it, 0 to 9 round.
drawer_game = {code = {4, 7, 2}, digits = {0, 0, 0}}

local function Show(widget)
    for i = 1, 3 do
        local digit = screens.Widget(widget, 'digit' .. i, 'ko.gui.CLabelWidget')
        if digit then digit.SetText(tostring(drawer_game.digits[i])) end
    end
end

function drawer_game.OnLoad(widget)
    widget.SetOnChildActionScriptName('OnChildAction')
    drawer_game.digits = {0, 0, 0}
    Show(widget)
end

function drawer_game.OnChildAction(widget, action, sender)
    if action ~= 'pressed' or not sender then return end
    local turn, dial = string.match(tostring(sender.GetId()), '^(%a+)(%d)$')
    local step = ({up = 1, down = 9})[turn]
    if not step then return end
    dial = tonumber(dial)
    drawer_game.digits[dial] = (drawer_game.digits[dial] + step) % 10
    Show(widget)
    -- A new try: the word on the last one goes.
    local lock = widget.GetParentWidget()
    local notice = lock and screens.Widget(lock, 'notice', 'ko.gui.CLabelWidget')
    if notice then notice.SetText('') end
end

function drawer_game.Solved()
    for i = 1, 3 do
        if drawer_game.digits[i] ~= drawer_game.code[i] then return false end
    end
    return true
end

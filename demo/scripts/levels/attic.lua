-- The attic: five objects in plain sight and a key; the key, taken from the box onto the game cursor,
-- opens the chest, which holds the ring.

attic = {}

local O = qe.CBaseSceneObject

function attic.OnStart()
    -- The wind blows through the attic; a floorboard creaks now and then.
    quest.AddAmbientSound('wind', 0, -1, -1, true, 'attic_room', 0.8)
    quest.AddAmbientSound('creak', 1500, 2500, 6000, false, 'attic_room', 1)
    quest.on_all_found = function() quest.Tell("OnLevelDone('attic')") end
end

-- The chest's area: only the key opens it; without it the player is told that the chest is locked, and,
-- once the key is in the box, how to use it.
function attic.UseOnChest(self)
    local chest = __cast(quest.scene.FindObjectById('chest', false, true), 'qe.CSceneGroup')
    if chest.IsCurrent('open') then return end
    if not quest.IsCarrying('key') then
        local key = quest.scene.FindObjectById('key', true, true)
        local in_box = key and key.ReadObjectFlag(O.ObjectFlagRemoved)
        local at = quest.GetClickPos()
        if at then quest.Say(screens.Text(in_box and 174 or 155), at.X - 60, at.Y - 50) end
        return
    end
    quest.SetModifyFlag(true)
    quest.said = nil -- "locked" no longer holds
    quest.UseItem('key')
    quest.PlaySound('unlock')
    chest.SetCurrent('open', false, 400, quest.timer)
    quest.scene.FindObjectById('ring', false, true).ClearObjectFlag(O.ObjectFlagHidden)
    quest.Save()
end

-- The chest's area takes a click (the hand over it) until the chest is open.
function attic.Spent(object)
    return tostring(object.GetId()) == 'chest_area' and
               __cast(quest.scene.FindObjectById('chest', false, true), 'qe.CSceneGroup').IsCurrent('open')
end

-- Hint, once the ring in the locked chest is all that is left: the key in the box, with a word on how to
-- use it; while the key rides on the cursor, the chest's keyhole.
local KEYHOLE_X, KEYHOLE_Y = 560, 533

function attic.HintWay()
    local chest = __cast(quest.scene.FindObjectById('chest', false, true), 'qe.CSceneGroup')
    if chest.IsCurrent('open') then return nil end
    if quest.IsCarrying('key') then return chest, KEYHOLE_X, KEYHOLE_Y end
    local key = quest.scene.FindObjectById('key', true, true)
    local x, y = nil, nil
    if key then x, y = quest.BoxCell(key) end
    if x then return key, x, y, screens.Text(174) end
    return nil
end

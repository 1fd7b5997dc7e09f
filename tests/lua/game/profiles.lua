-- Profiles made, selected, saved and deleted from a script; a deleted profile's view and statistics
-- stay usable, detached from the store.
local pm = game.g_ProfileManager.Instance()
check_eq(pm.EnumProfiles(), 0)
check_eq(pm.GetCurrentProfile(), nil)

local ann = pm.CreateProfile('Ann', true)
local bob = pm.CreateProfile('Bob', false)
check_eq(pm.EnumProfiles(), 2)
check_eq(tostring(pm.GetCurrentProfile().GetName()), 'Ann')
check_eq(tostring(pm.GetProfile(1).GetName()), 'Bob')
check_eq(tostring(pm.GetProfile('Bob').GetGUID()), tostring(bob.GetGUID()))
check_eq(pm.GetProfile(7), nil)
check_eq(pm.GetProfile('nobody'), nil)
check(string.find(tostring(ann.GetSaveFileName()), tostring(ann.GetGUID()) .. '.sav', 1, true) ~= nil)

ann.SetVariableValue('coins', 12)
ann.SetLevelStepAvailable('level1')
-- A new game's start clears the level steps, not the comics steps.
ann.SetLevelStepAvailable('level2')
ann.SetComicsStepAvailable('intro')
ann.ClearLevelSteps()
check_eq(ann.IsLevelStepAvailable('level1'), false)
check_eq(ann.IsLevelStepAvailable('level2'), false)
check(ann.IsComicsStepAvailable('intro'))
ann.SetSaveGameType(game.CProfile.SaveGameTypeBonus)
ann.SetStep('bonus')
check(string.find(tostring(ann.GetSaveFileName()), '_bonus.sav', 1, true) ~= nil)
local stats = ann.GetAchievementsStats()
stats.RightClicksInSuccess = 5
stats.AddEasyLevel('l1')
stats.AddEasyLevel('l1')
check_eq(stats.EnumEasyLevels(), 1)
pm.SetCurrentProfile('Bob')
check_eq(tostring(pm.GetCurrentProfile().GetName()), 'Bob')
pm.SetCurrentProfile(0)
pm.Save()
check(ann.CheckSaveFileCRC())

-- Deleted while the script holds it: the view and its statistics live on, detached.
pm.DeleteProfile('Ann')
check_eq(pm.EnumProfiles(), 1)
check_eq(pm.GetCurrentProfile(), nil)
check_eq(tostring(ann.GetName()), 'Ann')
check_eq(ann.GetVariableValue('coins'), 12)
ann.SetVariableValue('coins', 13)
stats.HogTime = 99
check_eq(stats.HogTime, 99)
local kept = ann.GetAchievementsStats()
ann = nil
collectgarbage()
check_eq(kept.RightClicksInSuccess, 5)
check_eq(kept.EnumEasyLevels(), 1)
pm.Clear()
check_eq(tostring(bob.GetName()), 'Bob')
bob = nil
collectgarbage()
check_eq(stats.HogTime, 99)

-- A profile of the script's own: detached, with the defaults.
local own = game.CProfile()
check_eq(tostring(own.GetName()), '')
check_eq(tostring(own.GetGUID()), '')
check_eq(own.GetStepType(), -1)
check_eq(own.GetSaveGameType(), game.CProfile.SaveGameTypeBase)
check_eq(game.CProfile.LevelStateTypeFinished, 2)

-- A profile's name is a copy that outlives the profile; its finalizer is out of the reach of
-- getmetatable and of the debug library.
do
    local profile = game.CProfile()
    local name = profile.GetName()
    local face = getmetatable(profile)
    check_eq(debug.getmetatable(profile).__gc, nil)
    profile = nil
    collectgarbage()
    collectgarbage()
    check_eq(tostring(name), '')
    check_eq(face.__gc, nil)
end

-- Every class of the table: made where it may be, its members called; the fixture level's lists
-- walked; pointer classes; the singletons; the constants.
local S = ko.StringA88
local V = ko.misc.FloatVector

-- Constants.
local constants = {
    { qe.CScene.FlagMainScene, 1 }, { qe.CScene.FlagSceneInNewWindow, 2 },
    { qe.CLevel.ScriptLevel, 0 }, { qe.CLevel.ScriptStart, 1 }, { qe.CLevel.ScriptCount, 2 },
    { qe.CBaseSceneObject.FlagSelected, 1 }, { qe.CBaseSceneObject.FlagNoDrag, 2 },
    { qe.CBaseSceneObject.FlagInvisible, 4 }, { qe.CBaseSceneObject.FlagExpanded, 8 },
    { qe.CBaseSceneObject.ScriptMouseClick, 0 }, { qe.CBaseSceneObject.ScriptMouseEnter, 1 },
    { qe.CBaseSceneObject.ScriptMouseLeave, 2 }, { qe.CBaseSceneObject.ScriptInventoryClick, 3 },
    { qe.CBaseSceneObject.ScriptCount, 4 }, { qe.CBaseSceneObject.ObjectFlagDisable, 1 },
    { qe.CBaseSceneObject.ObjectFlagHidden, 2 }, { qe.CBaseSceneObject.ObjectFlagRemoved, 4 },
    { qe.CBaseSceneObject.ObjectFlagDoNotNeed, 8 }, { qe.CBaseSceneObject.ObjectCanAlwaysTake, 16 },
    { qe.CBaseSceneObject.ObjectFlagSavePos, 32 }, { qe.CBaseSceneObject.ObjectType, 1 },
    { qe.CBaseSceneObject.GroupType, 2 },
}
for i, row in ipairs(constants) do check_eq(row[1], row[2], 'constant ' .. i) end
-- Derived classes see their bases' constants.
check_eq(qe.CImageObject.ObjectFlagHidden, 2)

-- Each singleton's table gives its object (that it is the one object is checked natively).
for _, name in ipairs({ 'g_EffectsList', 'g_LuaThreadManager', 'g_QuestData' }) do
    check(qe[name].Instance() ~= nil, name)
end
-- Classes without a constructor cannot be made.
for _, name in ipairs({ 'CObject', 'CSceneObject', 'CBaseSceneObject', 'CTreeNode', 'CLuaThreadManager',
                        'CQuestData' }) do
    check(not pcall(qe[name]), name)
end

-- The fixture level's lists.
local quest = qe.CQuest()
quest.Load()
local levels = 0
local it = quest.GetLevels()
while not it.IsEnd() do levels = levels + 1; it.Next() end
check_eq(levels, quest.EnumLevels())
local hall = quest.GetLevelById(S('hall'))
local scenes = 0
local sit = hall.GetScenes()
while not sit.IsEnd() do
    local scene = sit.Get().get()
    scenes = scenes + 1
    for _, walk in ipairs({ 'GetObjects', 'GetChilds', 'GetAreas' }) do
        local n = 0
        local oit = scene[walk]()
        while not oit.IsEnd() do check(oit.Get().get().GetId() ~= nil); n = n + 1; oit.Next() end
        local count = ({ GetObjects = scene.EnumObjects, GetChilds = scene.EnumChilds,
                         GetAreas = scene.EnumAreas })[walk]()
        check_eq(n, count, walk)
    end
    sit.Next()
end
check_eq(scenes, hall.EnumScenes())
local scene = hall.GetSceneById(S('hall'))
local door = __cast(scene.FindObjectById(S('door'), true, true), 'qe.CSceneGroup')
check_eq(door.GetType(), qe.CBaseSceneObject.GroupType)
local git = door.GetChilds()
local states = {}
while not git.IsEnd() do states[#states + 1] = git.Get().get().GetId().c_str(); git.Next() end
check_eq(table.concat(states, ','), 'a,__cur,__inv')
local exit = __cast(scene.IsContentArea(S('exit')), 'qe.CArea')
local pit = exit.GetPoints()
local points = 0
while not pit.IsEnd() do check(pit.Get().get().GetPos() ~= nil); points = points + 1; pit.Next() end
check_eq(points, exit.EnumPoints())
expect_report('at the end', pit.Get) -- past the end: a report, no value

-- Pointer classes: get and swap.
local a, b = qe.CScene(), qe.CScene()
a.SetId(S('a'))
b.SetId(S('b'))
local pa, pb = qe.CScenePtrT(a), qe.CScenePtrT(b)
check_eq(pa.get().GetId().c_str(), 'a')
pa.swap(pb)
check_eq(pa.get().GetId().c_str(), 'b')
check_eq(pb.get().GetId().c_str(), 'a')
local same = qe.TreeNodeToInt
check_eq(same(qe.CLevelPtrT(hall).get()), same(hall))
check_eq(same(qe.CBaseSceneObjectPtrT(door).get()), same(door))
check_eq(same(qe.CSceneGroupPtrT(door).get()), same(door))

-- Classes made and called.
local shader = qe.CShaderDraw()
shader.Init()
check_eq(shader.IsShadersEnabled(), false)
check_eq(shader.LoadShader(nil), false)
shader.SetShaderValue(nil, 1)
shader.StartSurface(nil)
shader.FlushSurface(nil)
shader.SetTargetShaderSurface(nil, true)

local image = qe.CImageObject()
image.SetPos(V(10, 20))
check_eq(image.GetPos().X, 10)
image.SetSize(V(4, 6))
check_eq(image.GetSize().Y, 6)
image.SetTextureId(S('none'))
image.PlayFromStart()
check(image.GetTotalTime() >= 0)
local clipObject = qe.CClipObject()
clipObject.SetClipId(S('loop'))
check_eq(clipObject.GetClipTime(), -1)
check(clipObject.GetClip() ~= nil)
clipObject.UseAlpha(true)
check(clipObject.IsUsingAlpha())
clipObject.Play()
clipObject.Pause()
clipObject.Stop()
clipObject.DisableSounds(true)

local area = qe.CArea()
local point = qe.CAreaPoint(V(1, 2))
area.InsertPoint(qe.CAreaPointPtrT(point), nil)
point.SetPos(V(3, 4))
check_eq(area.EnumPoints(), 1)
local nearest = area.GetNearestPoint(V(3, 4))
check(type(nearest.first) == 'boolean')
if nearest.first then check_eq(nearest.second.GetPos().X, 3) end
area.RemovePoint(point)
check_eq(area.EnumPoints(), 0)

local pair = qe.BoolStringPair()
pair.first = true
pair.second = 'text'
check(pair.first and tostring(pair.second) == 'text')

local effect = qe.CAlphaEffect(image, true, false, 100, nil)
qe.g_EffectsList.Instance().AddEffect(qe.CBaseEffectPtrT(effect))
qe.g_EffectsList.Instance().Update()
qe.g_EffectsList.Instance().Clear()
check(qe.CBaseEffect() ~= nil)

local manager = qe.g_LuaThreadManager.Instance()
manager.SetTimer(nil)
check_eq(manager.GetElapsedTime(), 0)
manager.Clear()

local level = qe.CLevel(hall)
check_eq(level.GetId().c_str(), 'hall')
check_eq(level.EnumScenes(), hall.EnumScenes())
level.SetShowChildSceneAreas(true)
check(level.GetShowChildSceneAreas())
local quest2 = qe.CQuest(quest)
check_eq(quest2.EnumLevels(), quest.EnumLevels())

-- A level's copy clones its scenes (and their objects): changing the copy leaves the original as it was.
local copied = level.GetSceneById(S('hall'))
check(qe.TreeNodeToInt(copied) ~= qe.TreeNodeToInt(hall.GetSceneById(S('hall'))))
check_eq(copied.GetParentLevel().GetId().c_str(), 'hall')
check(qe.TreeNodeToInt(copied.GetParentLevel()) == qe.TreeNodeToInt(level))
copied.SetId(S('copied'))
check(hall.GetSceneById(S('hall')) ~= nil)
check(hall.GetSceneById(S('copied')) == nil)
-- A quest's copy shares its levels: a level changed through the copy is changed in the original; only
-- the list is the copy's own.
local shared = quest2.GetLevelById(S('hall'))
check(qe.TreeNodeToInt(shared) == qe.TreeNodeToInt(hall))
shared.SetShowChildSceneAreas(false)
check(not hall.GetShowChildSceneAreas())
shared.SetShowChildSceneAreas(true)
local attic = quest2.GetLevelById(S('attic'))
quest2.RemoveLevel(attic)
check_eq(quest2.EnumLevels(), quest.EnumLevels() - 1)
check(quest.GetLevelById(S('attic')) ~= nil)

-- Who owns what the scripts make: clones and built levels die with their last holder unless a tree
-- took them meanwhile; objects held by scripts outlive their tree; lists walked while changing.
local S = ko.StringA88
local function collect() collectgarbage() collectgarbage() end

local quest = qe.CQuest()
quest.Load()
local hall = quest.GetLevelById(S('hall'))
check(hall ~= nil)

-- A cloned level goes into the quest; its Lua holder is collected; the quest still uses it.
do
    local copy = hall.Clone()
    copy.SetId(S('copy'))
    quest.InsertLevel(qe.CLevelPtrT(copy), nil)
end
collect()
local copy = quest.GetLevelById(S('copy'))
check(copy ~= nil)
check_eq(copy.EnumScenes(), hall.EnumScenes())
check(copy.GetSceneById(S('hall')) ~= nil)

-- A scene made by the script goes into a level, then the script drops it: the level keeps it.
do
    local scene = qe.CScene()
    scene.SetId(S('made'))
    copy.InsertScene(qe.CScenePtrT(scene), nil)
end
collect()
check_eq(copy.GetSceneById(S('made')).GetId().c_str(), 'made')

-- A cloned object into a scene, its holder gone.
local hallScene = hall.GetSceneById(S('hall'))
do
    local key = hallScene.FindObjectById(S('key'), true, true).Clone()
    key.SetId(S('key2'))
    hallScene.InsertObject(qe.CBaseSceneObjectPtrT(key), nil)
end
collect()
check_eq(hallScene.FindObjectById(S('key2'), true, true).GetId().c_str(), 'key2')

-- New objects nobody keeps: each dies with its holder (LeakSanitizer checks the rest).
for i = 1, 20 do
    local scene = hallScene.Clone()
    check_eq(scene.GetId().c_str(), 'hall')
    local level = hall.Clone()
    check_eq(level.GetId().c_str(), 'hall')
    local built = qe.g_QuestData.Instance().CreateLevel('hall')
    check(built == nil or built.GetId().c_str() == 'hall')
end
check_eq(qe.g_QuestData.Instance().CreateLevel(nil), nil)
check_eq(qe.g_QuestData.Instance().CreateLevel('no such level'), nil)
collect()

-- Objects held past their tree.
local held = hallScene.FindObjectById(S('vase'), true, true)
local levelHeld = quest.GetLevelById(S('copy'))
quest.RemoveLevel(levelHeld)
check_eq(quest.GetLevelById(S('copy')), nil)
quest = nil
hall = nil
collect()
check_eq(held.GetId().c_str(), 'vase')
check_eq(levelHeld.GetId().c_str(), 'copy')
check(levelHeld.GetSceneById(S('made')) ~= nil)

-- Removal while iterating: the walk goes on over what it started with.
local scene = levelHeld.GetSceneById(S('hall'))
local count, seen = scene.EnumObjects(), 0
local it = scene.GetObjects()
while not it.IsEnd() do
    local object = it.Get().get()
    scene.RemoveObject(object)
    check(object.GetId() ~= nil)
    seen = seen + 1
    it.Next()
end
check_eq(seen, count)
check_eq(scene.EnumObjects(), 0)
local levels = 0
local quest2 = qe.CQuest()
quest2.Load()
local lit = quest2.GetLevels()
while not lit.IsEnd() do
    quest2.RemoveLevel(lit.Get().get())
    levels = levels + 1
    lit.Next()
end
check(levels > 0)
check_eq(quest2.EnumLevels(), 0)

-- Box entries a script holds outlive Clear and RemoveObject; writes through a live entry reach the box.
local function made(id)
    local o = qe.CImageObject()
    o.SetId(S(id))
    return o
end
local box = qe.CObjectsBox()
box.InsertObject(qe.CBaseSceneObjectPtrT(made('first')), nil)
box.InsertObject(qe.CBaseSceneObjectPtrT(made('second')), nil)
local first, second = box.GetObject(0), box.GetObject(1)
first.InventState = qe.CSceneObjectPtrT(made('state'))
check_eq(box.GetObject(0).InventState.GetId().c_str(), 'state')
local walk = box.GetObjects()
box.RemoveObject(S('second'))
check_eq(box.EnumObjects(), 1)
box.Clear()
check_eq(box.EnumObjects(), 0)
check_eq(box.GetObject(0), nil)
collect()
check_eq(first.Item.GetId().c_str(), 'first')
check_eq(first.InventState.GetId().c_str(), 'state')
check_eq(second.Item.GetId().c_str(), 'second')
walk.Next()
check_eq(walk.Get().Item.GetId().c_str(), 'second')
first, second, walk = nil, nil, nil
collect()

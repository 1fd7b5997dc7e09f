-- The selection copied between a tree widget's nodes and the quest objects they show, through the
-- handles the nodes keep as user data.
local S = ko.StringA88
local icon = ko.graphics.CImage('icon')
local tree = ko.gui.CTreeWidget()
local CNode = ko.gui.CTreeWidget.CNode

local function image(id)
    local o = qe.CImageObject()
    o.SetId(S(id))
    return o
end
local door = qe.CSceneGroup()
local key = image('key')
local leaf = image('leaf')
local deep = image('deep')
local lonely = image('lonely')

-- top > door (group) > leaf > deep; key beside door; a node with forged data; a node of a dead object.
local shown = image('shown')
local top = tree.AddNode(icon, 'top', 0, qe.TreeNodeToInt(shown))
top.RaiseFlag(CNode.FlagGroup)
local doorNode = tree.AddNode(icon, 'door', top, 0, qe.TreeNodeToInt(door))
doorNode.RaiseFlag(CNode.FlagGroup)
local keyNode = tree.AddNode(icon, 'key', top, 0, qe.TreeNodeToInt(key))
local leafNode = tree.AddNode(icon, 'leaf', doorNode, 0, qe.TreeNodeToInt(leaf))
leafNode.RaiseFlag(CNode.FlagGroup)
local deepNode = tree.AddNode(icon, 'deep', leafNode, 0, qe.TreeNodeToInt(deep))
local forged = tree.AddNode(icon, 'forged', top, 0, 12345)
local deadNode = tree.AddNode(icon, 'dead', top, 0, qe.TreeNodeToInt(lonely))
lonely = nil
collectgarbage()
collectgarbage()

local Selected = CNode.FlagSelected
for _, n in ipairs({ doorNode, keyNode, leafNode, deepNode, forged, deadNode }) do n.RaiseFlag(Selected) end

-- Groups only, direct children only.
qe.SincGroupSelection(top, false)
check(door.ReadFlag(qe.CBaseSceneObject.FlagSelected))
check(not key.ReadFlag(qe.CBaseSceneObject.FlagSelected))
check(not leaf.ReadFlag(qe.CBaseSceneObject.FlagSelected))

-- The whole subtree, three levels down.
qe.SincSelection(top, false)
for _, o in ipairs({ key, leaf, deep }) do check(o.ReadFlag(qe.CBaseSceneObject.FlagSelected), o.GetId().c_str()) end

-- Back to the tree: objects not selected clear their nodes; nodes without a live object keep theirs.
key.ClearFlag(qe.CBaseSceneObject.FlagSelected)
deep.ClearFlag(qe.CBaseSceneObject.FlagSelected)
qe.SincSelection(top, true)
check(not keyNode.ReadFlag(Selected))
check(not deepNode.ReadFlag(Selected))
check(leafNode.ReadFlag(Selected))
check(forged.ReadFlag(Selected))
check(deadNode.ReadFlag(Selected))
-- The node itself is not copied.
top.RaiseFlag(Selected)
qe.SincSelection(top, false)
check(not shown.ReadFlag(qe.CBaseSceneObject.FlagSelected))

-- Groups back to the tree.
door.ClearFlag(qe.CBaseSceneObject.FlagSelected)
qe.SincGroupSelection(top, true)
check(not doorNode.ReadFlag(Selected))
check(leafNode.ReadFlag(Selected))

qe.SincSelection(nil, true)
qe.SincGroupSelection(nil, false)

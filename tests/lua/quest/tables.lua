-- The small functions of the quest table: names, dollar signs, typed formats, clip times, inventory
-- states and node handles.
local S = ko.StringA88
local function text(w) return tostring(w) end

check_eq(text(qe.PrepareProfileName('  Ann$Lee  ')), 'AnnSLee')
check_eq(text(qe.PrepareProfileName('   ')), '')
check_eq(text(qe.PrepareProfileName('')), '')
check_eq(text(qe.PrepareProfileName('\tx ')), '\tx') -- only code 32 is a space here
check_eq(text(qe.ReplaceDollarByS('$$')), 'SS')
check_eq(text(qe.ReplaceDollarByS('a$b')), 'aSb')

-- A format from the data: each directive reads an argument of its own kind or stands as written.
local formats = {
    { '%d of %d', 3, 7, '3 of 7' },
    { '%s', 1, 2, '%s' },
    { '%d%d%d', 1, 2, '12%d' },
    { '%n%d', 5, 6, '5' },
    { '100%%', 0, 0, '100%' },
    { '%x-%05d', 255, 42, 'ff-00042' },
}
for _, row in ipairs(formats) do
    check_eq(text(qe.StringFormat(row[1], row[2], row[3])), row[4], row[1])
end
check_eq(text(qe.StringFormat('<%s>', 'word')), '<word>')
check_eq(text(qe.StringFormat('%d', 'word')), '%d')
check_eq(text(qe.StringFormat('%s %s', 'a')), 'a %s')
-- The scripts' buffer held 1023 characters.
check_eq(string.len(text(qe.StringFormat(string.rep('x', 2000), 0, 0))), 1023)
check_eq(string.len(text(qe.StringFormat('%s', string.rep('y', 2000)))), 1023)

-- Clip times: 0 without a clip, -1 when every object loops.
check_eq(qe.GetClipTime(nil), 0)
local loop = ko.misc.anim.CClip()
check(loop.Load('loop', true))
check_eq(qe.GetClipTime(loop), -1)
local fx = ko.misc.anim.CClip()
check(fx.Load('fx', true))
check_eq(qe.GetClipTime(fx), 1000)
check_eq(qe.Clip_GetObjectById(fx, 'late').GetId().c_str(), 'late')
check_eq(qe.Clip_GetObjectById(fx, 'none'), nil)
check_eq(qe.Clip_GetObjectById(nil, 'late'), nil)
check(qe.misc.ReplaceImageInClip(fx, S('a'), S('pic')))
check(not qe.misc.ReplaceTextInClip(fx, S('a'), 'text'))
check(qe.misc.FindChildClipById(fx, S('inner')) ~= nil)
-- What a clip gave a script keeps the clip: an object and a nested clip found through a clip the script
-- then lets go.
do
    local clip = ko.misc.anim.CClip()
    check(clip.Load('fx', true))
    local object = qe.Clip_GetObjectById(clip, 'late')
    local nested = qe.misc.FindChildClipById(clip, S('inner'))
    clip = nil
    collectgarbage()
    collectgarbage()
    check_eq(object.GetId().c_str(), 'late')
    nested.Play()
end
check_eq(qe.misc.FindChildClipById(fx, S('none')), nil)
-- A nested clip found through its parent stays usable after the parent is loaded again.
local inner = qe.misc.FindChildClipById(fx, S('inner'))
fx.Load('loop')
inner.Play()
inner.Update()
inner.Stop()

-- Inventory states in their order of preference.
local function image(id, hidden)
    local o = qe.CImageObject()
    o.SetId(S(id))
    if hidden then o.RaiseObjectFlag(qe.CBaseSceneObject.ObjectFlagHidden) end
    return o
end
local function group(children)
    local g = qe.CSceneGroup()
    local last = nil
    for _, c in ipairs(children) do
        g.InsertChild(qe.CBaseSceneObjectPtrT(c), last)
        last = c
    end
    return g
end
local states = {
    { { image('a'), image('__cur', true), image('__inv', true) }, '__inv' },
    { { image('a'), image('__cur', true), image('b') }, '__cur' },
    { { image('a', true), image('b') }, 'b' },
    { { image('a', true), image('b', true) }, 'a' },
}
for _, row in ipairs(states) do
    check_eq(qe.FindObjectInventCondition(group(row[1])).GetId().c_str(), row[2])
end
check_eq(qe.FindObjectInventCondition(qe.CSceneGroup()), nil)
check_eq(qe.FindObjectInventCondition(nil), nil)
local single = image('single')
check_eq(qe.FindObjectInventCondition(single).GetId().c_str(), 'single')

-- Handles: a node's number, the same node back, none for numbers that name no live node.
local node = qe.CScene()
local handle = qe.TreeNodeToInt(node)
check(handle > 0)
check_eq(qe.TreeNodeToInt(node), handle)
check_eq(qe.TreeNodeToInt(qe.IntToIntTreeNode(handle)), handle)
check_eq(qe.TreeNodeToInt(nil), 0)
check_eq(qe.IntToIntTreeNode(12345678), nil)
check_eq(qe.IntToIntTreeNode(0), nil)
check_eq(qe.IntToIntTreeNode(-1), nil)
node = nil
collectgarbage()
collectgarbage()
check_eq(qe.IntToIntTreeNode(handle), nil)

-- The tree from a script: nodes added, moved and removed, the Lua event handler and its replacement,
-- the selection after Control-clicks in the SelectedNodesT vector, and nodes held past their removal,
-- their tree's Clear and their tree's end.
local gui = ko.gui
local CNode = gui.CTreeWidget.CNode
local app = ko.core.g_Application
local main = ko.lua.CLua.GetLua('main')
local function collect() collectgarbage() collectgarbage() end
local function name(node)
    if not node then return '-' end
    local text = node.GetText().c_str()
    return text == '' and 'root' or text
end

local templates = harness.Xml([[<GUITemplates>
  <tree_template id='plain' font='blocks' offset='20' drag_line_length='40' check_texture='expander'
    background='back'>
    <named_object name='insets'><insets left='4' top='4' right='4' bottom='4'/></named_object>
  </tree_template>
</GUITemplates>]])

local window = gui.CBaseWindow('main')
window.SetSize(1024, 768)
local tree = gui.CTreeWidget()
tree.Load(harness.Xml("<tree_widget id='tree' tree_template='plain'/>"), templates)
tree.SetOffset(100, 50)
tree.SetSize(300, 200)
window.AddWidget(gui.CWidgetPtrT(tree))
app.SetMainWindow(gui.CBaseWindowPtrT(window))
harness.Frame()

-- The outline of the tree: "a b .c d" (dots for depth, * for selected).
local function outline(t)
    local out = {}
    local function walk(n, depth)
        while n do
            out[#out + 1] = string.rep('.', depth) .. name(n) .. (n.ReadFlag(CNode.FlagSelected) and '*' or '')
            walk(n.GetFirstChild(), depth + 1)
            n = n.GetNextSibling()
        end
    end
    walk(t.GetFirstNode(), 0)
    return table.concat(out, ' ')
end

-- The handler: called with (tree, event, node, other) in this state.
local calls = {}
function on_tree(t, event, node, other)
    check(t == nil or t.GetId().c_str() == 'tree')
    calls[#calls + 1] = event .. ' ' .. name(node) .. ' ' .. name(other)
    return event == gui.CTreeWidget.EventCheckNodeParent or event == gui.CTreeWidget.EventOnNodeSelection
end
tree.SetEventHandler(main, 'on_tree')

local icon = ko.graphics.CImage('icon')
local a = tree.AddNode(icon, 'a', 0, 1)
check_eq(calls[1], '0 a -')
a.RaiseFlag(CNode.FlagGroup + CNode.FlagExpanded)
local b = tree.AddNode(icon, 'b', a, 0, 2)
local c = tree.AddNode(icon, 'c', a, 0, 3)
local d = tree.AddNode(icon, 'd', 0, 4)
check_eq(outline(tree), 'a .b .c d')
check_eq(#calls, 4)
-- A parent that is not a group takes no children.
check(tree.AddNode(icon, 'x', d, 0, 9) == nil)
check_eq(tree.FindNodeByUserData(3).GetText().c_str(), 'c')
check(tree.FindNodeByUserData(77) == nil)
check_eq(__get_type(tree.GetFirstNode()), 'ko.gui.CTreeWidget.CNode')
check_eq(name(b.GetParent()), 'a')
check_eq(name(c.GetPrevSibling()), 'b')
check(__const(tree).GetFirstNode().GetParent() ~= nil) -- the root, as a const node
__const(tree, false)
b.SetUserType(5)
check_eq(b.GetUserType(), 5)
b.SetColor(ko.graphics.Color(1, 2, 3, 4))
check_eq(b.GetColor().Green, 2)
check_eq(b.GetIcon().GetTextureSize().X, 8)

-- Moving: d under a after b.
check(tree.MoveNode(d, a, b))
check_eq(outline(tree), 'a .b .d .c')
check_eq(calls[#calls], '1 d root') -- with its former parent
-- A node cannot go below itself.
check(not tree.MoveNode(a, b, nil))

-- The handler is replaced by the next one.
local seen = 0
function other_handler() seen = seen + 1 return true end
local before = #calls
tree.SetEventHandler(main, 'other_handler')
local e = tree.AddNode(icon, 'e', 0, 5)
check_eq(seen, 1)
check_eq(#calls, before)
tree.SetEventHandler(main, nil) -- nil takes it away
tree.AddNode(icon, 'f', 0, 6)
check_eq(seen, 1)
tree.SetEventHandler(main, 'on_tree')

-- Selecting by Control-clicks on the texts of the rows (10 pixels each, from y 54).
harness.Frame()
local function textPoint(row, depth) return 135 + 20 * depth, 59 + 10 * row end
harness.Click(textPoint(0, 0))                         -- a
harness.SetKeyDown(0x11, true)
harness.Click(textPoint(1, 1))                         -- b
harness.Click(textPoint(3, 1))                         -- c
harness.SetKeyDown(0x11, false)
harness.Frame()
check_eq(outline(tree), 'a* .b* .d .c* e f')
local selected = gui.CTreeWidget.SelectedNodesT()
tree.GetSelectedNodes(selected)
check_eq(selected.size(), 3)
check_eq(__get_type(selected.at(0)), 'ko.gui.CTreeWidget.CNode')
check_eq(name(selected.at(0)) .. name(selected.at(1)) .. name(selected.at(2)), 'abc')
check_eq(name(__const(selected).front()), 'a')
__const(selected, false)
check_eq(name(selected.back()), 'c')
local it = selected.begin()
check_eq(name(it.value), 'a')

-- Removing every selected node: the parent first frees nothing the vector still names.
for k = 0, selected.size() - 1 do tree.RemoveNode(selected.at(k)) end
check_eq(outline(tree), 'e f')
check_eq(name(selected.at(2)), 'c')
check(selected.at(1).GetParent() == nil or name(selected.at(1).GetParent()) == 'a')
collect()
check_eq(name(b), 'b')

-- The vector's own members: counts beyond max_size are refused, nil entries cross as nil.
check(gui.CTreeWidget.SelectedNodesT(2).at(1) == nil)
check_eq(name(gui.CTreeWidget.SelectedNodesT(2, e).at(1)), 'e')
expect_report('max_size', function() return gui.CTreeWidget.SelectedNodesT(4294967295) end)
expect_report('max_size', function() return gui.CTreeWidget.SelectedNodesT(4294967295, e) end)
expect_report('out of range', function() return selected.at(9) end)
selected.push_back(nil)
check(selected.back() == nil)
selected.clear()
tree.GetSelectedNodes(selected)
check_eq(selected.size(), 0)

-- Removed nodes and nodes of another tree are refused.
local other = gui.CTreeWidget()
local foreign = other.AddNode(icon, 'foreign', 0, 0)
tree.RemoveNode(foreign)
check(not tree.MoveNode(foreign, nil, nil))
check(tree.AddNode(icon, 'y', foreign, 0, 0) == nil)
tree.RemoveNode(a)
check(not tree.MoveNode(b, nil, nil))
check_eq(outline(other), 'foreign')

-- FindNodeByPos fills the row's rectangle; the node argument stays as it was.
local row = ko.misc.FloatRect(0, 0, 0, 0)
tree.FindNodeByPos(ko.misc.FloatVector(35, 9), nil, row)
check_eq(row.Height, 11)
tree.FindNodeByPos(ko.misc.FloatVector(-50, -50), e, row)
check_eq(row.Width, 0)
tree.ScrollToNode(e)
check_eq(tree.GetScrollValue(true), 0)
tree.SetScrollValue(true, 1e30)
tree.UpdateNodes()
tree.ClearSelection()

-- Clear: held nodes answer their own members; their tree links read as gone.
local held = tree.FindNodeByUserData(6)
local heldIcon = held.GetIcon()
tree.Clear()
collect()
check_eq(outline(tree), '')
check_eq(name(held), 'f')
check(held.GetParent() == nil)
check_eq(heldIcon.GetTextureSize().Y, 8)
tree.RemoveNode(held)
check(not tree.MoveNode(held, nil, nil))

-- Removing nodes during a walk over the tree's links.
for k = 1, 5 do tree.AddNode(icon, 'n' .. k, 0, k) end
local n = tree.GetFirstNode()
local walked = 0
while n do
    local nextNode = n.GetNextSibling()
    tree.RemoveNode(n)
    collect()
    walked = walked + 1
    n = nextNode
end
check_eq(walked, 5)
check_eq(outline(tree), '')

-- The tree's end: a held node of it stays whole, and the handler's state stays safe.
local last = tree.AddNode(icon, 'last', 0, 0)
window.RemoveAllWidgets()
tree = nil
harness.Frame()
collect()
check_eq(name(last), 'last')
check(last.GetParent() == nil)
last.RaiseFlag(CNode.FlagSelected)
check(last.ReadFlag(CNode.FlagSelected))
last.ClearFlag(CNode.FlagSelected)
check(not last.ReadFlag(CNode.FlagSelected))
on_tree = nil
other_handler = nil
app.SetMainWindow(gui.CBaseWindowPtrT(nil))
harness.Frame()

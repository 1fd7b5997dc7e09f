-- Results only native code holds, freed by a finalizer at an allocation of their own push: a tree's
-- first node while the tree is cleared, a timer group while it is removed. The new holder counts the node
-- from before the allocation, so it stays whole; the group's holder checks its link and reads as gone.
local gui = ko.gui
local tm = ko.core.g_Application.GetTimeManager()
local icon = ko.graphics.CImage('icon')

local tree = gui.CTreeWidget()
local runs = at_every_allocation(function()
        tree.Clear()
        tree.AddNode(icon, 'first', 0, 1)
    end, tree.GetFirstNode, function() tree.Clear() end,
    function(ok, node, fired)
        check(ok, tostring(node))
        if node ~= nil then
            check_eq(node.GetText().c_str(), 'first')
            check_eq(node.GetUserData(), 1)
        end
        if fired then check(tree.GetFirstNode() == nil, 'the tree was cleared') end
    end)
check(runs > 1, 'the finalizer ran inside the push')

local group
runs = at_every_allocation(function() group = tm.AttachGroupTimer('freed_in_push', nil) end,
    function() return tm.GetTimer('freed_in_push') end,
    function() tm.RemoveGroupTimer(group) end,
    function(ok, found, fired)
        check(ok, tostring(found))
        if fired then
            -- Removed before or during the push: none, or a holder whose members report it gone.
            if found ~= nil then found.GetTime() end
        else
            check(rawequal(found, group) or found.GetTime() == group.GetTime())
            tm.RemoveGroupTimer(group)
        end
        take_reports()
    end)
check(runs > 1, 'the finalizer ran inside the push')
take_reports()

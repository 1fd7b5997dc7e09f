-- A finalizer that runs at an allocation of a push (a re-arming proxy, the collector running a whole
-- cycle at every allocation) lets go of the object being pushed, or raises: the push holds the object
-- from before its first allocation, so the new holder keeps it, and a push that a raising finalizer ends
-- gives back what it took.
local function collect() collectgarbage() collectgarbage() end

-- The only reference is native code's, let go during the push: the holder made keeps the item.
local runs = at_every_allocation(function() fx.Hold(fx.CountedItem('n')) end, fx.Held, fx.Drop,
    function(ok, item, fired)
        check(ok, tostring(item))
        if item ~= nil then
            check_eq(item.GetName(), 'n')
            if fired then check_eq(fx.RefCount(item), 1) end
        end
    end)
check(runs > 1, 'the finalizer ran inside the push')
fx.Drop()
collect()
check_eq(fx.ItemsAlive(), 0)

-- A finalizer raising inside the push: the reference the push took goes back.
fx.Hold(fx.CountedItem('r'))
at_every_allocation(function() end, fx.Held, function() error('finalizer raises') end,
    function(ok, item)
        if not ok then check_eq(fx.RefCount(fx.Held()), 2, 'the native reference and the argument') end
    end)
fx.Drop()
collect()
check_eq(fx.ItemsAlive(), 0)

-- New objects a raising finalizer keeps from their holders are destroyed, counted or not.
for _, make in ipairs({ function() return fx.CountedItem('c') end, function() return fx.Item('i') end,
                        function() return fx.Shelf() end }) do
    at_every_allocation(function() end, make, function() error('finalizer raises') end,
        function(ok)
            if not ok then
                collect()
                check_eq(fx.ItemsAlive(), 0)
            end
        end)
end
take_reports()

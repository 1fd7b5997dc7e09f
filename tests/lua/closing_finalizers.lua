-- Finalizers that run while the state closes make new holders: of a new counted item, of a value, of a
-- pointer object holding a reference, of an item only native code held until then. They are finalized
-- as well: the runner finds no item alive once the state is closed.
fx.Hold(fx.CountedItem('held'))
collectgarbage()
closing = newproxy(true)
getmetatable(closing).__gc = function()
    made = { fx.CountedItem('late'), fx.Item('plain'), fx.Shelf(), fx.CountedItemPtrT(fx.CountedItem('pointed')),
             fx.Held() }
    fx.Drop()
end

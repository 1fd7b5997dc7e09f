-- Counted holders: every Lua holder of a counted object holds a reference, releases it when collected,
-- keeps views made from it alive and never deletes the object itself.
local function collect() collectgarbage() collectgarbage() end
local deleted = fx.ItemsDeleted()
local function gone() return fx.ItemsDeleted() - deleted end

-- A Lua-made object starts with its holder's reference and goes with it.
local a = fx.CountedItem('a')
check_eq(fx.RefCount(a), 1)
check_eq(__get_typeex(a), 'fx.CountedItem owned')
a = nil
collect()
check_eq(gone(), 1)

-- In a pointer class it dies once, when the last holder goes, whichever goes first.
local p = fx.CountedItemPtrT(fx.CountedItem('b'))
collect()
check_eq(gone(), 1)
check_eq(fx.RefCount(p.get()), 2) -- the pointer, and the view get() made
check_eq(p.GetName(), 'b')
p = nil
collect()
check_eq(gone(), 2)
local raw = fx.CountedItem('b2')
local q = fx.CountedItemPtrT(raw)
q = nil
collect()
check_eq(raw.GetName(), 'b2')
raw = nil
collect()
check_eq(gone(), 3)

-- Natives keep one they never adopted (as the focus keeps a widget): it survives its Lua holder.
fx.Hold(fx.CountedItem('c'))
collect()
check_eq(gone(), 3)
check_eq(fx.Held().GetName(), 'c')
collect()
fx.Drop()
collect()
check_eq(gone(), 4)

-- A view outlives the native holder: the object lives until the view is collected.
fx.Hold(fx.CountedItem('d'))
collect()
local v = fx.Held()
check_eq(fx.RefCount(v), 2)
fx.Drop()
check_eq(v.GetName(), 'd')
-- A view made from a counted holder keeps it, and so the object, alive.
local tag = v.tag
v = nil
collect()
check_eq(gone(), 4)
check_eq(tag.n, 5)
tag = nil
collect()
check_eq(gone(), 5)

-- Classes derived from a counted class count too; casts and by-pointer results take their reference.
local child = fx.CountedChild('e')
check_eq(fx.RefCount(child), 1)
local up = __cast(child, 'fx.CountedItem')
check_eq(fx.RefCount(child), 2)
child = nil
collect()
check_eq(up.GetName(), 'e')
up = nil
collect()
check_eq(gone(), 6)

-- An object at count 0 (being built or destroyed) is refused: a holder that neither counts nor checks it
-- would outlive it. The call reports once and gives nil; the object is left alone.
local fresh = expect_report('fx.Fresh: an object of fx.CountedItem that nothing holds yet', fx.Fresh)
check_eq(fresh, nil)
check_eq(gone(), 6)
fx.DropFresh()
check_eq(gone(), 7)

-- No script reaches a holder's finalizer, not even through the debug library. A holder met again after
-- its finalizer (a proxy made before it hands it back from its own) has let its reference go and is empty.
local h
do
    local box = {}
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() h = box[1] end
    box[1] = fx.CountedItem('f')
    check_eq(getmetatable(box[1]).__gc, nil)
    check_eq(debug.getmetatable(box[1]).__gc, nil)
end
collect()
check_eq(gone(), 8)
expect_report('empty object', function() return h.GetName() end)

-- Handed to Lua again while its holder lives, an object comes back as that holder (one reference, the
-- method values read on it); a const view or a collected one gives a holder of its own.
local function hold(name) fx.Hold(fx.CountedItem(name)) end
hold('g')
collect()
local function handOver()
    local first = fx.Held()
    check(rawequal(first, fx.Held()))
    check(rawequal(first.GetName, fx.Held().GetName))
    check_eq(fx.RefCount(first), 2)
    local constant = fx.HeldConst()
    check(not rawequal(constant, first))
    check(rawequal(constant, fx.HeldConst()))
    check_eq(fx.RefCount(first), 3)
    first.SetName('g2')
    check_eq(constant.GetName(), 'g2')
end
handOver()
collect()
-- Only the native reference is left: the holders went, and the next one is new.
local function countNow() return fx.RefCount(fx.Held()) end
check_eq(countNow(), 2)
fx.Drop()
collect()
check_eq(gone(), 9)

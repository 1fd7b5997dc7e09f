-- The generic declarers on the fixture types: smart pointers, list iterators, vectors and pairs.

-- Smart pointers: adoption, X's methods through the pointer, get and swap.
do
    local raw = fx.Item('lamp')
    check_eq(__get_typeex(raw), 'fx.Item owned')
    local p = fx.ItemPtrT(raw)
    check_eq(__get_typeex(raw), 'fx.Item', 'making a pointer takes the object out of Lua ownership')
    check_eq(p.GetName(), 'lamp', "X's methods work on the pointer")
    p.SetName('desk lamp')
    check_eq(raw.GetName(), 'desk lamp')
    check_eq(p.get().GetName(), 'desk lamp')
    check_eq(__get_typeex(p.get()), 'fx.Item', 'get gives a non-owning holder')

    local q = fx.ItemPtrT(fx.Item('chair'))
    p.swap(q)
    check_eq(p.GetName(), 'chair')
    check_eq(q.GetName(), 'desk lamp')
    -- A kept method value follows the pointer to what it points at now.
    do
        local name = p.GetName
        p.swap(q)
        check_eq(name(), 'desk lamp')
        p.swap(q)
        check_eq(name(), 'chair')
    end

    check_eq(fx.ItemPtrT(nil).get(), nil, 'get on an empty pointer is nil')

    -- A pointer is accepted where an item is expected (cost 2), an item where a pointer is (cost 3).
    check_eq(fx.NameOf(q), 'desk lamp')
    check_eq(q.name, 'desk lamp', "X's properties work on the pointer")
    q.name = 'lamp'
    check_eq(raw.name, 'lamp')
    check_eq(fx.Overload(q), 'pointer')
    check_eq(fx.Overload(raw), 'item')
    check_eq(fx.Overload(fx.Item('loose')), 'item')

    -- An empty pointer has no item behind X's methods and properties: reported, never followed.
    local empty = fx.ItemPtrT(nil)
    check_eq(expect_report("Can't call method 'fx.Item.GetName' of an empty object", function()
        return empty.GetName()
    end), nil)
    check_eq(expect_report("Can't read property 'name' of an empty object", function() return empty.name end), nil)
    expect_report("Can't assign property 'name' of an empty object", function() empty.name = 'x' end)
    check_eq(expect_report('an empty object given', function() return fx.NameOf(empty) end), nil)

    -- Both holders collected: the item is deleted exactly once, through its count.
    raw, p, q = nil, nil, nil
    collectgarbage('collect')
    collectgarbage('collect')
    check_eq(fx.ItemsAlive(), 0)
    check_eq(fx.ItemsDeleted(), 3)

    -- There is no constructor without arguments.
    expect_report("Can't match constructor to create fx.ItemPtrT", function() return fx.ItemPtrT() end)
end

-- A pointer object given to the pointer constructor stays its holder's (only the item it points to is
-- adopted, by a reference of the new pointer): once both are collected the item goes.
do
    for _ = 1, 4 do
        local inner = fx.ItemPtrT(fx.Item('nested'))
        local outer = fx.ItemPtrT(inner)
        check_eq(outer.GetName(), 'nested')
        check_eq(__get_typeex(inner), 'fx.ItemPtrT owned')
        check_eq(fx.ItemPtrT(fx.ItemPtrT(fx.Item('twice'))).GetName(), 'twice')
    end
    collectgarbage('collect')
    collectgarbage('collect')
    check_eq(fx.ItemsAlive(), 0)
end

-- A raw item passed where a pointer is expected is adopted by the implicit construction.
local shelf = fx.Shelf()
do
    local a = fx.Item('a')
    shelf.Add(a)
    check_eq(__get_typeex(a), 'fx.Item', 'adopted through the implicit pointer')
    shelf.Add(fx.ItemPtrT(fx.Item('b')))
    shelf.Add(fx.Item('c'))
    a = nil
    collectgarbage('collect')
    check_eq(fx.ItemsAlive(), 3, 'the shelf keeps its items')
end

-- List iterators: walk to the end; Get at the end is reported and gives nil.
do
    local names = {}
    local it = shelf.GetItems()
    while not it.IsEnd() do
        names[#names + 1] = it.Get().GetName()
        it.Next()
    end
    check_eq(table.concat(names, ','), 'a,b,c')
    check_eq(expect_report('the iterator is at the end', function() return it.Get() end), nil)
    it.Next() -- stays at the end
    check(it.IsEnd())

    check(fx.Shelf().GetItems().IsEnd(), 'an empty list is at its end at once')

    -- An iterator keeps the object that made it alive.
    local lone = fx.Shelf()
    lone.Add(fx.Item('kept'))
    local walker = lone.GetItems()
    lone = nil
    collectgarbage('collect')
    check_eq(walker.Get().GetName(), 'kept')
    walker = nil
    local detached = shelf.GetDetached()
    check(detached.IsEnd(), 'an iterator without a container is at its end')
    expect_report('the iterator is at the end', function() return detached.Get() end)

    -- A const iterator offers only the const Get: its element cannot be changed through it.
    local c = shelf.GetConstItems()
    -- A const element is a copy of the pointer, const as before.
    check_eq(__get_typeex(c.Get()), 'fx.ItemPtrT const owned')
    check_eq(c.Get().GetName(), 'a')
    expect_report("Can't match method to call 'fx.ItemPtrT.swap const'", function()
        c.Get().swap(fx.ItemPtrT(nil))
    end)
    -- A non-const iterator picks the non-const Get.
    check_eq(__get_typeex(shelf.GetItems().Get()), 'fx.ItemPtrT')
    -- A const iterator object offers only the const Get.
    local ci = __const(shelf.GetItems())
    check_eq(__get_typeex(ci.Get()), 'fx.ItemPtrT const owned')
    expect_report("Can't match method to call 'fx.ItemIteratorT.Next const'", function() ci.Next() end)
end

-- Pairs: default members, assignment, and the unnamed pair reached through an iterator.
do
    local p = fx.BoolFloatPair()
    check_eq(p.first, false)
    check_eq(p.second, 0)
    p.first = true
    p.second = 2.5
    check_eq(p.first, true)
    check_eq(p.second, 2.5)
    expect_report("can't convert a variable to assign", function() p.second = 'x' end)
    check_eq(p.second, 2.5)

    shelf.AddPair(fx.Item('bar'), fx.Item('label'))
    local it = shelf.GetPairs()
    check(not it.IsEnd())
    local pair = it.Get()
    check_eq(pair.first.GetName(), 'bar')
    check_eq(pair.second.GetName(), 'label')
    it.Next()
    check(it.IsEnd())
end

-- Vectors of pointers: the container operations, _end, iterators and range checks.
do
    local v = fx.SelectedItemsT()
    local x, y, z = fx.Item('x'), fx.Item('y'), fx.Item('z')
    check(v.empty())
    v.push_back(x)
    v.push_back(y)
    v.push_back(z)
    check_eq(v.size(), 3)
    check_eq(v.front().GetName(), 'x')
    check_eq(v.back().GetName(), 'z')
    check_eq(v.at(1).GetName(), 'y')
    check_eq(expect_report('index 3 is out of range', function() return v.at(3) end), nil)
    check_eq(expect_report('index 4294967295 is out of range', function() return v.at(-1) end), nil)

    local names = {}
    local it = v.begin()
    while it ~= v._end() do
        names[#names + 1] = it.value.GetName()
        it.inc()
    end
    check_eq(table.concat(names, ','), 'x,y,z')
    check_eq(expect_report('no element at this position', function() return it.value end), nil)

    names = {}
    local r = v.rbegin()
    while r ~= v.rend() do
        names[#names + 1] = r.value.GetName()
        r.inc()
    end
    check_eq(table.concat(names, ','), 'z,y,x')

    local e = v.erase(v.begin() + 1)
    check_eq(e.value.GetName(), 'z', 'erase gives the position after the erased element')
    check_eq(v.size(), 2)
    v.insert(v.begin(), y)
    check_eq(v.at(0).GetName(), 'y')
    expect_report('no element at this position', function() return v.erase(v._end()) end)
    check_eq(v.size(), 3)
    v.pop_back()
    v.pop_back()
    v.pop_back()
    expect_report('pop_back: the vector is empty', function() v.pop_back() end)
    expect_report('front', function() return v.front() end)
    expect_report('back', function() return v.back() end)

    -- A vector held as const yields const iterators, whose value cannot be assigned.
    shelf.Selected().push_back(x)
    local cv = shelf.ConstSelected()
    local ci = cv.begin()
    check_eq(__get_type(ci), 'fx.SelectedItemsT.const_iterator')
    check_eq(ci.value.GetName(), 'x')
    expect_report("can't assign - no setter available", function() ci.value = y end)
    check_eq(__get_type(shelf.Selected().begin()), 'fx.SelectedItemsT.iterator')
    expect_report("can't convert params to call setter", function() shelf.Selected().begin().value = 5 end)
    shelf.Selected().begin().value = y
    -- The const vector is a copy: it keeps what it held, and a new read sees the change.
    check_eq(cv.at(0).GetName(), 'x')
    check_eq(shelf.ConstSelected().at(0).GetName(), 'y')
    shelf.Selected().clear()
end

-- Vectors of numbers: iterator arithmetic, ranges, assign, insert, resize.
do
    local v = fx.NumbersT()
    for k = 1, 5 do v.push_back(k * 10) end
    local a = v.begin()
    local b = a + 2
    check_eq(b.value, 30, 'adding 2 moves two elements on')
    check_eq(a.value, 10, 'the first iterator does not move')
    check_eq((b - 1).value, 20)
    check(a < b and a <= b and not (b < a) and b <= b)
    check(a + 2 == b)
    b.value = 33
    check_eq(v.at(2), 33)
    b.dec()
    check_eq(b.value, 20)

    -- Method values belong to their own iterator, also to one made from another.
    local p = v.begin()
    local step = p.inc
    local q = p + 0
    q.inc()
    check_eq(p.value, 10, 'inc of the new iterator moves only it')
    check_eq(q.value, 20)
    step()
    check_eq(p.value, 20)
    check_eq(q.value, 20)
    check(rawequal(p.inc, step), 'a method value is made once per object')
    check(not rawequal(q.inc, step))

    local copy = fx.NumbersT(v)
    check_eq(copy.size(), 5)
    copy.clear()
    check_eq(v.size(), 5, 'the copy is a copy')

    -- Ranges of each iterator kind.
    local w = fx.NumbersT()
    w.assign(v.begin() + 1, v.begin() + 3)
    check_eq(w.size(), 2)
    check_eq(w.at(0), 20)
    check_eq(w.at(1), 33)
    w.assign(v.rbegin(), v.rbegin() + 2)
    check_eq(w.at(0), 50)
    check_eq(w.at(1), 40)
    w.insert(w._end(), v.begin(), v._end())
    check_eq(w.size(), 7)
    w.insert(w.begin(), w.begin(), w._end()) -- a range of the vector itself
    check_eq(w.size(), 14)
    check_eq(w.at(7), 50)
    expect_report('positions outside the container', function() w.assign(v._end(), v.begin()) end)
    expect_report('different containers', function() w.assign(v.begin(), w._end()) end)
    expect_report('does not belong to this container', function() w.insert(v.begin(), 1) end)
    check_eq(w.size(), 14, 'a refused call changes nothing')

    w.assign(3, 7)
    check_eq(w.size(), 3)
    check_eq(w.at(2), 7)
    w.insert(w.begin() + 1, 2, 9)
    check_eq(w.size(), 5)
    check_eq(w.at(2), 9)
    local r = w.erase(w.begin(), w.begin() + 3)
    check_eq(r.value, 7)
    check_eq(w.size(), 2)
    w.resize(4, 1)
    check_eq(w.at(3), 1)
    w.reserve(100)
    check(w.capacity() >= 100)
    expect_report('exceed max_size', function() w.reserve(-1) end)
    expect_report('exceed max_size', function() w.resize(-1, 0) end)
    check_eq(w.size(), 4)
    check(w.max_size() <= 2147483647)

    local other = fx.NumbersT()
    other.push_back(5)
    w.swap(other)
    check_eq(w.size(), 1)
    check_eq(other.size(), 4)

    -- Iterators far past either end are refused at every use, never read through.
    local far = v.begin() + 1000
    expect_report('no element at this position', function() return far.value end)
    local before = v.begin() - 1
    expect_report('no element at this position', function() before.value = 1 end)
    -- An iterator keeps its vector alive after the script drops the vector.
    local keep = fx.NumbersT()
    keep.push_back(4)
    local kit = keep.begin()
    local kit2 = kit + 0
    keep = nil
    collectgarbage('collect')
    check_eq(kit.value, 4)
    check_eq(kit2.value, 4)
end

shelf = nil
collectgarbage('collect')
check_eq(fx.ItemsAlive(), 0)

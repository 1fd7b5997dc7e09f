-- nil from a script stands for no object: it reaches a class taken by pointer as null, at a cost
-- that lets a text overload win, and never matches a class taken by value or reference.

-- A pointer parameter takes nil as null; an object still arrives as itself.
check_eq(fx.NameOrNone(nil), 'none')
check_eq(fx.NameOrNone(fx.Item('cup')), 'cup')

-- (Item*) against (const char*): nil picks the text form; each kind of value still picks its own.
check_eq(fx.Describe(nil), 'no text')
check_eq(fx.Describe('x'), 'text')
check_eq(fx.Describe(fx.Item('x')), 'item')

-- By value, by reference, by const reference, and by a reference a raw item could be made into:
-- no overload can take nil, nothing is called and the call gives nothing.
local shelf = fx.Shelf()
local refused = {
    { 'NameOf', function() return fx.NameOf(nil) end,
      'Can\'t match function to call fx.NameOf, candidates are:\nfx.NameOf(const fx.Item&)\n' ..
      'Parameters are:\n* lua type: nil\nCaused by: no one can be used.\n' },
    { 'Rename', function() return fx.Rename(nil, 'x') end,
      'Can\'t match function to call fx.Rename, candidates are:\nfx.Rename(fx.Item&, const char*)\n' ..
      'Parameters are:\n* lua type: nil\n* string\nCaused by: no one can be used.\n' },
    { 'CountOf', function() return fx.CountOf(nil) end,
      'Can\'t match function to call fx.CountOf, candidates are:\nfx.CountOf(const fx.Shelf)\n' ..
      'Parameters are:\n* lua type: nil\nCaused by: no one can be used.\n' },
    { 'Shelf.Add', function() return shelf.Add(nil) end,
      'Can\'t match method to call \'fx.Shelf.Add\', candidates are:\nAdd(const fx.ItemPtrT&)\n' ..
      'Parameters are:\n* lua type: nil\nCaused by: no one can be used.\n' },
}
for _, case in ipairs(refused) do
    take_reports()
    local results = { case[2]() }
    local reports = take_reports()
    check_eq(#results, 0, case[1] .. ' gives no values')
    check_eq(#reports, 1, case[1] .. ' reports once')
    check_eq(reports[1], case[3], case[1])
end
check_eq(shelf.Count(), 0, 'nothing was added')

-- Containers of pointers keep a null element; reading it back gives nil, never an object.
local selected = shelf.Selected()
selected.push_back(nil)
check_eq(selected.size(), 1)
check_eq(selected.at(0), nil)
selected.clear()

-- A finalizer that runs while a call's arguments are converted could let go of the call's own object, or
-- of an object converted before, and the call would then run on freed memory. A gone object given for a
-- pointer is reported in the middle of the conversions (and taken as none): the report allocates nothing
-- in Lua's heap, so no finalizer runs there. Under a finalizer that ends one station at one allocation
-- after another (the collector running a whole cycle at each), the call either runs on the stations it
-- read or meets the ended one as gone, whether it ended before the call or after it.
local gone = fx.MakeStation(100)
fx.EndStation(gone)

local a, b
local function prepare()
    fx.EndStations()
    a, b = fx.MakeStation(1), fx.MakeStation(2)
end
-- The arguments are converted in an order the compiler chooses: b stands on either side of the gone one.
local function gone_second() return a.Sum(b, gone) end
local function gone_first() return a.Sum(gone, b) end

for _, case in ipairs({
    -- The call's own object: ended before the call, the call is refused (no result).
    { name = 'the object', call = gone_second, ends = function() fx.EndStation(a) end, if_ended = nil },
    -- An argument beside the gone one: ended before the call, it is taken as none.
    { name = 'an argument', call = gone_second, ends = function() fx.EndStation(b) end, if_ended = 1 },
    { name = 'an argument', call = gone_first, ends = function() fx.EndStation(b) end, if_ended = 1 },
}) do
    at_every_allocation(prepare, case.call, case.ends, function(ok, result, fired)
        check(ok, case.name .. ': ' .. tostring(result))
        check(result == 3 or (fired and result == case.if_ended),
              string.format('%s: %s (the finalizer ran: %s)', case.name, tostring(result), tostring(fired)))
    end)
end
fx.EndStations()
check(#take_reports() > 0, 'the gone station was reported')

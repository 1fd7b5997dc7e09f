-- The pair CArea.GetNearestPoint gives holds its point: its second reads as a point, also after the
-- area and every other holder of the point are gone.
local V = ko.misc.FloatVector

local function square()
    local area = qe.CArea()
    for _, p in ipairs({ V(0, 0), V(40, 0), V(40, 40), V(0, 40) }) do
        area.InsertPoint(qe.CAreaPointPtrT(qe.CAreaPoint(p)), nil)
    end
    return area
end

local cases = {
    { 'near a corner', V(2, 0), false },
    { 'near an edge', V(20, 3), true },
}
for _, case in ipairs(cases) do
    local area = square()
    local pair = area.GetNearestPoint(case[2])
    check_eq(pair.first, case[3], case[1])
    check(pair.second ~= nil, case[1])
    local x = pair.second.GetPos().X
    area = nil
    collectgarbage()
    collectgarbage()
    check_eq(pair.second.GetPos().X, x, case[1] .. ' after its area')
end

local far = square().GetNearestPoint(V(20, 20))
check_eq(far.first, false)
collectgarbage()
check(far.second == nil or far.second.get() == nil, 'far from every edge: no point')

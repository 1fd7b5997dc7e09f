-- The numeric functions of "std" and the one pseudo-random generator behind std.rand and math.random.

local function near(a, b) return math.abs(a - b) < 1e-12 end

local cases = {
    { 'abs', std.abs(-2.5), 2.5 },
    { 'abs positive', std.abs(3), 3 },
    { 'acos', std.acos(1), 0 },
    { 'asin', std.asin(1), math.pi / 2 },
    { 'atan', std.atan(1), math.pi / 4 },
    { 'atan2', std.atan2(1, -1), 3 * math.pi / 4 },
    { 'atan2 negative', std.atan2(-1, -1), -3 * math.pi / 4 },
    { 'cos', std.cos(0), 1 },
    { 'sin', std.sin(math.pi / 2), 1 },
    { 'tan', std.tan(math.pi / 4), 1 },
    { 'cosh', std.cosh(0), 1 },
    { 'sinh', std.sinh(0), 0 },
    { 'tanh', std.tanh(0), 0 },
    { 'exp', std.exp(1), math.exp(1) },
    { 'log', std.log(math.exp(2)), 2 },
    { 'log10', std.log10(1000), 3 },
    { 'sqrt', std.sqrt(16), 4 },
    { 'floor', std.floor(-1.5), -2 },
    { 'ceil', std.ceil(-1.5), -1 },
    { 'pow', std.pow(2, 10), 1024 },
    { 'atof', std.atof('3.25abc'), 3.25 },
    { 'atof sign and exponent', std.atof('  -1.5e2x'), -150 },
    { 'atof without a number', std.atof('abc'), 0 },
    { 'atof half an exponent', std.atof('2e'), 2 },
    { 'atof no hexadecimal', std.atof('0x10'), 0 },
    { 'atof no infinity', std.atof('inf'), 0 },
    { 'atof nil', std.atof(nil), 0 },
}
for _, case in ipairs(cases) do
    check(near(case[2], case[3]), case[1] .. ': expected ' .. case[3] .. ', got ' .. case[2])
end

-- Outside their domains the functions answer the numeric library's values, with no error.
check(std.sqrt(-1) ~= std.sqrt(-1), 'sqrt(-1) is not a number')
check_eq(std.log(0), -math.huge)
check_eq(std.pow(0, -1), math.huge)
check(std.acos(2) ~= std.acos(2))

-- Wrong arguments are refused by the dispatcher.
expect_report("Can't match function to call std.sqrt", function() return std.sqrt('x') end)
expect_report("Can't match function to call std.rand", function() return std.rand(1) end)

-- The fixed sequence of the generator.
std.srand(1)
check_eq(std.rand(), 41)
check_eq(std.rand(), 18467)
check_eq(std.rand(), 6334)

-- math.random continues the same sequence: 26500 is the next value.
check_eq(math.random(), (26500 % 32767) / 32767)
check_eq(std.rand(), 19169)
-- With bounds, as Lua's own math.random computes them.
check_eq(math.random(10), math.floor((15724 % 32767) / 32767 * 10) + 1)
check_eq(math.random(5, 7), math.floor((11478 % 32767) / 32767 * 3) + 5)

-- math.randomseed and std.srand restart the same generator.
math.randomseed(1)
check_eq(std.rand(), 41)
std.srand(1)
local first = math.random(100)
math.randomseed(1)
std.rand()
check_eq(std.rand(), 18467)
check(first >= 1 and first <= 100)

-- Seeds and bounds out of range never misbehave.
std.srand(-1)
local a = std.rand()
std.srand(4294967295)
check_eq(std.rand(), a, 'a seed of -1 is the all-ones seed')
math.randomseed(-1)
check_eq(std.rand(), a)
check(math.random(1e12) >= 1)
check(not pcall(math.random, 0), 'an empty interval is still an error of math.random')
check(not pcall(math.random, 1, 2, 3))
for _ = 1, 100 do
    local r = std.rand()
    check(r >= 0 and r <= 32767)
    local m = math.random()
    check(m >= 0 and m < 1)
end

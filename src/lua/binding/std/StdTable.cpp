// The registration of the table std: numeric functions, the pseudo-random generator and the string
// classes with their iterators.
#include "lua/binding/std/StdTable.h"

#include "lua/binding/std/StringClass.h"

#include "core/math/Random.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace mluabind;

namespace ko
{
namespace lua
{

namespace
{

// The leading decimal number of the text (sign, digits, fraction, exponent), 0 when there is none.
double AToF(const char* text)
{
    // A null pointer gives 0, as does any text in which no digit is found before or after the
    // decimal point.
    if (!text) return 0.0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The start is taken after the leading spaces but before the sign, so the sign is part of what
    // is converted: "  -1.5e3x" gives the text "-1.5e3", which is -1500.
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (std::isdigit(static_cast<unsigned char>(*p)))
    {
        ++p;
        digits = true;
    }
    if (*p == '.')
    {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
        {
            ++p;
            digits = true;
        }
    }
    // A lone sign or a lone point has no digits and gives 0 rather than being passed on to strtod.
    if (!digits) return 0.0;
    // The exponent is only taken when at least one digit follows 'e' and its optional sign; "2e+"
    // stops before the 'e' and converts "2".
    if (*p == 'e' || *p == 'E')
    {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (std::isdigit(static_cast<unsigned char>(*e)))
        {
            while (std::isdigit(static_cast<unsigned char>(*e))) ++e;
            p = e;
        }
    }
    // Only the part found above is converted: no hexadecimal, "inf" or "nan" forms.
    return std::strtod(std::string(start, p).c_str(), nullptr);
}

int Rand()
{
    return ko::misc::Rand();
}
void SRand(unsigned seed)
{
    ko::misc::SRand(seed);
}

// A Lua number as a bound of math.random: truncated, clamped to the int range, NaN as 0.
int BoundOf(lua_State* L, int index)
{
    const lua_Number v = luaL_checknumber(L, index);
    // NaN is the only value that is not equal to itself.
    if (!(v == v)) return 0;
    // Bounds beyond the int range clamp to its ends, so 1e10 becomes 2147483647.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    // The cast truncates towards zero: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<int>(v);
}

// Lua's math.random over the shared generator, with the 15-bit range the scripts were written for.
int MathRandom(lua_State* L)
{
    // For a nonnegative draw the remainder lies in 0..32766, so r stays below 1 and floor(r * u)
    // never reaches u. Only 32767 values of r exist, so a range such as 1..1000000 cannot produce
    // most of its numbers.
    const lua_Number r = static_cast<lua_Number>(ko::misc::Rand() % 32767) / 32767.0;
    switch (lua_gettop(L))
    {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1:
    {
        // With one argument the result lies in 1..u: r = 0.5 and u = 10 give floor(5) + 1 = 6.
        const int u = BoundOf(L, 1);
        // luaL_argcheck raises a Lua error and does not return, so an empty interval pushes
        // nothing.
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * u) + 1);
        break;
    }
    case 2:
    {
        const int l = BoundOf(L, 1);
        const int u = BoundOf(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        // The span is computed as a lua_Number because it can exceed int: l = -2147483648 and u =
        // 2147483647 give 4294967296.
        lua_pushnumber(L, std::floor(r * (static_cast<lua_Number>(u) - l + 1)) + l);
        break;
    }
    default:
        // luaL_error raises and does not return; the return keeps the lua_CFunction form.
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int MathRandomSeed(lua_State* L)
{
    // Reseeding here reseeds the generator that std.srand also seeds.
    ko::misc::SRand(mluabind::i::NumberTo<uint32_t>(luaL_checknumber(L, 1)));
    return 0;
}

using Unary = double (*)(double);

} // namespace

bool BindStd(CHost& host)
{
    NamespaceDeclaration& ns = DeclareNamespace("std");
    // Each string class comes as a namespace declaration that carries the class together with its
    // iterator classes.
    ns.AddNamespace(DeclareStringClass<char>("string")).AddNamespace(DeclareStringClass<char16_t>("wstring"));
    // The captureless lambdas become plain function pointers, through static_cast to Unary for one
    // argument and through unary + for two, so Function is given a pointer type.
    ns.AddFunction(Function("abs", static_cast<Unary>([](double x) { return std::fabs(x); })))
        .AddFunction(Function("acos", static_cast<Unary>([](double x) { return std::acos(x); })))
        .AddFunction(Function("asin", static_cast<Unary>([](double x) { return std::asin(x); })))
        .AddFunction(Function("atan", static_cast<Unary>([](double x) { return std::atan(x); })))
        .AddFunction(Function(
            "atan2", +[](double y, double x) { return std::atan2(y, x); }))
        .AddFunction(Function("ceil", static_cast<Unary>([](double x) { return std::ceil(x); })))
        .AddFunction(Function("cos", static_cast<Unary>([](double x) { return std::cos(x); })))
        .AddFunction(Function("cosh", static_cast<Unary>([](double x) { return std::cosh(x); })))
        .AddFunction(Function("exp", static_cast<Unary>([](double x) { return std::exp(x); })))
        .AddFunction(Function("floor", static_cast<Unary>([](double x) { return std::floor(x); })))
        .AddFunction(Function("log", static_cast<Unary>([](double x) { return std::log(x); })))
        .AddFunction(Function("log10", static_cast<Unary>([](double x) { return std::log10(x); })))
        .AddFunction(Function(
            "pow", +[](double x, double y) { return std::pow(x, y); }))
        .AddFunction(Function("sin", static_cast<Unary>([](double x) { return std::sin(x); })))
        .AddFunction(Function("sinh", static_cast<Unary>([](double x) { return std::sinh(x); })))
        .AddFunction(Function("sqrt", static_cast<Unary>([](double x) { return std::sqrt(x); })))
        .AddFunction(Function("tan", static_cast<Unary>([](double x) { return std::tan(x); })))
        .AddFunction(Function("tanh", static_cast<Unary>([](double x) { return std::tanh(x); })))
        .AddFunction(Function("atof", &AToF))
        .AddFunction(Function("rand", &Rand))
        .AddFunction(Function("srand", &SRand));
    host.RegisterNamespace(ns);
    return true;
}

void UseSharedRandom(lua_State* L)
{
    // lua_getglobal pushes either the math table or another value; the functions are replaced only
    // when it is a table, and the pop below runs in both cases so the stack is left as it was
    // found.
    lua_getglobal(L, "math");
    if (lua_istable(L, -1))
    {
        lua_pushcfunction(L, &MathRandom);
        lua_setfield(L, -2, "random");
        lua_pushcfunction(L, &MathRandomSeed);
        lua_setfield(L, -2, "randomseed");
    }
    lua_pop(L, 1);
}

} // namespace lua
} // namespace ko

// A small class hierarchy and free functions bound into a state, shared by the binding tests.
#pragma once

#include "lua/binding/Declare.h"
#include "lua/host/Lua.h"

#include <string>
#include <vector>

namespace bindfix
{

struct Life
{
    static int alive;
    static int destroyed;
    static void Reset() { alive = destroyed = 0; }
};

class Base
{
public:
    Base() { ++Life::alive; }
    explicit Base(int v) : value(v) { ++Life::alive; }
    Base(const Base& o) : value(o.value) { ++Life::alive; }
    Base& operator=(const Base&) = default;
    virtual ~Base()
    {
        --Life::alive;
        ++Life::destroyed;
    }
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    const char* Which() const { return "const"; }
    const char* Which() { return "mutable"; }
    const char* Kind() const { return "base"; }
    int value = 0;
};

class Derived : public Base
{
public:
    Derived() = default;
    explicit Derived(int v) : Base(v) {}
    int Twice() const { return value * 2; }
};

class Other : public Base
{
public:
    int Tag() const { return tag; }
    int tag = 7;
};

// Two sides over Base, for down- and cross-casts.
class Mixed : public Derived, public Other
{
public:
    Mixed() : Derived(3) {}
};

class Unrelated
{
public:
    virtual ~Unrelated() = default;
};

// Never declared to Lua.
struct Unbound
{
};

struct Vec2
{
    Vec2() = default;
    Vec2(float x, float y) : X(x), Y(y) {}
    float X = 0, Y = 0;
    float Dot(const Vec2& o) const { return X * o.X + Y * o.Y; }
    float Length2() const { return X * X + Y * Y; }
};

// Built implicitly from a Lua string.
struct Label
{
    explicit Label(const char* t) : text(t ? t : "") {}
    std::string text;
    const char* c_str() const { return text.c_str(); }
};

struct Holder
{
    Base inner{5};
    const int fixed = 9;
    Label label{"lab"};
    Base& Inner() { return inner; }
};

extern Base g_Native;
extern std::vector<Base*> g_Adopted;

// Binds everything under the globals, std.string included.
void Bind(ko::lua::CLua& lua);

} // namespace bindfix

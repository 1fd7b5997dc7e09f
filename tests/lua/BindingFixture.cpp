/*
 * Provides the native side of a Lua binding fixture: counters, a global Base object, an adoption
 * list, and small free functions whose results show which overload a call picked or how an
 * argument arrived. Bind registers std::string in a "std" namespace and the test classes,
 * overloaded functions, operators, policies and constants in a second namespace. g_Native is
 * shared by NativeObject, ConstNativeObject and the NativeBase constant, so a change made through
 * one is visible through the others. Bind opens and closes registration itself, so a caller must
 * not be inside a registration already.
 */
#include "BindingFixture.h"

using namespace mluabind;

namespace bindfix
{

// Both Life counters start at zero for the whole test process.
int Life::alive = 0;
int Life::destroyed = 0;
// Built from 42; no function here copies it, and each of NativeObject, ConstNativeObject and the
// NativeBase constant yields its address.
Base g_Native{42};
// Adopt appends each pointer it gets, and nothing here removes entries, so pointers collect across
// tests.
std::vector<Base*> g_Adopted;

namespace
{
// Each Pick and Amb overload returns the name of its parameter type, so a script can read which
// overload a Lua argument resolved to.
const char* PickInt(int)
{
    return "int";
}
const char* PickBool(bool)
{
    return "bool";
}
const char* AmbFloat(float)
{
    return "float";
}
const char* AmbInt(int)
{
    return "int";
}
const char* TakeBase(const Base&)
{
    return "base";
}
const char* TakeDerived(const Derived&)
{
    return "derived";
}
// Changes the argument in place, so a test can see whether the Lua object was passed by reference:
// a value of 5 reads back as 6.
const char* TakeMutable(Base& b)
{
    b.value += 1;
    return "mutable";
}
std::string Named(const Label& l)
{
    return l.text;
}
// A null pointer comes back as "null", so a nil argument shows up as text instead of being
// dereferenced.
const char* CStr(const char* s)
{
    return s ? s : "null";
}
const char* PtrOrNull(Base* b)
{
    return b ? "object" : "null";
}
int Sum3(int a, int b, int c)
{
    return a + b + c;
}
const char16_t* Wide(const char16_t* w)
{
    return w;
}
// Null gives -1, keeping nil apart from an empty string, which gives 0.
int WideLength(const char16_t* w)
{
    return w ? int(std::char_traits<char16_t>::length(w)) : -1;
}
char FirstChar(char c)
{
    return c;
}
unsigned AsUnsigned(unsigned u)
{
    return u;
}
bool AsBool(bool b)
{
    return b;
}
Base* NativeObject()
{
    return &g_Native;
}
const Base* ConstNativeObject()
{
    return &g_Native;
}
Base MakeValue(int v)
{
    return Base(v);
}
// Returns a fresh heap object; Bind registers it with MakeAdoptPolicy(-1).
Base* CreateOwned(int v)
{
    return new Base(v);
}
void Adopt(Base* b)
{
    g_Adopted.push_back(b);
}
Base* NullObject()
{
    return nullptr;
}
// Goes through Derived first because Mixed is registered with both Derived and Other as bases, so
// a direct Mixed to Base conversion would not name a single Base.
Base* AsBase(Mixed* m)
{
    return static_cast<Derived*>(m);
}
// Unbound is never registered in Bind, so this result shows how an unregistered type reaches Lua.
Unbound MakeUnregistered()
{
    return Unbound();
}
// The Six overloads differ by count and type, and each answer tells them apart: one int echoes it,
// two ints give their sum, then -1 for a string, -2 for a Vec2, -3 for a bool and -4 for three
// ints.
int Six(int a)
{
    return a;
}
int Six(int a, int b)
{
    return a + b;
}
int Six(const char*)
{
    return -1;
}
int Six(const Vec2&)
{
    return -2;
}
int Six(bool)
{
    return -3;
}
int Six(int, int, int)
{
    return -4;
}

Vec2 Add(const Vec2& a, const Vec2& b)
{
    return Vec2(a.X + b.X, a.Y + b.Y);
}
Vec2 AddNumber(const Vec2& a, float n)
{
    return Vec2(a.X + n, a.Y + n);
}
Vec2 Neg(const Vec2& a)
{
    return Vec2(-a.X, -a.Y);
}
bool Eq(const Vec2& a, const Vec2& b)
{
    return a.X == b.X && a.Y == b.Y;
}
// Orders by squared length, so Vec2(3,4) is less than Vec2(0,6) because 25 < 36.
bool Lt(const Vec2& a, const Vec2& b)
{
    return a.Length2() < b.Length2();
}
// The static string keeps the returned pointer valid after return, until the next call overwrites
// it. Coordinates are truncated, so Vec2(1.9,-2.5) prints "Vec2(1,-2)".
const char* ToString(const Vec2& a)
{
    static std::string text;
    text = "Vec2(" + std::to_string(int(a.X)) + "," + std::to_string(int(a.Y)) + ")";
    return text.c_str();
}
float GetLength2(const Vec2& v)
{
    return v.Length2();
}
// Serves as the setter of the Scale property, whose getter returns the squared length, so a value
// read back is not the value set: setting 2 on (1,1) gives (2,2), which reads as 8.
void SetScale(Vec2& v, float s)
{
    v.X *= s;
    v.Y *= s;
}
const char* StrCStr(const std::string& s)
{
    return s.c_str();
}
int StrLen(const std::string& s)
{
    return int(s.size());
}
} // namespace

void Bind(ko::lua::CLua& lua)
{
    lua.BeginRegistration();
    // c_str and size are free functions that take the string as their first argument, registered
    // as methods.
    lua.RegisterNamespace(DeclareNamespace("std").AddClass(Class<std::string>("string")
                                                               .Constructor<const char*>()
                                                               .Constructor<const std::string&>()
                                                               .Method("c_str", &StrCStr)
                                                               .Method("size", &StrLen)));
    // Which is registered twice, through const and non-const member-pointer casts. Pick, Amb, Take
    // and Six repeat a name to form overload sets, and Vec2 gets two OpAdd entries, one for
    // another vector and one for a number.
    lua.RegisterNamespace(
        DeclareNamespace("")
            .AddClass(Class<Base>("Base")
                          .Constructor<>()
                          .Constructor<int>()
                          .Constructor<const Base&>()
                          .Method("GetValue", &Base::GetValue)
                          .Method("SetValue", &Base::SetValue)
                          .Method("Which", static_cast<const char* (Base::*)() const>(&Base::Which))
                          .Method("Which", static_cast<const char* (Base::*)()>(&Base::Which))
                          .Method("Kind", &Base::Kind)
                          .Property("value", &Base::value)
                          .Constant("Limit", 10)
                          .Constant("Ratio", 0.5))
            .AddClass(Class<Derived>("Derived")
                          .Base<Base>()
                          .Constructor<>()
                          .Constructor<int>()
                          .Method("Twice", &Derived::Twice)
                          .Constant("Extra", 3))
            .AddClass(
                Class<Other>("Other").Base<Base>().Method("Tag", &Other::Tag).Property("tag", &Other::tag))
            .AddClass(Class<Mixed>("Mixed").Base<Derived>().Base<Other>().Constructor<>())
            .AddClass(Class<Unrelated>("Unrelated").Constructor<>())
            .AddClass(Class<Vec2>("Vec2")
                          .Constructor<>()
                          .Constructor<float, float>()
                          .Property("X", &Vec2::X)
                          .Property("Y", &Vec2::Y)
                          .Property("Length2", &GetLength2)
                          .Property("Scale", &GetLength2, &SetScale)
                          .Method("Dot", &Vec2::Dot)
                          .Operator(OpAdd, &Add)
                          .Operator(OpAdd, &AddNumber)
                          .Operator(OpUnm, &Neg)
                          .Operator(OpEq, &Eq)
                          .Operator(OpLt, &Lt)
                          .Operator(OpToString, &ToString))
            .AddClass(Class<Label>("Label").Constructor<const char*>().Method("c_str", &Label::c_str))
            .AddClass(Class<Holder>("Holder")
                          .Constructor<>()
                          .Property("inner", &Holder::inner)
                          .Method("Inner", &Holder::Inner)
                          .Property("fixed", &Holder::fixed)
                          .Property("label", &Holder::label))
            .AddFunction(Function("Pick", &PickInt))
            .AddFunction(Function("Pick", &PickBool))
            .AddFunction(Function("Amb", &AmbFloat))
            .AddFunction(Function("Amb", &AmbInt))
            .AddFunction(Function("Take", &TakeBase))
            .AddFunction(Function("Take", &TakeDerived))
            .AddFunction(Function("TakeMutable", &TakeMutable))
            .AddFunction(Function("Named", &Named))
            .AddFunction(Function("CStr", &CStr))
            .AddFunction(Function("PtrOrNull", &PtrOrNull))
            .AddFunction(Function("Sum3", &Sum3))
            .AddFunction(Function("Wide", &Wide))
            .AddFunction(Function("WideLength", &WideLength))
            .AddFunction(Function("FirstChar", &FirstChar))
            .AddFunction(Function("AsUnsigned", &AsUnsigned))
            .AddFunction(Function("AsBool", &AsBool))
            .AddFunction(Function("NativeObject", &NativeObject))
            .AddFunction(Function("ConstNativeObject", &ConstNativeObject))
            .AddFunction(Function("MakeValue", &MakeValue))
            .AddFunction(Function("CreateOwned", &CreateOwned, MakeAdoptPolicy(-1)))
            .AddFunction(Function("Adopt", &Adopt, MakeAdoptPolicy(1)))
            .AddFunction(Function("NullObject", &NullObject))
            .AddFunction(Function("AsBase", &AsBase))
            .AddFunction(Function("MakeUnregistered", &MakeUnregistered))
            .AddFunction(Function("Six", static_cast<int (*)(int)>(&Six)))
            .AddFunction(Function("Six", static_cast<int (*)(int, int)>(&Six)))
            .AddFunction(Function("Six", static_cast<int (*)(const char*)>(&Six)))
            .AddFunction(Function("Six", static_cast<int (*)(const Vec2&)>(&Six)))
            .AddFunction(Function("Six", static_cast<int (*)(bool)>(&Six)))
            .AddFunction(Function("Six", static_cast<int (*)(int, int, int)>(&Six)))
            .AddConstant(Constant("GlobalLimit", 99))
            .AddConstant(Constant("NativeBase", &g_Native)));
    // Closes the registration opened at the top of Bind; every class and function above must be
    // declared before this call.
    lua.EndRegistration();
}

} // namespace bindfix

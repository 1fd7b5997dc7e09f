// Two-component value type used for positions and sizes across the engine.
#pragma once

#include <cstdint>

namespace ko
{
namespace misc
{

template <class T> struct Vector
{
    T x;
    T y;

    Vector() : x(0), y(0) {}
    Vector(T ax, T ay) : x(ax), y(ay) {}
    // Mixed arguments convert per component; float to int truncates toward zero.
    template <class A, class B> Vector(A ax, B ay) : x(static_cast<T>(ax)), y(static_cast<T>(ay)) {}
    template <class U> explicit Vector(const Vector<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y)) {}

    Vector operator+(const Vector& o) const { return Vector(T(x + o.x), T(y + o.y)); }
    Vector operator-(const Vector& o) const { return Vector(T(x - o.x), T(y - o.y)); }
    Vector operator-() const { return Vector(T(-x), T(-y)); }
    Vector& operator+=(const Vector& o)
    {
        x = T(x + o.x);
        y = T(y + o.y);
        return *this;
    }
    Vector& operator-=(const Vector& o)
    {
        x = T(x - o.x);
        y = T(y - o.y);
        return *this;
    }
    bool operator==(const Vector& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector& o) const { return !(*this == o); }

    T Dot(const Vector& o) const { return T(x * o.x + y * o.y); }
    // With the other kind of vector both are taken as floats.
    template <class U> float Dot(const Vector<U>& o) const
    {
        return static_cast<float>(x) * static_cast<float>(o.x) +
               static_cast<float>(y) * static_cast<float>(o.y);
    }
    T ModSqr() const { return T(x * x + y * y); }

    static Vector ScaledBy(T factor, const Vector& v) { return Vector(T(factor * v.x), T(factor * v.y)); }
};

typedef Vector<float> FloatVector;
typedef Vector<int> IntVector;
typedef Vector<short> ShortVector;

inline FloatVector operator*(const FloatVector& v, float f)
{
    return FloatVector(v.x * f, v.y * f);
}
inline FloatVector operator/(const FloatVector& v, float f)
{
    return FloatVector(v.x / f, v.y / f);
}
inline FloatVector operator/(const FloatVector& v, int i)
{
    return FloatVector(v.x / i, v.y / i);
}
inline IntVector operator*(const IntVector& v, int i)
{
    return IntVector(v.x * i, v.y * i);
}

// Integer position moved by a float offset: the sum is truncated; the offset alone is truncated for
// the difference.
inline IntVector operator+(const IntVector& a, const FloatVector& b)
{
    return IntVector(static_cast<int>(a.x + b.x), static_cast<int>(a.y + b.y));
}
inline IntVector operator-(const IntVector& a, const FloatVector& b)
{
    return IntVector(a.x - static_cast<int>(b.x), a.y - static_cast<int>(b.y));
}

} // namespace misc
} // namespace ko

// Two-component value type used for positions and sizes across the engine.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace ko
{
namespace misc
{

namespace detail
{
// Float to integer truncates toward zero; values the int cannot hold saturate and NaN gives 0, so
// script-supplied numbers never reach an undefined conversion. A narrower integer keeps the low bits.
inline int TruncToInt(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

template <class T, class U> inline T NumCast(U v)
{
    if constexpr (std::is_integral<T>::value && std::is_floating_point<U>::value)
        return static_cast<T>(TruncToInt(static_cast<float>(v)));
    else
        return static_cast<T>(v);
}
// Integer arithmetic of the value types wraps in the width of the type, as the 32-bit arithmetic of
// scripts' positions always has, instead of overflowing (undefined): computed in 64 unsigned bits,
// whose low bits are the wrapped result. Floats compute as they are.
template <class T> inline T WrapOf(uint64_t v)
{
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(v));
}
template <class T> inline T Add(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return WrapOf<T>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    else
        return a + b;
}
template <class T> inline T Sub(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return WrapOf<T>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    else
        return a - b;
}
template <class T> inline T Mul(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return WrapOf<T>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    else
        return a * b;
}
template <class T> inline T Neg(T a)
{
    if constexpr (std::is_integral<T>::value)
        return WrapOf<T>(0 - static_cast<uint64_t>(a));
    else
        return -a;
}
// Integer division by a non-zero divisor; the one quotient that does not fit (INT_MIN / -1) wraps.
template <class T> inline T Div(T a, T b)
{
    if constexpr (std::is_integral<T>::value)
        return WrapOf<T>(static_cast<uint64_t>(static_cast<int64_t>(a) / static_cast<int64_t>(b)));
    else
        return a / b;
}
} // namespace detail

template <class T> struct Vector
{
    T x;
    T y;

    Vector() : x(0), y(0) {}
    Vector(T ax, T ay) : x(ax), y(ay) {}
    // Mixed arguments convert per component; float to int truncates toward zero.
    template <class A, class B> Vector(A ax, B ay) : x(detail::NumCast<T>(ax)), y(detail::NumCast<T>(ay)) {}
    template <class U>
    explicit Vector(const Vector<U>& o) : x(detail::NumCast<T>(o.x)), y(detail::NumCast<T>(o.y))
    {
    }

    Vector operator+(const Vector& o) const { return Vector(detail::Add(x, o.x), detail::Add(y, o.y)); }
    Vector operator-(const Vector& o) const { return Vector(detail::Sub(x, o.x), detail::Sub(y, o.y)); }
    Vector operator-() const { return Vector(detail::Neg(x), detail::Neg(y)); }
    Vector& operator+=(const Vector& o)
    {
        x = detail::Add(x, o.x);
        y = detail::Add(y, o.y);
        return *this;
    }
    Vector& operator-=(const Vector& o)
    {
        x = detail::Sub(x, o.x);
        y = detail::Sub(y, o.y);
        return *this;
    }
    bool operator==(const Vector& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector& o) const { return !(*this == o); }

    T Dot(const Vector& o) const { return detail::Add(detail::Mul(x, o.x), detail::Mul(y, o.y)); }
    // With the other kind of vector both are taken as floats.
    template <class U> float Dot(const Vector<U>& o) const
    {
        return static_cast<float>(x) * static_cast<float>(o.x) +
               static_cast<float>(y) * static_cast<float>(o.y);
    }
    T ModSqr() const { return detail::Add(detail::Mul(x, x), detail::Mul(y, y)); }

    static Vector ScaledBy(T factor, const Vector& v)
    {
        return Vector(detail::Mul(factor, v.x), detail::Mul(factor, v.y));
    }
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
    return IntVector(detail::Mul(v.x, i), detail::Mul(v.y, i));
}

// Integer position moved by a float offset: the sum is truncated; the offset alone is truncated for
// the difference.
inline IntVector operator+(const IntVector& a, const FloatVector& b)
{
    return IntVector(detail::TruncToInt(a.x + b.x), detail::TruncToInt(a.y + b.y));
}
inline IntVector operator-(const IntVector& a, const FloatVector& b)
{
    return IntVector(detail::Sub(a.x, detail::TruncToInt(b.x)), detail::Sub(a.y, detail::TruncToInt(b.y)));
}

} // namespace misc
} // namespace ko

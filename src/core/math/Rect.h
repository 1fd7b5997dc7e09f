// Axis-aligned rectangle (x, y, width, height); the right edge is x + width, the bottom y + height.
#pragma once

#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

template <class T> struct Rect
{
    T x;
    T y;
    T width;
    T height;

    Rect() : x(0), y(0), width(0), height(0) {}
    template <class A, class B, class C, class D>
    Rect(A ax, B ay, C aw, D ah)
        : x(detail::NumCast<T>(ax)), y(detail::NumCast<T>(ay)), width(detail::NumCast<T>(aw)),
          height(detail::NumCast<T>(ah))
    {
    }
    // From two opposite corners in any order: the size is never negative.
    Rect(const Vector<T>& a, const Vector<T>& b)
        : x(a.x < b.x ? a.x : b.x), y(a.y < b.y ? a.y : b.y),
          width(a.x < b.x ? detail::Sub(b.x, a.x) : detail::Sub(a.x, b.x)),
          height(a.y < b.y ? detail::Sub(b.y, a.y) : detail::Sub(a.y, b.y))
    {
    }
    template <class U>
    explicit Rect(const Rect<U>& o)
        : x(detail::NumCast<T>(o.x)), y(detail::NumCast<T>(o.y)), width(detail::NumCast<T>(o.width)),
          height(detail::NumCast<T>(o.height))
    {
    }

    T Right() const { return detail::Add(x, width); }
    T Bottom() const { return detail::Add(y, height); }

    bool operator==(const Rect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    // Rectangles that only touch do not intersect.
    bool IsIntersects(const Rect& r) const
    {
        return x < r.Right() && y < r.Bottom() && r.x < Right() && r.y < Bottom();
    }

    // Touching rectangles give a zero-width or zero-height result; disjoint ones the zero rectangle.
    Rect GetIntersection(const Rect& r) const
    {
        T left = x > r.x ? x : r.x;
        T top = y > r.y ? y : r.y;
        T right = Right() < r.Right() ? Right() : r.Right();
        T bottom = Bottom() < r.Bottom() ? Bottom() : r.Bottom();
        if (right < left || bottom < top) return Rect();
        return Rect(left, top, detail::Sub(right, left), detail::Sub(bottom, top));
    }

    // An empty rectangle takes part like any other.
    Rect GetUnion(const Rect& r) const
    {
        T left = x < r.x ? x : r.x;
        T top = y < r.y ? y : r.y;
        T right = Right() > r.Right() ? Right() : r.Right();
        T bottom = Bottom() > r.Bottom() ? Bottom() : r.Bottom();
        return Rect(left, top, detail::Sub(right, left), detail::Sub(bottom, top));
    }

    bool IsContains(const Rect& r) const
    {
        return r.x >= x && r.y >= y && r.Right() <= Right() && r.Bottom() <= Bottom();
    }

    // Left and top edges are inside, right and bottom edges outside.
    template <class U> bool IsContains(U px, U py) const
    {
        return x <= px && px < Right() && y <= py && py < Bottom();
    }
};

typedef Rect<float> FloatRect;
typedef Rect<int> IntRect;
typedef Rect<short> ShortRect;

} // namespace misc
} // namespace ko

// Four-corner polygon in order around its outline (from a rectangle: top-left, top-right,
// bottom-right, bottom-left); images and widgets are drawn into it.
#pragma once

#include "core/math/FloatMatrix.h"
#include "core/math/Rect.h"
#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

template <int N> struct Poly
{
    Vector<float> points[N];

    Poly() {}

    // Index taken modulo N, so a script's bad index never leaves the polygon.
    Vector<float>& Point(unsigned int i) { return points[i % N]; }
    const Vector<float>& Point(unsigned int i) const { return points[i % N]; }

    Poly operator+(const Vector<float>& v) const
    {
        Poly r(*this);
        r += v;
        return r;
    }
    Poly operator-(const Vector<float>& v) const
    {
        Poly r(*this);
        r -= v;
        return r;
    }
    Poly& operator+=(const Vector<float>& v)
    {
        for (auto& p : points) p += v;
        return *this;
    }
    Poly& operator-=(const Vector<float>& v)
    {
        for (auto& p : points) p -= v;
        return *this;
    }
    Poly operator*(float f) const
    {
        Poly r(*this);
        r *= f;
        return r;
    }
    Poly& operator*=(float f)
    {
        for (auto& p : points) p = p * f;
        return *this;
    }
    Poly operator*(const FloatMatrix& t) const
    {
        Poly r(*this);
        r *= t;
        return r;
    }
    Poly& operator*=(const FloatMatrix& t)
    {
        for (auto& p : points) p = p * t;
        return *this;
    }
    bool operator==(const Poly& o) const
    {
        for (int i = 0; i < N; ++i)
            if (points[i] != o.points[i]) return false;
        return true;
    }
    bool operator!=(const Poly& o) const { return !(*this == o); }

    Rect<float> GetBoundingRect() const
    {
        Vector<float> lo = points[0], hi = points[0];
        for (const auto& p : points)
        {
            if (p.x < lo.x) lo.x = p.x;
            if (p.y < lo.y) lo.y = p.y;
            if (p.x > hi.x) hi.x = p.x;
            if (p.y > hi.y) hi.y = p.y;
        }
        return Rect<float>(lo, hi);
    }

    // Convex polygons of either winding. Points on an edge count as outside, as does every point of a
    // polygon whose third edge has no length, and a point or corner that is not finite.
    bool IsContains(float x, float y) const;
};

typedef Poly<4> Poly4;

template <> inline bool Poly<4>::IsContains(float x, float y) const
{
    auto cross = [&](int j, int i)
    {
        float ex = points[i].x - points[j].x;
        float ey = points[i].y - points[j].y;
        float qx = x - points[j].x;
        float qy = y - points[j].y;
        return qx * ey - qy * ex;
    };
    // Written as "not at least" so a NaN product (a point or corner taken through a singular matrix's
    // inverse) is outside like any other failed test.
    float r = cross(2, 3);
    if (!(r * cross(3, 0) >= 0.001f)) return false;
    if (!(r * cross(0, 1) >= 0.001f)) return false;
    if (!(r * cross(1, 2) >= 0.001f)) return false;
    return true;
}

inline Poly4 Poly4FromRect(const Rect<float>& r)
{
    Poly4 p;
    p.points[0] = Vector<float>(r.x, r.y);
    p.points[1] = Vector<float>(r.x + r.width, r.y);
    p.points[2] = Vector<float>(r.x + r.width, r.y + r.height);
    p.points[3] = Vector<float>(r.x, r.y + r.height);
    return p;
}

inline Poly4 Poly4FromPoints(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                             const Vector<float>& d)
{
    Poly4 p;
    p.points[0] = a;
    p.points[1] = b;
    p.points[2] = c;
    p.points[3] = d;
    return p;
}

} // namespace misc
} // namespace ko

// A two-component value (position, size, offset) passed by value everywhere.
#pragma once

namespace ko::misc
{

template <typename T> struct Vector
{
    T x = 0;
    T y = 0;

    Vector() = default;
    Vector(T x_, T y_) : x(x_), y(y_) {}

    bool operator==(const Vector& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector& o) const { return !(*this == o); }
};

using FloatVector = Vector<float>;
using IntVector = Vector<int>;

} // namespace ko::misc

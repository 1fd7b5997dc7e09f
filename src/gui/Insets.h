// Inner margins of a widget or layout box, in the order left, right, top, bottom.
#pragma once

namespace ko::gui
{

template <class T> struct Insets
{
    T left;
    T right;
    T top;
    T bottom;

    Insets() : left(0), right(0), top(0), bottom(0) {}
    Insets(T l, T r, T t, T b) : left(l), right(r), top(t), bottom(b) {}

    bool operator==(const Insets& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
    bool operator!=(const Insets& o) const { return !(*this == o); }
};

typedef Insets<float> FloatInsets;
typedef Insets<int> IntInsets;

} // namespace ko::gui

// 3x3 transformation matrix for row vectors: a point (x, y) becomes (x, y, 1) times the matrix, so the
// translation sits in the third row and A * B applies A first.
#pragma once

#include "core/math/Vector.h"

namespace ko
{
namespace misc
{

struct FloatMatrix
{
    float m[3][3];

    // Identity, so a default-built member transforms nothing.
    FloatMatrix();
    FloatMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                float m22);

    // Element (row, column); indices outside 0..2 read as 0.
    float Elem(int row, int column) const;

    FloatMatrix Multiply(const FloatMatrix& b) const;
    FloatMatrix& MultiplyBy(const FloatMatrix& b);

    FloatMatrix operator*(const FloatMatrix& b) const { return Multiply(b); }
    FloatMatrix& operator*=(const FloatMatrix& b) { return MultiplyBy(b); }
    FloatMatrix operator+(const FloatMatrix& b) const;
    FloatMatrix operator-(const FloatMatrix& b) const;
    FloatMatrix operator-() const;
    FloatMatrix operator*(float f) const;
    FloatMatrix operator/(float f) const;
    bool operator==(const FloatMatrix& b) const;
    bool operator!=(const FloatMatrix& b) const { return !(*this == b); }
};

FloatMatrix MatrixIdentity();
FloatMatrix MatrixTranslation(float tx, float ty);
FloatMatrix MatrixScale(float sx, float sy);
FloatMatrix MatrixRotation(float angle);
// Rotation about the point (x, y).
FloatMatrix MatrixRotation(float angle, float x, float y);
// Inverse by adjugate and determinant, divided element by element; a singular matrix gives non-finite
// elements.
FloatMatrix MatrixInvert(const FloatMatrix& m);
// Same, also telling whether every element of the inverse came out finite.
FloatMatrix MatrixInvert(const FloatMatrix& m, bool* invertible);

inline FloatVector operator*(const FloatVector& p, const FloatMatrix& t)
{
    return FloatVector(p.x * t.m[0][0] + p.y * t.m[1][0] + t.m[2][0],
                       p.x * t.m[0][1] + p.y * t.m[1][1] + t.m[2][1]);
}

// Integer points are transformed as floats and truncated toward zero.
inline IntVector operator*(const IntVector& p, const FloatMatrix& t)
{
    FloatVector r = FloatVector(static_cast<float>(p.x), static_cast<float>(p.y)) * t;
    return IntVector(detail::TruncToInt(r.x), detail::TruncToInt(r.y));
}

inline FloatVector& operator*=(FloatVector& p, const FloatMatrix& t)
{
    p = p * t;
    return p;
}

} // namespace misc
} // namespace ko

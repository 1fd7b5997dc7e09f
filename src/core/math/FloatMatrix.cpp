/*
 * Implements the 3x3 row-vector transform: element-wise arithmetic, the matrix product, factories
 * for identity, translation, scale and rotation, and inversion by adjugate over determinant.
 * Transforms compose by Multiply, so a chain such as shift, rotate, shift back applies left to
 * right to a point.
 */
#include "core/math/FloatMatrix.h"

#include <cmath>

namespace ko
{
namespace misc
{

FloatMatrix::FloatMatrix() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

FloatMatrix::FloatMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                         float m21, float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
{
}

float FloatMatrix::Elem(int row, int column) const
{
    // Any index outside 0..2 reads as 0.0f rather than going past the array; for example, Elem(3,
    // 0) gives 0.
    if (row < 0 || row > 2 || column < 0 || column > 2) return 0.0f;
    return m[row][column];
}

FloatMatrix FloatMatrix::Multiply(const FloatMatrix& b) const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return c;
}

FloatMatrix& FloatMatrix::MultiplyBy(const FloatMatrix& b)
{
    *this = Multiply(b);
    return *this;
}

FloatMatrix FloatMatrix::operator+(const FloatMatrix& b) const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.m[i][j] = m[i][j] + b.m[i][j];
    return c;
}

FloatMatrix FloatMatrix::operator-(const FloatMatrix& b) const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.m[i][j] = m[i][j] - b.m[i][j];
    return c;
}

FloatMatrix FloatMatrix::operator-() const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.m[i][j] = -m[i][j];
    return c;
}

FloatMatrix FloatMatrix::operator*(float f) const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.m[i][j] = m[i][j] * f;
    return c;
}

FloatMatrix FloatMatrix::operator/(float f) const
{
    FloatMatrix c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c.m[i][j] = m[i][j] / f;
    return c;
}

bool FloatMatrix::operator==(const FloatMatrix& b) const
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != b.m[i][j]) return false;
    return true;
}

FloatMatrix MatrixIdentity()
{
    return FloatMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

FloatMatrix MatrixTranslation(float tx, float ty)
{
    // The offsets sit in the third row, where the point's implicit 1 picks them up: (2, 3) moved
    // by (10, 20) gives (12, 23).
    return FloatMatrix(1, 0, 0, 0, 1, 0, tx, ty, 1);
}

FloatMatrix MatrixScale(float sx, float sy)
{
    return FloatMatrix(sx, 0, 0, 0, sy, 0, 0, 0, 1);
}

FloatMatrix MatrixRotation(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    // (1, 0) becomes (c, s), so an angle of pi/2 turns (1, 0) to about (0, 1), from +x toward +y.
    return FloatMatrix(c, s, 0, -s, c, 0, 0, 0, 1);
}

FloatMatrix MatrixRotation(float angle, float x, float y)
{
    // Move (x, y) to the origin, rotate, then move back. Reversing the factors would rotate about
    // (-x, -y) instead.
    return MatrixTranslation(-x, -y) * MatrixRotation(angle) * MatrixTranslation(x, y);
}

FloatMatrix MatrixInvert(const FloatMatrix& a, bool* invertible)
{
    const float(&m)[3][3] = a.m;
    // Cofactor expansion along the first row.
    const float det = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * m[0][0] -
                      (m[2][2] * m[1][0] - m[1][2] * m[2][0]) * m[0][1] +
                      (m[2][1] * m[1][0] - m[1][1] * m[2][0]) * m[0][2];
    // Transposed cofactors (the adjugate), given row by row; the division by det below turns them
    // into the inverse.
    FloatMatrix r(m[1][1] * m[2][2] - m[1][2] * m[2][1], -(m[0][1] * m[2][2] - m[2][1] * m[0][2]),
                  m[0][1] * m[1][2] - m[0][2] * m[1][1], -(m[1][0] * m[2][2] - m[1][2] * m[2][0]),
                  m[0][0] * m[2][2] - m[2][0] * m[0][2], -(m[0][0] * m[1][2] - m[1][0] * m[0][2]),
                  m[1][0] * m[2][1] - m[1][1] * m[2][0], -(m[0][0] * m[2][1] - m[0][1] * m[2][0]),
                  m[0][0] * m[1][1] - m[1][0] * m[0][1]);
    // No test for a zero determinant: the elements become infinite or NaN, so a point taken through
    // the inverse of a flattened transform is nowhere (never inside a shape).
    bool ok = det != 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            r.m[i][j] /= det;
            // ok stays true only when det is non-zero and every quotient is finite.
            ok = ok && std::isfinite(r.m[i][j]);
        }
    // invertible may be null, which is what the one-argument overload passes.
    if (invertible) *invertible = ok;
    return r;
}

FloatMatrix MatrixInvert(const FloatMatrix& m)
{
    return MatrixInvert(m, nullptr);
}

} // namespace misc
} // namespace ko

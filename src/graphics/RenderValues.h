// Stand-ins for the value types (vector, matrix, four-corner polygon, colour) that the render state
// and the batcher need, with the same member names as the shared ones so that switching is a change
// of the aliases below only.
#pragma once

#include <cstdint>

namespace ko::graphics
{

namespace rv
{

struct Vector
{
    float x = 0;
    float y = 0;
    Vector() = default;
    Vector(float ax, float ay) : x(ax), y(ay) {}
};

// 3 x 3, row vectors: (x, y, 1) times the matrix; the translation is the third row.
struct FloatMatrix
{
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    FloatMatrix operator*(const FloatMatrix& b) const
    {
        FloatMatrix r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
};

inline Vector operator*(const Vector& p, const FloatMatrix& t)
{
    return Vector(p.x * t.m[0][0] + p.y * t.m[1][0] + t.m[2][0],
                  p.x * t.m[0][1] + p.y * t.m[1][1] + t.m[2][1]);
}

inline FloatMatrix MatrixIdentity()
{
    return FloatMatrix();
}
inline FloatMatrix MatrixScale(float sx, float sy)
{
    FloatMatrix r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    return r;
}
inline FloatMatrix MatrixTranslation(float tx, float ty)
{
    FloatMatrix r;
    r.m[2][0] = tx;
    r.m[2][1] = ty;
    return r;
}

struct Poly4
{
    Vector points[4];
};

struct Color
{
    int16_t red = 255;
    int16_t green = 255;
    int16_t blue = 255;
    int16_t alpha = 255;
    void InitFromARGB(uint32_t packed)
    {
        alpha = int16_t(packed >> 24);
        red = int16_t((packed >> 16) & 0xFF);
        green = int16_t((packed >> 8) & 0xFF);
        blue = int16_t(packed & 0xFF);
    }
    uint32_t ToARGB() const
    {
        return ((uint32_t(alpha) & 0xFF) << 24) | ((uint32_t(red) & 0xFF) << 16) |
               ((uint32_t(green) & 0xFF) << 8) | (uint32_t(blue) & 0xFF);
    }
};

} // namespace rv

using Vector = rv::Vector;
using FloatMatrix = rv::FloatMatrix;
using Poly4 = rv::Poly4;
using Color = rv::Color;
using rv::MatrixIdentity;
using rv::MatrixScale;
using rv::MatrixTranslation;

} // namespace ko::graphics

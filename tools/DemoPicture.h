// The painting kit of the demo's generated pictures: an RGBA picture painted layer by layer from signed
// distances of simple shapes, with smoothed edges, and the demo's common colours.
#pragma once

#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ko::tools::demo
{

struct Rgba
{
    float r, g, b, a;
};

inline Rgba Lerp(const Rgba& x, const Rgba& y, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline Rgba Shade(const Rgba& c, float k)
{
    return {c.r * k, c.g * k, c.b * k, c.a};
}

inline Rgba WithAlpha(const Rgba& c, float a)
{
    return {c.r, c.g, c.b, a};
}

// Coverage of a shape edge: 1 inside, 0 outside, a one-pixel ramp across the edge (signed distance,
// negative inside).
inline float Cover(float distance)
{
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Signed distance to a rounded rectangle.
inline float RoundRect(float x, float y, float x0, float y0, float x1, float y1, float radius)
{
    const float qx = std::fabs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius);
    const float qy = std::fabs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

inline float Ellipse(float x, float y, float cx, float cy, float rx, float ry)
{
    const float d = std::hypot((x - cx) / rx, (y - cy) / ry);
    return (d - 1.0f) * std::min(rx, ry);
}

// Signed distance to the segment (ax, ay)-(bx, by) thickened by half the width.
inline float Segment(float x, float y, float ax, float ay, float bx, float by, float width)
{
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(x - ax - vx * t, y - ay - vy * t) - width / 2;
}

// An RGBA picture painted layer by layer; each layer is blended over what is there.
class Picture
{
public:
    Picture(int width, int height, Rgba fill = {0, 0, 0, 0})
        : m_Width(width), m_Height(height), m_Pixels(std::size_t(width) * height, fill)
    {
    }

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Rgba& At(int x, int y) { return m_Pixels[std::size_t(y) * m_Width + x]; }
    const Rgba& At(int x, int y) const { return m_Pixels[std::size_t(y) * m_Width + x]; }

    // colour(x, y) gives the layer's colour at a pixel centre; its alpha is the layer's coverage there.
    void Layer(const std::function<Rgba(float, float)>& colour)
    {
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                const Rgba c = colour(float(x) + 0.5f, float(y) + 0.5f);
                if (c.a <= 0) continue;
                Rgba& d = At(x, y);
                const float a = std::min(c.a, 1.0f);
                const float out = a + d.a * (1 - a);
                if (out <= 0) continue;
                d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
                d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
                d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
                d.a = out;
            }
    }

    // A shape: colour inside where distance(x, y) < 0, edges smoothed.
    template <typename Distance, typename Colour> void Fill(Distance distance, Colour colour)
    {
        Layer(
            [&](float x, float y)
            {
                const float k = Cover(distance(x, y));
                if (k <= 0) return Rgba{0, 0, 0, 0};
                const Rgba c = colour(x, y);
                return WithAlpha(c, c.a * k);
            });
    }

    bool Save(const std::string& path, bool withAlpha) const
    {
        const int channels = withAlpha ? 4 : 3;
        return WritePngFile(path, m_Width, m_Height, withAlpha, 9,
                            [&](int y, png_byte* row)
                            {
                                for (int x = 0; x < m_Width; ++x)
                                {
                                    const Rgba& c = At(x, y);
                                    const float v[4] = {c.r, c.g, c.b, c.a};
                                    for (int i = 0; i < channels; ++i)
                                        row[x * channels + i] =
                                            png_byte(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 255));
                                }
                            });
    }

private:
    int m_Width, m_Height;
    std::vector<Rgba> m_Pixels;
};

// The share of its light a scene keeps at (x, y) under a vignette: none lost in the middle, depth lost in
// the corners and beyond an ellipse through them.
inline float Vignette(float x, float y, float width, float height, float depth)
{
    const float dx = (x - width / 2) / (width / 2), dy = (y - height / 2) / (height / 2);
    return 1 - depth * std::min(1.0f, (dx * dx + dy * dy) * 0.5f);
}

inline Rgba Solid(float r, float g, float b)
{
    return {r, g, b, 1};
}

const Rgba kInk = Solid(0.12f, 0.09f, 0.07f);
const Rgba kBrass = Solid(0.80f, 0.64f, 0.30f);
const Rgba kBrassLight = Solid(0.95f, 0.80f, 0.40f);
const Rgba kBrassDark = Solid(0.45f, 0.33f, 0.12f);
const Rgba kPaper = Solid(0.93f, 0.88f, 0.74f);
const Rgba kOak = Solid(0.45f, 0.29f, 0.16f);
const Rgba kOakDark = Solid(0.24f, 0.14f, 0.08f);
const Rgba kOakLight = Solid(0.62f, 0.43f, 0.25f);

} // namespace ko::tools::demo

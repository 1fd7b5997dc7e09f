// Paints the bundled demo's pictures from gradients and simple shapes and writes them as PNG files:
// the attic background (1024 x 768) shown by the demo's first screen and the menu, the attic level's own
// scene (1024 x 640, gfx/attic_level.png, with the clutter of DemoGameClutter.h), the dust mote (16 x 16,
// with alpha) of its particle effect, the button strip, the edit field's box and caret, and the four cursors.
// The demo game's own pictures (the study, objects, widget parts...) come from DemoGamePictures.h.
// Usage: demoassets [demo folder]   (default "demo"; writes <folder>/gfx/attic.png, attic_level.png,
// mote.png, button.png, edit.png, caret.png, cursor_*.png and the game's pictures)
#include "DemoGamePictures.h"
#include "PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 1024;

struct Rgb
{
    float r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

class Canvas
{
public:
    explicit Canvas(int height) : m_Height(height), m_Pixels(std::size_t(kWidth) * height, Rgb{0, 0, 0}) {}

    int Height() const { return m_Height; }
    Rgb& At(int x, int y) { return m_Pixels[std::size_t(y) * kWidth + x]; }

    // Paints every pixel for which colour(x, y, out) answers true, blended by alpha.
    template <typename F> void Paint(int x0, int y0, int x1, int y1, float alpha, F colour)
    {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kWidth), y1 = std::min(y1, m_Height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                Rgb c;
                if (colour(float(x) + 0.5f, float(y) + 0.5f, c)) At(x, y) = Mix(At(x, y), c, alpha);
            }
    }

    bool Save(const std::string& path) const
    {
        return ko::tools::WritePngFile(
            path, kWidth, m_Height, false, 9,
            [this](int y, png_byte* row)
            {
                for (int x = 0; x < kWidth; ++x)
                {
                    const Rgb& c = m_Pixels[std::size_t(y) * kWidth + x];
                    row[x * 3] = png_byte(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
                    row[x * 3 + 1] = png_byte(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
                    row[x * 3 + 2] = png_byte(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
                }
            });
    }

private:
    int m_Height;
    std::vector<Rgb> m_Pixels;
};

// Whether (x, y) lies inside the convex polygon given clockwise or counter-clockwise.
bool InsidePolygon(const std::vector<std::pair<float, float>>& p, float x, float y)
{
    bool inside = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            inside = !inside;
    return inside;
}

const Rgb kWoodDark{0.20f, 0.12f, 0.07f};
const Rgb kWood{0.42f, 0.27f, 0.15f};
const Rgb kWoodLight{0.58f, 0.40f, 0.23f};
const Rgb kNight{0.05f, 0.08f, 0.20f};
const Rgb kMoon{0.85f, 0.88f, 0.95f};

// The room's heights: the menu's picture is 768 high; the level's scene is 640 high, its heights scaled
// by 640 / 768 and its round window kept round (a picture squeezed to fit would make it an oval).
struct Room
{
    int height;
    float sy;     // the scale of the heights
    float radius; // the round window's
    int floorTop;
    float Y(float y) const { return y * sy; }
};

const Room kMenuRoom{768, 1.0f, 70, 520};
const Room kLevelRoom{640, 640.0f / 768.0f, 62, 433};

void PaintWall(Canvas& c, const Room& room)
{
    const int floorTop = room.floorTop;
    // Vertical planks, each a little lighter or darker, with a shaded seam between them.
    c.Paint(0, 0, kWidth, floorTop, 1.0f,
            [&](float x, float y, Rgb& out)
            {
                const int plank = int(x) / 64;
                const float tone = 0.85f + 0.15f * float((plank * 37) % 5) / 4.0f;
                const float u = std::fmod(x, 64.0f);
                const float seam = u < 3.0f ? 0.55f : (u > 61.0f ? 0.8f : 1.0f);
                const float grain = 0.97f + 0.03f * std::sin(y * 0.05f + float(plank) * 1.7f);
                out = Scale(Mix(kWood, kWoodLight, y / floorTop * 0.4f), tone * seam * grain);
                return true;
            });
}

void PaintFloor(Canvas& c, const Room& room)
{
    const int floorTop = room.floorTop, height = room.height;
    // Boards running into the room, their seams converging on a vanishing point above the window.
    c.Paint(0, floorTop, kWidth, height, 1.0f,
            [&](float x, float y, Rgb& out)
            {
                const float depth = (y - floorTop) / float(height - floorTop); // 0 far, 1 near
                const float spread = (x - 512.0f) / (0.25f + depth * 0.75f);
                const float u = std::fmod(spread + 4096.0f, 96.0f);
                const float seam = u < 4.0f ? 0.6f : 1.0f;
                out = Scale(Mix(kWoodDark, kWood, 0.3f + depth * 0.7f), seam);
                return true;
            });
    // The skirting board.
    c.Paint(0, floorTop - 14, kWidth, floorTop, 1.0f,
            [&](float, float y, Rgb& out)
            {
                out = Mix(kWoodLight, kWoodDark, (y - (floorTop - 14)) / 14.0f);
                return true;
            });
}

void PaintRoof(Canvas& c, const Room& room)
{
    const auto Y = [&](float y) { return room.Y(y); };
    // The sloping roof seen from inside: two dark rafters meeting at the ridge, with shade under them.
    const std::vector<std::pair<float, float>> left = {{0, Y(330)}, {0, Y(250)}, {512, Y(-40)}, {512, Y(40)}};
    const std::vector<std::pair<float, float>> right = {
        {1024, Y(330)}, {1024, Y(250)}, {512, Y(-40)}, {512, Y(40)}};
    const std::vector<std::pair<float, float>> shadeL = {{0, 0}, {512, 0}, {512, Y(40)}, {0, Y(330)}};
    const std::vector<std::pair<float, float>> shadeR = {{1024, 0}, {512, 0}, {512, Y(40)}, {1024, Y(330)}};
    const int roofBottom = int(Y(340));
    for (const auto* shade : {&shadeL, &shadeR})
        c.Paint(0, 0, kWidth, roofBottom, 0.65f,
                [&](float x, float y, Rgb& out)
                {
                    out = Scale(kWoodDark, 0.5f);
                    return InsidePolygon(*shade, x, y);
                });
    for (const auto* rafter : {&left, &right})
        c.Paint(0, 0, kWidth, roofBottom, 1.0f,
                [&](float x, float y, Rgb& out)
                {
                    out = Mix(kWoodDark, kWood, 0.2f + 0.2f * std::sin(x * 0.02f));
                    return InsidePolygon(*rafter, x, y);
                });
    // A crossbeam.
    const int beamTop = int(Y(228)), beamBottom = int(Y(252));
    c.Paint(0, beamTop, kWidth, beamBottom, 1.0f,
            [&](float, float y, Rgb& out)
            {
                out = Mix(kWood, kWoodDark, (y - float(beamTop)) / float(beamBottom - beamTop));
                return true;
            });
}

void PaintWindow(Canvas& c, const Room& room)
{
    const float cx = 512, cy = room.Y(150), radius = room.radius;
    // Night sky with the moon behind a round window, then the frame and its cross.
    c.Paint(int(cx - radius - 14), int(cy - radius - 14), int(cx + radius + 14), int(cy + radius + 14), 1.0f,
            [&](float x, float y, Rgb& out)
            {
                const float d = std::hypot(x - cx, y - cy);
                if (d > radius + 12) return false;
                if (d > radius)
                {
                    out = Scale(kWoodDark, 0.8f + 0.2f * (d - radius) / 12.0f);
                    return true;
                }
                const float moon = std::hypot(x - (cx + 25), y - (cy - 20));
                out = moon < 22 ? kMoon
                                : Mix(kNight, Rgb{0.15f, 0.2f, 0.38f}, (y - (cy - radius)) / (2 * radius));
                if (std::fabs(x - cx) < 5 || std::fabs(y - cy) < 5) out = kWoodDark;
                return true;
            });
}

void PaintMoonlight(Canvas& c, const Room& room)
{
    const auto Y = [&](float y) { return room.Y(y); };
    // Light falling from the window across the wall and onto the floor.
    // It fades out towards the front of the room.
    const std::vector<std::pair<float, float>> beam = {
        {470, Y(190)}, {560, Y(190)}, {790, Y(768)}, {390, Y(768)}};
    c.Paint(380, int(Y(190)), 800, room.height, 1.0f,
            [&](float x, float y, Rgb& out)
            {
                const float fade = 1.0f - std::clamp((y - Y(560.0f)) / Y(208.0f), 0.0f, 1.0f);
                out = Mix(c.At(int(x), int(y)), kMoon, 0.18f * fade);
                return InsidePolygon(beam, x, y);
            });
}

// A box with a lit front, a darker side and a lid, seen a little from above and from the left.
void PaintCrate(Canvas& c, float x, float y, float w, float h, float tone)
{
    const float d = w / 5; // depth of the side and the lid
    const std::vector<std::pair<float, float>> side = {
        {x + w, y}, {x + w + d, y - d / 2}, {x + w + d, y + h - d / 2}, {x + w, y + h}};
    const std::vector<std::pair<float, float>> lid = {
        {x, y}, {x + d, y - d / 2}, {x + w + d, y - d / 2}, {x + w, y}};
    // Its shadow on the floor first.
    c.Paint(int(x) - 10, int(y + h) - 4, int(x + w + d) + 30, int(y + h) + 12, 0.45f,
            [&](float, float, Rgb& out)
            {
                out = Rgb{0, 0, 0};
                return true;
            });
    c.Paint(int(x), int(y - d), int(x + w + d) + 1, int(y + h) + 1, 1.0f,
            [&](float px, float py, Rgb& out)
            {
                if (InsidePolygon(side, px, py))
                    out = Scale(kWoodDark, tone * 1.2f);
                else if (InsidePolygon(lid, px, py))
                    out = Scale(kWoodLight, tone);
                else if (px >= x && px < x + w && py >= y && py < y + h)
                {
                    const bool slat =
                        std::fmod(py - y, h / 3.0f) < 4.0f || px - x < 6.0f || x + w - px < 6.0f;
                    out = Scale(Mix(kWood, kWoodLight, (py - y) / h * 0.5f), tone * (slat ? 0.7f : 1.0f));
                }
                else
                    return false;
                return true;
            });
}

void PaintTrunk(Canvas& c)
{
    const float x0 = 640, x1 = 860, y0 = 520, y1 = 640;
    c.Paint(int(x0), int(y0 - 40), int(x1), int(y1), 1.0f,
            [&](float x, float y, Rgb& out)
            {
                if (y < y0)
                {
                    // The rounded lid.
                    const float t = (x - x0) / (x1 - x0) * 2 - 1;
                    if (y < y0 - 40 * std::sqrt(std::max(0.0f, 1 - t * t))) return false;
                    out = Mix(Rgb{0.35f, 0.12f, 0.10f}, Rgb{0.55f, 0.22f, 0.16f}, (y0 - y) / 40.0f);
                }
                else
                    out = Mix(Rgb{0.45f, 0.17f, 0.12f}, Rgb{0.25f, 0.08f, 0.06f}, (y - y0) / (y1 - y0));
                if (std::fabs(x - (x0 + 30)) < 6 || std::fabs(x - (x1 - 30)) < 6)
                    out = Rgb{0.55f, 0.48f, 0.30f};
                if (std::fabs(x - (x0 + x1) / 2) < 12 && y > y0 + 5 && y < y0 + 30)
                    out = Rgb{0.80f, 0.70f, 0.35f};
                return true;
            });
    c.Paint(int(x0) - 10, int(y1), int(x1) + 20, int(y1) + 14, 0.45f,
            [](float, float, Rgb& out)
            {
                out = Rgb{0, 0, 0};
                return true;
            });
}

// A picture of the canvas' size blended over it: the level's clutter.
void LayOver(Canvas& c, const ko::tools::demo::Picture& layer)
{
    c.Paint(0, 0, kWidth, c.Height(), 1.0f,
            [&](float x, float y, Rgb& out)
            {
                const ko::tools::demo::Rgba& l = layer.At(int(x), int(y));
                out = Mix(c.At(int(x), int(y)), Rgb{l.r, l.g, l.b}, l.a);
                return true;
            });
}

void PaintVignette(Canvas& c)
{
    c.Paint(0, 0, kWidth, c.Height(), 1.0f,
            [&](float x, float y, Rgb& out)
            {
                out =
                    Scale(c.At(int(x), int(y)), ko::tools::demo::Vignette(x, y, kWidth, float(c.Height()),
                                                                          ko::tools::demo::kAtticDarkening));
                return true;
            });
}

// A soft round speck of warm light, opaque in the middle and fading to clear at its edge.
bool SaveMote(const std::string& path)
{
    constexpr int kSize = 16;
    return ko::tools::WritePngFile(
        path, kSize, kSize, true, ko::tools::kDefaultPngCompression,
        [](int y, png_byte* row)
        {
            for (int x = 0; x < kSize; ++x)
            {
                const float d = std::hypot(x + 0.5f - kSize / 2.0f, y + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
                const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                row[x * 4] = 255;
                row[x * 4 + 1] = 240;
                row[x * 4 + 2] = 210;
                row[x * 4 + 3] = png_byte(std::lround(a * a * 255));
            }
        });
}

// Four frames of 160 x 48 side by side: a wooden plaque with a brass rim, lit when the pointer is over
// it, pushed in when pressed, faded to grey when disabled. Corners are clear, so the box image's corner
// cells round it off.
bool SaveButtonStrip(const std::string& path)
{
    constexpr int kFrameWidth = 160, kFrameHeight = 48, kFrames = 4;
    constexpr int kStripWidth = kFrameWidth * kFrames;
    const Rgb brass{0.78f, 0.62f, 0.30f};
    return ko::tools::WritePngFile(path, kStripWidth, kFrameHeight, true, 9,
                                   [&](int y, png_byte* row)
                                   {
                                       for (int x = 0; x < kStripWidth; ++x)
                                       {
                                           const int frame = x / kFrameWidth;
                                           const float u = float(x % kFrameWidth) + 0.5f, v = float(y) + 0.5f;
                                           // Distance inside a rounded rectangle of radius 12.
                                           const float r = 12.0f;
                                           const float dx = std::max({r - u, u - (kFrameWidth - r), 0.0f});
                                           const float dy = std::max({r - v, v - (kFrameHeight - r), 0.0f});
                                           const float outside = std::hypot(dx, dy) - r;
                                           const float alpha = std::clamp(0.5f - outside, 0.0f, 1.0f);
                                           const float rim = std::clamp(outside + 4.0f, 0.0f, 1.0f);
                                           // Pressed: the light comes from below; otherwise from above.
                                           const float t =
                                               frame == 2 ? 1.0f - v / kFrameHeight : v / kFrameHeight;
                                           Rgb c = Mix(Mix(kWoodLight, kWood, t), brass, rim);
                                           if (frame == 1) c = Mix(c, Rgb{1.0f, 0.92f, 0.70f}, 0.25f);
                                           if (frame == 2) c = Scale(c, 0.85f);
                                           if (frame == 3)
                                           {
                                               const float grey = (c.r + c.g + c.b) / 3.0f;
                                               c = Mix(c, Rgb{grey, grey, grey}, 0.85f);
                                           }
                                           png_byte* p = &row[std::size_t(x) * 4];
                                           p[0] = png_byte(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
                                           p[1] = png_byte(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
                                           p[2] = png_byte(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
                                           p[3] = png_byte(std::lround(alpha * 255));
                                       }
                                   });
}

// A dark inset panel of 48 x 48 with a brass rim, drawn as a box image: its corner cells (16 x 16) keep
// their size, so the rim stays thin however wide the field.
bool SaveEditBox(const std::string& path)
{
    constexpr int kSize = 48;
    const Rgb brass{0.78f, 0.62f, 0.30f}, inside{0.10f, 0.07f, 0.05f};
    return ko::tools::WritePngFile(path, kSize, kSize, true, 9,
                                   [&](int y, png_byte* row)
                                   {
                                       for (int x = 0; x < kSize; ++x)
                                       {
                                           const float u = float(x) + 0.5f, v = float(y) + 0.5f;
                                           const float r = 6.0f;
                                           const float dx = std::max({r - u, u - (kSize - r), 0.0f});
                                           const float dy = std::max({r - v, v - (kSize - r), 0.0f});
                                           const float outside = std::hypot(dx, dy) - r;
                                           const float alpha = std::clamp(0.5f - outside, 0.0f, 1.0f);
                                           const float rim = std::clamp(outside + 2.5f, 0.0f, 1.0f);
                                           const Rgb c = Mix(inside, brass, rim);
                                           png_byte* p = &row[std::size_t(x) * 4];
                                           p[0] = png_byte(std::lround(c.r * 255));
                                           p[1] = png_byte(std::lround(c.g * 255));
                                           p[2] = png_byte(std::lround(c.b * 255));
                                           p[3] = png_byte(std::lround(alpha * 210));
                                       }
                                   });
}

// The caret: a bar 2 x 22 of warm white.
bool SaveCaret(const std::string& path)
{
    return ko::tools::WritePngFile(path, 2, 22, true, 9,
                                   [](int, png_byte* row)
                                   {
                                       for (int x = 0; x < 2; ++x)
                                       {
                                           png_byte* p = &row[std::size_t(x) * 4];
                                           p[0] = 255, p[1] = 240, p[2] = 200, p[3] = 255;
                                       }
                                   });
}

// The four drawn cursors with alpha; the engine puts the middle of each picture on the mouse point. The
// pointer is an arrow whose tip is that middle, the hand a hand whose fingertip is, drawn as an outline
// with a clear inside so the words under it stay readable (both 48 x 48); the I-beam (text) and the
// hourglass are drawn about their centre (32 x 32). Each has a dark rim, so it reads on the cream letter
// as on the night sky.
bool SaveCursor(const std::string& path, int kind)
{
    const int kSize = kind < 2 ? 48 : 32;
    const float tip = float(kSize) / 2;
    // The hand, from its fingertip at (0, 0): the finger up, the palm below it, the thumb to its left.
    auto hand = [](float x, float y)
    {
        using ko::tools::demo::RoundRect;
        return std::min({RoundRect(x, y, -3, 0, 3, 15, 3), RoundRect(x, y, -3, 9, 13, 20, 4),
                         RoundRect(x, y, -9, 11, 0, 17, 3)});
    };
    auto inside = [&](float x, float y)
    {
        const float dx = x - tip, dy = y - tip;
        switch (kind)
        {
        case 0:
            return InsidePolygon({{0, 0}, {0, 19}, {4.5f, 15}, {8, 22.5f}, {11, 21}, {7.5f, 14}, {13.5f, 14}},
                                 dx, dy);
        case 1:
            return std::fabs(hand(dx, dy)) < 1.1f;
        case 2:
            return (std::fabs(dx) < 1.5f && std::fabs(dy) < 12) ||
                   (std::fabs(dy) > 10 && std::fabs(dy) < 13 && std::fabs(dx) < 6);
        default:
            return std::fabs(dy) < 13 && std::fabs(dx) < 10 && std::fabs(dx) <= std::fabs(dy) * 0.75f + 1;
        }
    };
    return ko::tools::WritePngFile(path, kSize, kSize, true, 9,
                                   [&](int y, png_byte* row)
                                   {
                                       for (int x = 0; x < kSize; ++x)
                                       {
                                           png_byte* p = &row[std::size_t(x) * 4];
                                           const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                                           if (inside(cx, cy))
                                           {
                                               p[0] = 255, p[1] = 236, p[2] = 190, p[3] = 240;
                                               continue;
                                           }
                                           // The rim: the nearest shape pixel within 2.5 px, solid up to
                                           // 1.5 px and thinning out beyond.
                                           float nearest = 9;
                                           for (int dy = -2; dy <= 2; ++dy)
                                               for (int dx = -2; dx <= 2; ++dx)
                                                   if (inside(cx + float(dx), cy + float(dy)))
                                                       nearest = std::min(
                                                           nearest, std::sqrt(float(dx * dx + dy * dy)));
                                           const float rim = std::clamp(2.5f - nearest, 0.0f, 1.0f);
                                           p[0] = 28, p[1] = 18, p[2] = 8;
                                           p[3] = png_byte(std::lround(230 * rim));
                                       }
                                   });
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "demo";
    std::error_code error;
    std::filesystem::create_directories(folder / "gfx", error);

    // The menu's background has the old trunk; the level's scene has only the quest's chest, drawn over it.
    for (const Room* room : {&kMenuRoom, &kLevelRoom})
    {
        Canvas attic(room->height);
        PaintWall(attic, *room);
        PaintRoof(attic, *room);
        PaintFloor(attic, *room);
        PaintMoonlight(attic, *room);
        PaintWindow(attic, *room);
        PaintCrate(attic, 120, room->Y(470), 170, room->Y(130), 0.9f);
        PaintCrate(attic, 150, room->Y(390), 110, room->Y(80), 0.8f);
        if (room == &kMenuRoom)
            PaintTrunk(attic);
        else
            LayOver(attic, ko::tools::demo::AtticClutter());
        PaintVignette(attic);

        const std::string path =
            (folder / "gfx" / (room == &kMenuRoom ? "attic.png" : "attic_level.png")).string();
        if (!attic.Save(path))
        {
            std::fprintf(stderr, "demoassets: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("demoassets: wrote %s\n", path.c_str());
    }

    const std::string mote = (folder / "gfx" / "mote.png").string();
    if (!SaveMote(mote))
    {
        std::fprintf(stderr, "demoassets: cannot write %s\n", mote.c_str());
        return 1;
    }
    std::printf("demoassets: wrote %s\n", mote.c_str());

    const char* cursors[] = {"pointer", "hand", "text", "hourglass"};
    for (int kind = 0; kind < 4; ++kind)
    {
        const std::string cursor =
            (folder / "gfx" / ("cursor_" + std::string(cursors[kind]) + ".png")).string();
        if (!SaveCursor(cursor, kind))
        {
            std::fprintf(stderr, "demoassets: cannot write %s\n", cursor.c_str());
            return 1;
        }
        std::printf("demoassets: wrote %s\n", cursor.c_str());
    }

    const std::string button = (folder / "gfx" / "button.png").string();
    if (!SaveButtonStrip(button))
    {
        std::fprintf(stderr, "demoassets: cannot write %s\n", button.c_str());
        return 1;
    }
    std::printf("demoassets: wrote %s\n", button.c_str());

    for (const auto& [name, save] : {std::pair{"edit.png", &SaveEditBox}, std::pair{"caret.png", &SaveCaret}})
    {
        const std::string file = (folder / "gfx" / name).string();
        if (!save(file))
        {
            std::fprintf(stderr, "demoassets: cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("demoassets: wrote %s\n", file.c_str());
    }
    std::string failed;
    if (!ko::tools::demo::WriteGamePictures(folder, failed))
    {
        std::fprintf(stderr, "demoassets: cannot write %s\n", failed.c_str());
        return 1;
    }
    std::printf("demoassets: wrote the game's pictures\n");
    return 0;
}

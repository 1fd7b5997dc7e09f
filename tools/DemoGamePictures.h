// The pictures of the demo game's levels and screens, painted from simple shapes: the study (1024 x 640),
// the hidden objects (each in its scene's light and tones, and whole for the box), the chest and drawer
// states with alpha, the mini-game's dial, the parts of the screens' widgets and the hint sparkle. Used by
// demoassets; every picture is computed, so each run writes the same bytes.
#pragma once

#include "DemoGameClutter.h"
#include "DemoPicture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ko::tools::demo
{

// Seven-segment digit 0..9 in the box (x0, y0, w, h): the code on the study's note.
inline float Digit(float x, float y, int digit, float x0, float y0, float w, float h, float stroke)
{
    static const unsigned char segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const float l = x0, r = x0 + w, t = y0, m = y0 + h / 2, b = y0 + h;
    const float ends[7][4] = {{l, t, r, t}, {r, t, r, m}, {r, m, r, b}, {l, b, r, b},
                              {l, m, l, b}, {l, t, l, m}, {l, m, r, m}};
    float d = 1e9f;
    for (int s = 0; s < 7; ++s)
        if (segments[digit] & (1 << s))
            d = std::min(d, Segment(x, y, ends[s][0], ends[s][1], ends[s][2], ends[s][3], stroke));
    return d;
}

// The code the study's drawer opens with; the mini-game script holds the same digits.
constexpr int kDrawerCode[3] = {4, 7, 2};

// The desk in the study: its top, body and the drawer's slot, where the drawer pictures sit.
constexpr float kDeskX0 = 610, kDeskX1 = 950, kDeskTop = 392, kDeskBottom = 590;
constexpr float kDrawerX = 780, kDrawerY = 450; // centre of the drawer pictures (200 x 90)

inline Picture Study()
{
    constexpr int W = 1024, H = 640;
    constexpr float kFloor = 470;
    Picture p(W, H, Solid(0, 0, 0));
    // Green striped wallpaper above a panelled wainscot.
    p.Layer(
        [](float x, float y)
        {
            const float stripe = std::fmod(x, 48.0f) < 24.0f ? 1.0f : 0.9f;
            const float light = 0.8f + 0.2f * (1 - y / kFloor);
            return Shade(Solid(0.16f, 0.30f, 0.24f), stripe * light);
        });
    p.Layer(
        [](float x, float y)
        {
            if (y < 330 || y >= kFloor) return Rgba{0, 0, 0, 0};
            const float u = std::fmod(x, 128.0f), v = y - 330;
            const bool frame = u < 10 || u > 118 || v < 10 || v > 130;
            return Shade(kOak, frame ? 0.8f : 1.0f - 0.1f * v / 140);
        });
    // Floor boards and a rug.
    p.Layer(
        [](float x, float y)
        {
            if (y < kFloor) return Rgba{0, 0, 0, 0};
            const float depth = (y - kFloor) / (H - kFloor);
            const float u = std::fmod((x - 512) / (0.3f + depth * 0.7f) + 4096, 80.0f);
            return Shade(Lerp(kOakDark, kOak, 0.2f + 0.8f * depth), u < 3 ? 0.6f : 1.0f);
        });
    p.Fill([](float x, float y) { return Ellipse(x, y, 420, 570, 300, 50); },
           [](float x, float y)
           {
               const float ring = std::hypot((x - 420) / 300, (y - 570) / 50);
               return ring > 0.8f ? Solid(0.70f, 0.55f, 0.20f) : Solid(0.50f, 0.10f, 0.12f);
           });
    // A tall window with dusk outside.
    p.Fill([](float x, float y) { return RoundRect(x, y, 380, 60, 560, 300, 6); },
           [](float x, float y)
           {
               if (std::fabs(x - 470) < 5 || std::fabs(y - 180) < 5 || x < 392 || x > 548 || y < 72 ||
                   y > 288)
                   return kOakDark;
               return Lerp(Solid(0.20f, 0.22f, 0.45f), Solid(0.95f, 0.60f, 0.35f), (y - 72) / 216);
           });
    // A bookshelf on the left with rows of spines.
    p.Fill([](float x, float y) { return RoundRect(x, y, 40, 60, 300, 470, 2); },
           [](float x, float y)
           {
               const float shelf = std::fmod(y - 60, 100.0f);
               if (x < 52 || x > 288 || shelf < 12) return kOakDark;
               const int book = int((x - 52) / 18) + int((y - 60) / 100) * 7;
               const float height = 60 + float((book * 29) % 25);
               if (shelf < 100 - height) return Shade(kOakDark, 0.6f);
               static const Rgba colours[4] = {Solid(0.55f, 0.12f, 0.10f), Solid(0.15f, 0.25f, 0.45f),
                                               Solid(0.20f, 0.40f, 0.20f), Solid(0.60f, 0.45f, 0.20f)};
               const float edge = std::fmod(x - 52, 18.0f) < 2 ? 0.5f : 1.0f;
               return Shade(colours[(book * 7) % 4], edge);
           });
    // The note with the drawer's code, pinned above the desk.
    p.Fill([](float x, float y) { return RoundRect(x, y, 700, 150, 860, 250, 3); },
           [](float, float y) { return Shade(kPaper, 0.95f + 0.05f * std::sin(y * 0.3f)); });
    p.Fill(
        [](float x, float y)
        {
            float d = 1e9f;
            for (int i = 0; i < 3; ++i)
                d = std::min(d, Digit(x, y, kDrawerCode[i], 722 + i * 44.0f, 172, 26, 52, 5));
            return d;
        },
        [](float, float) { return kInk; });
    p.Fill([](float x, float y) { return Ellipse(x, y, 780, 158, 5, 5); },
           [](float, float) { return Solid(0.7f, 0.1f, 0.1f); });
    // The desk: a top, a body with a dark slot where the drawer sits, and legs.
    p.Fill([](float x, float y)
           { return RoundRect(x, y, kDeskX0 + 20, kDeskTop, kDeskX1 - 20, kDeskBottom + 30, 2); },
           [](float x, float y)
           {
               if (y > kDeskBottom && x > kDeskX0 + 50 && x < kDeskX1 - 50) return Rgba{0, 0, 0, 0};
               if (std::fabs(x - kDrawerX) < 102 && std::fabs(y - kDrawerY) < 32)
                   return Shade(kOakDark, 0.4f);
               return Lerp(kOak, kOakDark, (y - kDeskTop) / (kDeskBottom - kDeskTop));
           });
    p.Fill([](float x, float y) { return RoundRect(x, y, kDeskX0, kDeskTop - 18, kDeskX1, kDeskTop, 4); },
           [](float, float y) { return Lerp(kOakLight, kOak, (y - kDeskTop + 18) / 18); });
    PaintThings(p, StudyThings());
    p.Layer([&](float x, float y) { return Rgba{0, 0, 0, 1 - StudyLight(x, y)}; });
    return p;
}

// The hidden objects, each on a clear background so that only its pixels take a click, in the worn tones
// of the clutter about it; GamePictures lays each in its scene's light and cuts out of some of them what
// lies in front of them there.

// An old candle, unlit, on a tarnished dish: yellowed wax with a drip down its side, its wick burnt black.
inline Picture Candle()
{
    Picture p(48, 96);
    p.Fill([](float x, float y) { return Ellipse(x, y, 24, 88, 20, 6); },
           [](float x, float) { return Shade(kTarnish, 0.75f + 0.3f * (1 - std::fabs(x - 18) / 24)); });
    p.Fill(
        [](float x, float y)
        {
            return std::min({RoundRect(x, y, 16, 30, 32, 88, 2), RoundRect(x, y, 27, 30, 33, 52, 3),
                             Ellipse(x, y, 30, 54, 3, 5)});
        },
        [](float x, float) { return Lerp(kOldWax, Shade(kOldWax, 0.6f), (x - 16) / 17); });
    p.Fill([](float x, float y) { return Ellipse(x, y, 24, 31, 7, 2); },
           [](float, float) { return Shade(kOldWax, 0.7f); });
    p.Fill([](float x, float y) { return Segment(x, y, 24, 31, 26, 23, 2); },
           [](float, float) { return kInk; });
    return p;
}

// A book bound in worn red-brown leather, lying flat: a band of yellowed pages along its top, a darker
// spine at its left and a paper title label on its cover, which the books about it have not.
inline Picture Book()
{
    Picture p(96, 64);
    p.Fill([](float x, float y) { return RoundRect(x, y, 8, 20, 88, 48, 2); },
           [](float x, float y)
           {
               if (y < 24 && x > 12) return Shade(kAgedPaper, 0.8f + 0.1f * std::sin(y * 3));
               if (x < 16) return Shade(kLeather, 0.65f);
               // A tooled line round the cover, and scuffs.
               const bool tooled = std::fabs(RoundRect(x, y, 19, 27, 85, 45, 1)) < 0.6f;
               const float scuff = 0.95f + 0.05f * std::sin(x * 0.31f) * std::sin(y * 1.7f);
               return Shade(kLeather, (tooled ? 0.75f : scuff) * (0.8f + 0.2f * (x - 8) / 80));
           });
    p.Fill([](float x, float y) { return RoundRect(x, y, 36, 29, 66, 41, 1); },
           [](float x, float y)
           {
               const bool title = std::fabs(y - 33) < 0.8f && x > 40 && x < 62;
               const bool author = std::fabs(y - 37) < 0.6f && x > 44 && x < 58;
               return Shade(kAgedPaper, title || author ? 0.45f : 0.7f);
           });
    return p;
}

// An old pocket watch hung by its bow: a case of tarnished brass, a face of yellowed enamel with dark hour
// marks and hands.
inline Picture Watch()
{
    Picture p(72, 88);
    p.Fill([](float x, float y) { return std::fabs(Ellipse(x, y, 36, 12, 9, 9)) - 2.5f; },
           [](float, float) { return Shade(kTarnish, 0.85f); });
    p.Fill([](float x, float y) { return Ellipse(x, y, 36, 54, 32, 32); },
           [](float x, float y)
           {
               const float d = std::hypot(x - 36, y - 54);
               if (d > 26) return Shade(kTarnish, 1.05f - 0.35f * (y - 22) / 64);
               return Lerp(Solid(0.64f, 0.59f, 0.47f), Solid(0.46f, 0.41f, 0.32f), (y - 28) / 52);
           });
    p.Fill(
        [](float x, float y)
        {
            float d = std::min(Segment(x, y, 36, 54, 36, 36, 2.5f), Segment(x, y, 36, 54, 48, 60, 2.5f));
            for (int h = 0; h < 12; ++h)
            {
                const float a = float(h) * 0.5236f;
                d = std::min(d, Segment(x, y, 36 + 20 * std::sin(a), 54 - 20 * std::cos(a),
                                        36 + 24 * std::sin(a), 54 - 24 * std::cos(a), 1.5f));
            }
            return d;
        },
        [](float, float) { return Shade(kInk, 1.5f); });
    return p;
}

// A bottle of dark green glass, its cork in, a torn and stained label.
inline Picture Bottle()
{
    Picture p(48, 104);
    p.Fill([](float x, float y)
           { return std::min(RoundRect(x, y, 8, 40, 40, 100, 8), RoundRect(x, y, 18, 8, 30, 44, 2)); },
           [](float x, float)
           {
               const float shine = std::fabs(x - 15) < 2 ? 1.6f : 0.75f + 0.4f * x / 48;
               return WithAlpha(Shade(kBottleGreen, shine), 0.95f);
           });
    p.Fill([](float x, float y) { return RoundRect(x, y, 17, 2, 31, 12, 2); },
           [](float, float) { return Solid(0.40f, 0.30f, 0.20f); });
    p.Fill([](float x, float y)
           { return std::max(RoundRect(x, y, 13, 62, 35, 80, 1), -Ellipse(x, y, 35, 80, 8, 7)); },
           [](float x, float y) { return Shade(kAgedPaper, 0.55f + 0.1f * std::sin(x * 0.9f + y * 0.4f)); });
    return p;
}

// A barred grey-brown feather: its vane in soft stripes, its shaft lighter.
inline Picture Feather()
{
    Picture p(104, 40);
    p.Fill([](float x, float y) { return Ellipse(x, y, 56, 20, 44, 13); },
           [](float x, float y)
           {
               const float bar = std::sin((x + std::fabs(y - 20) * 1.2f) * 0.45f) > 0.4f ? 0.78f : 1.0f;
               const float barb = 0.9f + 0.1f * std::sin((x + std::fabs(y - 20) * 1.5f) * 0.9f);
               return Shade(
                   Lerp(Solid(0.52f, 0.47f, 0.40f), Solid(0.40f, 0.35f, 0.29f), std::fabs(y - 20) / 13),
                   bar * barb);
           });
    p.Fill([](float x, float y) { return Segment(x, y, 4, 26, 100, 18, 2); },
           [](float, float) { return Solid(0.62f, 0.57f, 0.48f); });
    return p;
}

// A clear fill under a thin picture where a player expects it to be hit: its alpha is the least above
// zero, which the pixel hit test counts as inside while the eye sees nothing.
inline void HitShape(Picture& p, const std::function<float(float, float)>& distance)
{
    p.Layer([&](float x, float y) { return Rgba{0, 0, 0, distance(x, y) < 0 ? 1.0f / 255 : 0.0f}; });
}

// A ring of old gold with a dark garnet; its hole is hit too.
inline Picture Ring()
{
    Picture p(56, 56);
    HitShape(p, [](float x, float y) { return Ellipse(x, y, 28, 32, 18, 16); });
    p.Fill([](float x, float y) { return std::fabs(Ellipse(x, y, 28, 32, 20, 18)) - 4; }, [](float, float y)
           { return Lerp(Solid(0.72f, 0.60f, 0.36f), Solid(0.34f, 0.26f, 0.13f), (y - 12) / 40); });
    p.Fill([](float x, float y) { return Ellipse(x, y, 28, 12, 7, 7); },
           [](float x, float y) {
               return std::hypot(x - 26, y - 10) < 2.5f ? Solid(0.62f, 0.36f, 0.34f)
                                                        : Solid(0.36f, 0.10f, 0.10f);
           });
    return p;
}

// An old iron key, rust in its pits; the hole of its bow and the gaps between its bits are hit too, so the
// whole key takes a click.
inline Picture Key()
{
    Picture p(104, 48);
    HitShape(p, [](float x, float y)
             { return std::min(Ellipse(x, y, 22, 24, 20, 20), RoundRect(x, y, 34, 17, 100, 41, 4)); });
    p.Fill(
        [](float x, float y)
        {
            const float bow = std::fabs(Ellipse(x, y, 22, 24, 16, 16)) - 4;
            const float shaft = Segment(x, y, 36, 24, 96, 24, 6);
            const float bit1 = Segment(x, y, 84, 24, 84, 38, 6);
            const float bit2 = Segment(x, y, 94, 24, 94, 34, 5);
            return std::min({bow, shaft, bit1, bit2});
        },
        [](float x, float y)
        {
            const Rgba iron = Lerp(Shade(kIron, 1.3f), Shade(kIron, 0.6f), (y - 6) / 36);
            return std::sin(x * 0.7f) * std::cos(y * 0.9f) > 0.55f ? Lerp(iron, kRust, 0.6f) : iron;
        });
    return p;
}

// An antique globe gone yellow under its varnish, in a dark brass meridian on a wooden stand.
inline Picture Globe()
{
    Picture p(88, 104);
    p.Fill([](float x, float y)
           { return std::min(RoundRect(x, y, 26, 92, 62, 102, 3), Segment(x, y, 44, 78, 44, 94, 6)); },
           [](float, float) { return kOakDark; });
    p.Fill([](float x, float y) { return Ellipse(x, y, 44, 48, 25, 25); },
           [](float x, float y)
           {
               const bool land = std::sin(x * 0.2f) + std::cos(y * 0.16f + x * 0.06f) > 0.6f;
               const float light = 1.08f - std::hypot(x - 36, y - 40) / 50;
               return Shade(land ? Solid(0.44f, 0.37f, 0.20f) : Solid(0.66f, 0.57f, 0.38f), light);
           });
    p.Fill([](float x, float y) { return std::fabs(Ellipse(x, y, 44, 48, 29, 29)) - 1.5f; },
           [](float, float) { return Shade(kBrassDark, 1.1f); });
    return p;
}

// Spectacles in dark horn rims, their lenses all but clear; the space between the lenses, under the thin
// bridge, is hit too.
inline Picture Spectacles()
{
    Picture p(96, 40);
    HitShape(p, [](float x, float y) { return RoundRect(x, y, 10, 8, 86, 36, 10); });
    p.Fill(
        [](float x, float y)
        {
            return std::min({std::fabs(Ellipse(x, y, 26, 22, 16, 13)) - 2,
                             std::fabs(Ellipse(x, y, 70, 22, 16, 13)) - 2, Segment(x, y, 42, 18, 54, 18, 3),
                             Segment(x, y, 10, 18, 2, 10, 2.5f), Segment(x, y, 86, 18, 94, 10, 2.5f)});
        },
        [](float x, float) { return Lerp(Solid(0.42f, 0.30f, 0.16f), Solid(0.26f, 0.17f, 0.09f), x / 96); });
    p.Fill([](float x, float y)
           { return std::min(Ellipse(x, y, 26, 22, 14, 11), Ellipse(x, y, 70, 22, 14, 11)); },
           [](float x, float y) {
               return Rgba{0.72f, 0.70f, 0.64f, (x + y) / 140 < 0.3f ? 0.3f : 0.12f};
           });
    return p;
}

// A cup on its saucer, of the porcelain of the teapot and the jug beside it.
inline Picture Teacup()
{
    Picture p(88, 64);
    p.Fill([](float x, float y) { return Ellipse(x, y, 42, 56, 34, 6); },
           [](float x, float y) { return Shade(Porcelain(x, y, 8, 68, 0), 0.85f); });
    p.Fill([](float x, float y) { return std::fabs(Ellipse(x, y, 64, 30, 9, 9)) - 3; },
           [](float x, float y) { return Porcelain(x, y, 16, 48, 0); });
    p.Fill(
        [](float x, float y)
        {
            if (y < 18) return 1.0f;
            return Ellipse(x, y, 40, 18, 24, 34);
        },
        [](float x, float y) { return Porcelain(x, y, 16, 48, 27); });
    return p;
}

// A small inkwell of dark blue glass with a tarnished collar, a grey-brown quill in it.
inline Picture Inkwell()
{
    Picture p(72, 96);
    p.Fill([](float x, float y)
           { return std::min(Segment(x, y, 40, 56, 60, 8, 2), Segment(x, y, 50, 32, 60, 8, 6)); },
           [](float x, float y)
           { return Shade(Solid(0.52f, 0.46f, 0.38f), 0.85f + 0.15f * std::sin((x + y) * 0.8f)); });
    p.Fill([](float x, float y)
           { return std::min(RoundRect(x, y, 16, 62, 56, 92, 5), RoundRect(x, y, 27, 50, 45, 64, 2)); },
           [](float x, float)
           {
               if (std::fabs(x - 22) < 1.5f) return Solid(0.34f, 0.42f, 0.60f);
               return Lerp(Solid(0.14f, 0.22f, 0.42f), Solid(0.06f, 0.09f, 0.20f), (x - 16) / 40);
           });
    p.Fill([](float x, float y) { return RoundRect(x, y, 25, 48, 47, 53, 1); },
           [](float, float) { return kTarnish; });
    return p;
}

// A letter folded small, of aged paper, sealed in dark red wax.
inline Picture Letter()
{
    Picture p(96, 64);
    p.Fill([](float x, float y) { return RoundRect(x, y, 18, 14, 78, 50, 2); },
           [](float x, float y) { return Lerp(kAgedPaper, Shade(kAgedPaper, 0.85f), (x + y - 32) / 96); });
    p.Fill([](float x, float y)
           { return std::min(Segment(x, y, 20, 16, 48, 34, 2), Segment(x, y, 76, 16, 48, 34, 2)); },
           [](float, float) { return Shade(kAgedPaper, 0.72f); });
    p.Fill([](float x, float y) { return Ellipse(x, y, 48, 34, 5, 5); },
           [](float, float) { return Solid(0.45f, 0.10f, 0.08f); });
    return p;
}

// The chest in the attic, closed and open: both 160 x 150 with the body at the same place, so the two
// states of its group line up.
inline Picture Chest(bool open)
{
    Picture p(160, 150);
    const Rgba red = Solid(0.45f, 0.16f, 0.10f), redDark = Solid(0.25f, 0.08f, 0.05f);
    p.Fill([](float x, float y) { return Ellipse(x, y, 80, 144, 78, 6); },
           [](float, float) {
               return Rgba{0, 0, 0, 0.4f};
           });
    if (open)
    {
        // The lid thrown back on its hinges: its inside faces the player, narrowing as it leans away, lined
        // with patterned paper inside a rim of the red wood and its brass bands.
        const auto lid = [](float x, float y)
        {
            const float half = 58 + 10 * (y - 4) / 50;
            return std::max({std::fabs(x - 80) - half, 4 - y, y - 54});
        };
        p.Fill(lid,
               [&](float x, float y)
               {
                   const float half = 58 + 10 * (y - 4) / 50;
                   const float edge = std::min({half - std::fabs(x - 80), y - 4, 54 - y});
                   if (edge < 6)
                   {
                       const bool band = std::fabs(x - 40) < 6 || std::fabs(x - 120) < 6;
                       return band ? kBrassDark : Lerp(redDark, red, (y - 4) / 50);
                   }
                   const bool print = std::fabs(std::fmod(x + y + 400, 14.0f) - 7) < 1.2f ||
                                      std::fabs(std::fmod(x - y + 400, 14.0f) - 7) < 1.2f;
                   return Shade(kAgedPaper, (print ? 0.62f : 0.78f) * (0.8f + 0.2f * (y - 4) / 50));
               });
        // The open mouth of the chest under it: its back wall in the light, its depth in shadow.
        p.Fill([](float x, float y) { return RoundRect(x, y, 12, 52, 148, 78, 2); },
               [](float, float y)
               {
                   if (y < 58) return Shade(Solid(0.45f, 0.16f, 0.10f), 0.55f);
                   return Lerp(Solid(0.16f, 0.09f, 0.06f), Solid(0.05f, 0.03f, 0.02f), (y - 58) / 20);
               });
    }
    else
        p.Fill([](float x, float y) { return std::max(Ellipse(x, y, 80, 74, 72, 26), y - 74.0f); },
               [&](float x, float y)
               {
                   const bool band = std::fabs(x - 40) < 6 || std::fabs(x - 120) < 6;
                   return band ? kBrass : Lerp(red, redDark, (74 - y) / 26);
               });
    p.Fill([](float x, float y) { return RoundRect(x, y, 8, 72, 152, 140, 4); },
           [&](float x, float y)
           {
               const bool band = std::fabs(x - 40) < 6 || std::fabs(x - 120) < 6 || y < 78;
               return band ? kBrass : Lerp(red, redDark, (y - 72) / 68);
           });
    // The lock plate, with its keyhole while closed.
    p.Fill([](float x, float y) { return RoundRect(x, y, 68, 78, 92, 106, 3); },
           [](float, float) { return Solid(0.85f, 0.72f, 0.38f); });
    if (!open)
        p.Fill([](float x, float y)
               { return std::min(Ellipse(x, y, 80, 88, 3.5f, 3.5f), Segment(x, y, 80, 88, 80, 99, 3)); },
               [](float, float) { return kInk; });
    return p;
}

// The desk's drawer, shut and pulled out: both 200 x 90, the front at the same place.
inline Picture Drawer(bool open)
{
    Picture p(200, 90);
    if (open)
        p.Fill([](float x, float y) { return RoundRect(x, y, 14, 0, 186, 40, 2); },
               [](float x, float y)
               {
                   if (x < 22 || x > 178 || y < 6) return kOakLight;
                   return Shade(kOakDark, 0.7f);
               });
    const float top = open ? 34 : 14;
    p.Fill([&](float x, float y) { return RoundRect(x, y, 0, top, 200, top + 56, 3); },
           [&](float x, float y)
           {
               const bool rim = x < 6 || x > 194 || y < top + 6 || y > top + 50;
               return rim ? kOakDark : Lerp(kOakLight, kOak, (y - top) / 56);
           });
    p.Fill([&](float x, float y) { return RoundRect(x, y, 80, top + 22, 120, top + 32, 4); },
           [](float, float) { return kBrass; });
    return p;
}

// One dial of the drawer's lock: a brass ring around a dark face where the mini-game writes the digit,
// with notches for the ten positions.
inline Picture Dial()
{
    Picture p(96, 96);
    p.Fill([](float x, float y) { return Ellipse(x, y, 48, 48, 46, 46); },
           [](float x, float y)
           {
               const float d = std::hypot(x - 48, y - 48);
               if (d < 32) return Solid(0.10f, 0.08f, 0.06f);
               const float angle = std::atan2(y - 48, x - 48);
               const float notch = std::fabs(std::sin(angle * 5)) > 0.97f && d > 38 ? 0.55f : 1.0f;
               return Shade(Lerp(Solid(1, 0.85f, 0.5f), kBrassDark, (y - 2) / 92), notch);
           });
    return p;
}

// The mini-game's arrow buttons: a strip of four frames 48 x 48 (normal, over, pressed, disabled).
inline Picture ArrowStrip(bool up)
{
    Picture p(192, 48);
    p.Fill(
        [up](float x, float y)
        {
            const float u = std::fmod(x, 48.0f), v = up ? y : 48 - y;
            return std::max({v - 38.0f, 10.0f - v + std::fabs(u - 24) * 1.1f});
        },
        [](float x, float)
        {
            const int frame = int(x / 48);
            const Rgba base = frame == 3 ? Solid(0.5f, 0.5f, 0.5f) : kBrass;
            return frame == 1 ? Lerp(base, Solid(1, 0.95f, 0.8f), 0.4f)
                              : Shade(base, frame == 2 ? 0.8f : 1.0f);
        });
    return p;
}

// A dialog's panel, drawn as a box image: dark wood with a brass rim; the corners (24 x 24) keep their
// size however large the window.
inline Picture Panel()
{
    Picture p(96, 96);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 96, 96, 14); },
           [](float x, float y)
           {
               const float rim = -RoundRect(x, y, 0, 0, 96, 96, 14);
               if (rim < 4) return kBrass;
               if (rim < 6) return kBrassDark;
               return WithAlpha(Lerp(Solid(0.22f, 0.14f, 0.09f), Solid(0.14f, 0.09f, 0.06f), y / 96), 0.96f);
           });
    return p;
}

// The letter that ends the story, as large as its window (640 x 560): old paper, browner towards its
// edges, folded once across, on a soft shadow.
inline Picture LetterPaper()
{
    Picture p(640, 560);
    p.Fill([](float x, float y) { return RoundRect(x, y, 8, 10, 638, 558, 10); },
           [](float, float) {
               return Rgba{0, 0, 0, 0.45f};
           });
    p.Fill([](float x, float y) { return RoundRect(x, y, 2, 2, 630, 548, 6); },
           [](float x, float y)
           {
               const float edge = std::min({x - 2, 630 - x, y - 2, 548 - y});
               const float age = std::clamp(1 - edge / 48, 0.0f, 1.0f);
               const float fold = (y - 275) / 2.5f;
               const Rgba paper = Lerp(kPaper, Solid(0.76f, 0.63f, 0.42f), age * age * 0.8f);
               return Shade(paper, 1 - 0.08f * std::exp(-fold * fold));
           });
    return p;
}

// The objects box under the scene: a shelf strip (box image) and one cell frame.
inline Picture Shelf()
{
    Picture p(96, 96);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 96, 96, 8); },
           [](float x, float y)
           {
               const float rim = -RoundRect(x, y, 0, 0, 96, 96, 8);
               if (rim < 3) return kBrassDark;
               return Lerp(kOak, kOakDark, y / 96);
           });
    return p;
}

inline Picture Cell()
{
    Picture p(48, 48);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 48, 48, 6); },
           [](float x, float y)
           {
               const float rim = -RoundRect(x, y, 0, 0, 48, 48, 6);
               return rim < 2 ? WithAlpha(kBrass, 0.8f) : Rgba{0, 0, 0, 0.35f};
           });
    return p;
}

inline Picture SliderTrack()
{
    Picture p(48, 12);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 48, 12, 5); }, [](float x, float y)
           { return -RoundRect(x, y, 0, 0, 48, 12, 5) < 2 ? kBrass : Solid(0.08f, 0.05f, 0.03f); });
    return p;
}

inline Picture SliderThumb()
{
    Picture p(20, 32);
    p.Fill([](float x, float y) { return RoundRect(x, y, 1, 1, 19, 31, 5); },
           [](float, float y) { return Lerp(Solid(1, 0.9f, 0.6f), kBrassDark, y / 32); });
    return p;
}

inline Picture CheckBox()
{
    Picture p(28, 28);
    p.Fill([](float x, float y) { return RoundRect(x, y, 1, 1, 27, 27, 4); }, [](float x, float y)
           { return -RoundRect(x, y, 1, 1, 27, 27, 4) < 2.5f ? kBrass : Solid(0.08f, 0.05f, 0.03f); });
    return p;
}

inline Picture CheckMark()
{
    Picture p(28, 28);
    p.Fill([](float x, float y)
           { return std::min(Segment(x, y, 7, 14, 12, 20, 4), Segment(x, y, 12, 20, 22, 7, 4)); },
           [](float, float) { return Solid(1, 0.92f, 0.6f); });
    return p;
}

// The list's background: light paper in a brass rim, a box image with 12 x 12 corners.
inline Picture ListBack()
{
    Picture p(48, 48);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 48, 48, 6); }, [](float x, float y)
           { return -RoundRect(x, y, 0, 0, 48, 48, 6) < 2.5f ? kBrass : Solid(0.12f, 0.08f, 0.05f); });
    return p;
}

// A 24 x 24 tile of one colour with rounded corners, drawn stretched.
inline Picture RoundTile(Rgba colour)
{
    Picture p(24, 24);
    p.Fill([](float x, float y) { return RoundRect(x, y, 0, 0, 24, 24, 3); },
           [colour](float, float) { return colour; });
    return p;
}

// The records table: a cell back, the back of the marked row (a deep amber under which the light names
// keep a contrast above 4.5:1), and the 15-piece strip of grid lines
// (pieces 8 pixels wide, one clear pixel at each side of a piece).
inline Picture TableCell(bool marked)
{
    return RoundTile(marked ? Rgba{0.50f, 0.30f, 0.08f, 0.85f} : Rgba{0, 0, 0, 0.25f});
}

// The loading window's progress bar: a light amber strip.
inline Picture LoadingBar()
{
    return RoundTile({0.85f, 0.65f, 0.25f, 0.55f});
}

inline Picture TableLines()
{
    Picture p(15 * 8, 8);
    p.Layer(
        [](float x, float)
        {
            const float u = std::fmod(x, 8.0f);
            return u < 1 || u > 7 ? Rgba{0, 0, 0, 0} : WithAlpha(kBrassDark, 0.8f);
        });
    return p;
}

// The hint's sparkle: a four-pointed star of gold light with a white heart, inside a dark rim that
// widens its arms, so it shows on light pictures (the rim) as well as on dark ones (the light). It is
// drawn blended, not added: added light vanishes on a white face.
inline Picture Sparkle()
{
    constexpr int kSize = 32;
    auto star = [](float x, float y, float widen)
    {
        const float dx = std::fabs(x - 16) / 16 / widen, dy = std::fabs(y - 16) / 16 / widen;
        return std::max(0.0f, 1 - (dx * 6 + 1) * (dy * 6 + 1) / 7);
    };
    Picture p(kSize, kSize);
    p.Layer(
        [&](float x, float y)
        {
            const float glow = std::max(0.0f, 1 - std::hypot(x - 16, y - 16) / 16 * 1.8f);
            const float rim = std::min(1.0f, star(x, y, 1.6f) * 3 + glow * 1.5f);
            return Rgba{0.10f, 0.05f, 0.18f, 0.75f * rim};
        });
    p.Layer(
        [&](float x, float y)
        {
            const float glow = std::max(0.0f, 1 - std::hypot(x - 16, y - 16) / 16 * 2.6f);
            const float light = std::min(1.0f, star(x, y, 1.0f) * 2 + glow * glow * 2);
            return Rgba{1.0f, 0.72f + 0.28f * glow, 0.15f + 0.85f * glow * glow, light};
        });
    return p;
}

// An object's picture as its scene shows it: in the scene's light where quest.xml places it, without what
// lies in front of it there.
inline std::function<Picture()> Placed(Picture (*paint)(), Placement at, float (*light)(float, float),
                                       std::vector<Thing> (*front)())
{
    return [=]
    {
        Picture p = paint();
        InLight(p, at, light);
        CutOut(p, at, front());
        return p;
    };
}

// Every picture above with its file name under gfx/.
inline std::vector<std::pair<std::string, std::function<Picture()>>> GamePictures()
{
    return {{"study.png", Study},
            // The objects where quest.xml places them (middle, size, turn).
            {"candle.png", Placed(Candle, {205, 318, 48, 96}, AtticLight, AtticFront)},
            {"book.png", Placed(Book, {330, 590, 96, 64}, AtticLight, AtticFront)},
            {"watch.png", Placed(Watch, {780, 250, 72, 88}, AtticLight, AtticFront)},
            {"bottle.png", Placed(Bottle, {930, 530, 48, 104}, AtticLight, AtticFront)},
            {"feather.png", Placed(Feather, {750, 392, 96, 37, 0.2f}, AtticLight, AtticFront)},
            {"ring.png", Placed(Ring, {560, 512, 56, 56}, AtticLight, AtticFront)},
            {"key.png", Placed(Key, {90, 590, 92, 42, -0.3f}, AtticLight, AtticFront)},
            {"globe.png", Placed(Globe, {680, 322, 88, 104}, StudyLight, StudyFront)},
            {"spectacles.png", Placed(Spectacles, {250, 560, 96, 40, 0.1f}, StudyLight, StudyFront)},
            {"teacup.png", Placed(Teacup, {890, 342, 88, 64}, StudyLight, StudyFront)},
            {"inkwell.png", Placed(Inkwell, {240, 112, 72, 96}, StudyLight, StudyFront)},
            {"letter.png", Placed(Letter, {780, 424, 96, 64}, StudyLight, StudyFront)},
            // Whole and in full light, as the box shows them once found.
            {"candle_whole.png", Candle},
            {"book_whole.png", Book},
            {"watch_whole.png", Watch},
            {"bottle_whole.png", Bottle},
            {"feather_whole.png", Feather},
            {"ring_whole.png", Ring},
            {"key_whole.png", Key},
            {"globe_whole.png", Globe},
            {"spectacles_whole.png", Spectacles},
            {"teacup_whole.png", Teacup},
            {"inkwell_whole.png", Inkwell},
            {"letter_whole.png", Letter},
            {"chest_closed.png", [] { return Chest(false); }},
            {"chest_open.png", [] { return Chest(true); }},
            {"drawer_closed.png", [] { return Drawer(false); }},
            {"drawer_open.png", [] { return Drawer(true); }},
            {"dial.png", Dial},
            {"arrow_up.png", [] { return ArrowStrip(true); }},
            {"arrow_down.png", [] { return ArrowStrip(false); }},
            {"panel.png", Panel},
            {"letter_paper.png", LetterPaper},
            {"shelf.png", Shelf},
            {"cell.png", Cell},
            {"slider_track.png", SliderTrack},
            {"slider_thumb.png", SliderThumb},
            {"check_box.png", CheckBox},
            {"check_mark.png", CheckMark},
            {"list.png", ListBack},
            {"table_cell.png", [] { return TableCell(false); }},
            {"table_marked.png", [] { return TableCell(true); }},
            {"table_lines.png", TableLines},
            {"loading_bar.png", LoadingBar},
            {"sparkle.png", Sparkle}};
}

// Writes every picture into folder/gfx; the study is opaque, the rest keep alpha. False names the first
// file that could not be written in failed.
inline bool WriteGamePictures(const std::filesystem::path& folder, std::string& failed)
{
    for (const auto& [name, paint] : GamePictures())
    {
        const std::string path = (folder / "gfx" / name).string();
        if (!paint().Save(path, name != "study.png"))
        {
            failed = path;
            return false;
        }
    }
    return true;
}

} // namespace ko::tools::demo

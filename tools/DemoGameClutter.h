// The clutter of the demo's two scenes, among which the hidden objects lie: things behind the objects,
// painted into the scene's picture, and things in front of some of them, painted there too and cut out
// of the object's own picture, so an object shows, and takes a click, only where it is not covered.
#pragma once

#include "DemoPicture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ko::tools::demo
{

// A thing of a scene: its shape and colour in the scene's coordinates.
struct Thing
{
    std::function<float(float, float)> shape;
    std::function<Rgba(float, float)> colour;
};

inline void PaintThings(Picture& p, const std::vector<Thing>& things)
{
    for (const Thing& thing : things) p.Fill(thing.shape, thing.colour);
}

// Where an object lies in its scene, as quest.xml places it: its middle, its size there (its picture is
// scaled to it) and its turn in radians, as the engine draws it.
struct Placement
{
    float x, y, width, height, angle = 0;

    // The scene's point under the middle of the pixel (px, py) of the object's picture, w x h.
    void ToScene(int px, int py, int w, int h, float& sx, float& sy) const
    {
        const float u = (float(px) + 0.5f - float(w) / 2) * width / float(w);
        const float v = (float(py) + 0.5f - float(h) / 2) * height / float(h);
        const float c = std::cos(angle), s = std::sin(angle);
        sx = x + c * u - s * v;
        sy = y + s * u + c * v;
    }
};

// The object's picture without what the things in front of it cover: its alpha is taken away by their
// coverage, so the pixel hit test finds it only where it shows.
inline void CutOut(Picture& object, const Placement& at, const std::vector<Thing>& front)
{
    for (int y = 0; y < object.Height(); ++y)
        for (int x = 0; x < object.Width(); ++x)
        {
            Rgba& c = object.At(x, y);
            float sx, sy;
            at.ToScene(x, y, object.Width(), object.Height(), sx, sy);
            for (const Thing& thing : front) c.a *= 1 - Cover(thing.shape(sx, sy));
            // A sliver of a pixel left would take clicks the eye gives to the thing in front.
            if (c.a < 0.5f / 255) c.a = 0;
        }
}

// How much darker the attic grows towards its corners.
constexpr float kAtticDarkening = 0.45f;

// Grain of wicker or sacking: a light and dark weave.
inline float Weave(float x, float y, float period)
{
    return 0.85f + 0.15f * std::sin(x * 6.2832f / period) * std::sin(y * 6.2832f / period);
}

const Rgba kClay = Solid(0.55f, 0.34f, 0.20f);
const Rgba kWicker = Solid(0.56f, 0.42f, 0.24f);
const Rgba kSacking = Solid(0.50f, 0.40f, 0.27f);
const Rgba kSheet = Solid(0.80f, 0.78f, 0.73f);
const Rgba kWax = Solid(0.93f, 0.89f, 0.76f);
const Rgba kPorcelain = Solid(0.95f, 0.95f, 0.98f);
const Rgba kBlueBand = Solid(0.25f, 0.35f, 0.75f);
const Rgba kRust = Solid(0.42f, 0.22f, 0.12f);

// A book lying flat, seen from the front: its cover of one colour and a band of pages along its top.
inline Thing LyingBook(float x0, float y0, float x1, float y1, Rgba cover)
{
    return {[=](float x, float y) { return RoundRect(x, y, x0, y0, x1, y1, 2); },
            [=](float x, float y)
            {
                if (y < y0 + 3 && x > x0 + 3) return kPaper;
                return Shade(cover, 0.8f + 0.2f * (x - x0) / (x1 - x0));
            }};
}

// A bottle standing with its neck up, bottom at y1.
inline Thing Flask(float cx, float y1, float w, float h, Rgba glass)
{
    return {[=](float x, float y)
            {
                return std::min(RoundRect(x, y, cx - w / 2, y1 - h * 0.62f, cx + w / 2, y1, w / 4),
                                RoundRect(x, y, cx - w / 6, y1 - h, cx + w / 6, y1 - h * 0.55f, 2));
            },
            [=](float x, float) { return Shade(glass, 0.75f + 0.4f * (x - cx + w / 2) / w); }};
}

// ---- the attic ---------------------------------------------------------------------------------------

// Behind the objects: crates' load, the things hung on the wall, the floor's litter.
inline std::vector<Thing> AtticBehind()
{
    std::vector<Thing> things;
    // Cobwebs in the roof's corners.
    things.push_back({[](float x, float y)
                      {
                          float d = 1e9f;
                          for (int i = 0; i < 5; ++i)
                          {
                              const float a = 0.15f + 0.3f * float(i);
                              d = std::min(d, Segment(x, y, 0, 0, 150 * std::cos(a), 150 * std::sin(a), 1));
                              d = std::min(d, std::fabs(std::hypot(x, y) - 30.0f * float(i + 1)) - 0.5f +
                                                  (std::atan2(y, x) > 1.4f ? 99.0f : 0.0f));
                          }
                          return d;
                      },
                      [](float, float) {
                          return Rgba{0.75f, 0.75f, 0.72f, 0.45f};
                      }});
    // A lantern hanging from the crossbeam, and a framed picture gone dark.
    things.push_back({[](float x, float y)
                      {
                          return std::min({Segment(x, y, 400, 210, 400, 232, 2),
                                           RoundRect(x, y, 386, 232, 414, 272, 4),
                                           std::fabs(Ellipse(x, y, 400, 226, 8, 6)) - 1.5f});
                      },
                      [](float x, float y)
                      {
                          if (y > 238 && y < 266 && x > 390 && x < 410) return Solid(0.55f, 0.45f, 0.25f);
                          return Shade(kBrassDark, 0.9f);
                      }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 292, 240, 352, 312, 3); },
                      [](float x, float y)
                      {
                          if (x < 299 || x > 345 || y < 247 || y > 305) return kBrassDark;
                          return Lerp(Solid(0.18f, 0.16f, 0.12f), Solid(0.30f, 0.26f, 0.18f), (y - 247) / 58);
                      }});
    // On the crates: two stubs of candles and a roll of old papers beside the candle.
    for (const float cx : {158.0f, 262.0f})
    {
        const float top = cx < 200 ? 326 : 340;
        things.push_back({[=](float x, float y) {
                              return std::min(RoundRect(x, y, cx - 6, top, cx + 6, 366, 2),
                                              Ellipse(x, y, cx, 366, 11, 4));
                          },
                          [=](float x, float y)
                          { return y > 363 ? kBrassDark : Shade(kWax, 1.0f - 0.25f * (x - cx + 6) / 12); }});
    }
    things.push_back({[](float x, float y) { return RoundRect(x, y, 268, 346, 318, 366, 9); },
                      [](float, float y)
                      { return Shade(kPaper, 0.8f + 0.2f * std::fabs(std::sin(y * 0.4f))); }});
    // On the wall by the watch: a horseshoe, a small brass mirror and its nail.
    things.push_back({[](float x, float y)
                      { return std::max(std::fabs(Ellipse(x, y, 712, 214, 16, 18)) - 3.5f, 210.0f - y); },
                      [](float, float) { return kRust; }});
    things.push_back({[](float x, float y) { return Ellipse(x, y, 700, 276, 20, 24); },
                      [](float x, float y)
                      {
                          const float d = std::hypot((x - 700) / 20, (y - 276) / 24);
                          return d > 0.78f ? kBrass
                                           : Lerp(Solid(0.55f, 0.55f, 0.5f), Solid(0.3f, 0.3f, 0.3f),
                                                  (y - 252) / 48);
                      }});
    // A dust sheet over a chair by the wall, where the feather lies.
    things.push_back({[](float x, float y)
                      {
                          const float hem = 468 + 6 * std::sin(x * 0.09f);
                          const float back = std::min(RoundRect(x, y, 690, 300, 790, 400, 30),
                                                      RoundRect(x, y, 676, 360, 846, 490, 18));
                          return std::max(back, y - hem);
                      },
                      [](float x, float y)
                      {
                          const float fold = 0.9f + 0.1f * std::sin(x * 0.11f + y * 0.02f);
                          return Shade(kSheet, fold * (1.0f - 0.15f * (y - 300) / 170));
                      }});
    // The floor on the left: a plank, a coil of rope, a rusty horseshoe and nails, a brass padlock.
    things.push_back({[](float x, float y) { return Segment(x, y, 8, 628, 210, 566, 20); },
                      [](float x, float) { return Shade(kOakLight, 0.8f + 0.1f * std::sin(x * 0.3f)); }});
    things.push_back({[](float x, float y) { return std::fabs(Ellipse(x, y, 40, 602, 28, 13)) - 4; },
                      [](float x, float) { return Shade(kWicker, 0.85f + 0.15f * std::sin(x * 1.3f)); }});
    things.push_back({[](float x, float y)
                      { return std::max(std::fabs(Ellipse(x, y, 158, 616, 14, 12)) - 3, y - 622.0f); },
                      [](float, float) { return kRust; }});
    for (int i = 0; i < 4; ++i)
    {
        const float nx = 110 + 22 * float(i), ny = 622 + 5 * float(i % 2);
        things.push_back({[=](float x, float y) { return Segment(x, y, nx, ny, nx + 12, ny - 3, 2); },
                          [](float, float) { return Solid(0.3f, 0.28f, 0.26f); }});
    }
    things.push_back({[](float x, float y)
                      {
                          return std::min(RoundRect(x, y, 160, 556, 184, 576, 3),
                                          std::fabs(Ellipse(x, y, 172, 554, 8, 9)) - 2 +
                                              (y > 556 ? 99.0f : 0.0f));
                      },
                      [](float, float y) { return Lerp(kBrassLight, kBrassDark, (y - 545) / 31); }});
    // Books on the floor under and beside the book to find, of the same reds and browns.
    things.push_back(LyingBook(262, 566, 328, 586, Solid(0.45f, 0.20f, 0.12f)));
    things.push_back(LyingBook(300, 614, 400, 634, Solid(0.50f, 0.12f, 0.09f)));
    things.push_back(LyingBook(380, 560, 440, 578, Solid(0.35f, 0.16f, 0.10f)));
    // Beside the bottle: more bottles and a stone jar.
    things.push_back(Flask(968, 560, 30, 80, Solid(0.40f, 0.22f, 0.10f)));
    things.push_back(Flask(896, 566, 24, 62, Solid(0.12f, 0.36f, 0.20f)));
    things.push_back({[](float x, float y) { return RoundRect(x, y, 990, 520, 1024, 566, 8); },
                      [](float x, float)
                      { return Shade(Solid(0.62f, 0.58f, 0.50f), 0.8f + 0.2f * (x - 990) / 34); }});
    // Along the back wall: an old suitcase and a hat box, a rolled carpet, a rake leaning on the left.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 862, 404, 1004, 470, 6); },
                      [](float x, float y)
                      {
                          if (std::fabs(x - 900) < 4 || std::fabs(x - 966) < 4) return Shade(kOakDark, 0.8f);
                          return Lerp(Solid(0.40f, 0.24f, 0.14f), Solid(0.26f, 0.15f, 0.09f), (y - 404) / 66);
                      }});
    things.push_back(
        {[](float x, float y) { return RoundRect(x, y, 896, 366, 966, 404, 4); }, [](float, float y)
         { return Lerp(Solid(0.45f, 0.38f, 0.52f), Solid(0.30f, 0.25f, 0.36f), (y - 366) / 38); }});
    things.push_back(
        {[](float x, float y) { return RoundRect(x, y, 420, 404, 476, 440, 17); }, [](float x, float)
         { return Shade(Solid(0.50f, 0.18f, 0.14f), 0.75f + 0.25f * std::fabs(std::sin(x * 0.2f))); }});
    things.push_back({[](float x, float y)
                      {
                          float d = Segment(x, y, 30, 560, 70, 230, 6);
                          for (int i = 0; i < 6; ++i)
                              d = std::min(d,
                                           Segment(x, y, 50 + 8 * float(i), 236, 52 + 8 * float(i), 212, 3));
                          return std::min(d, Segment(x, y, 48, 238, 94, 238, 5));
                      },
                      [](float, float y) { return y < 242 ? kRust : Shade(kOakLight, 0.9f); }});
    // Cobwebs in the right corner too.
    things.push_back({[](float x, float y)
                      {
                          float d = 1e9f;
                          for (int i = 0; i < 4; ++i)
                          {
                              const float a = 1.75f + 0.35f * float(i);
                              d = std::min(
                                  d, Segment(x, y, 1024, 0, 1024 + 120 * std::cos(a), 120 * std::sin(a), 1));
                          }
                          return d;
                      },
                      [](float, float) {
                          return Rgba{0.75f, 0.75f, 0.72f, 0.4f};
                      }});
    return things;
}

// In front of the objects: a clay jug by the candle, a sack over the book's end, a warming pan over the
// watch's rim, a basket before the bottle's foot.
inline std::vector<Thing> AtticFront()
{
    std::vector<Thing> things;
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 229, 352, 15, 17),
                                           RoundRect(x, y, 222, 328, 236, 340, 3),
                                           std::fabs(Ellipse(x, y, 243, 346, 7, 8)) - 2});
                      },
                      [](float x, float y)
                      {
                          const float light = 1.1f - std::hypot(x - 222, y - 344) / 30;
                          return Shade(kClay, std::clamp(light, 0.6f, 1.1f));
                      }});
    things.push_back({[](float x, float y) { return Ellipse(x, y, 400, 604, 36, 26); }, [](float x, float y)
                      { return Shade(kSacking, Weave(x, y, 5) * (1.05f - (y - 578) / 104)); }});
    things.push_back(
        {[](float x, float y)
         { return std::min(Ellipse(x, y, 822, 292, 28, 28), Segment(x, y, 842, 272, 900, 196, 6)); },
         [](float x, float y)
         {
             const float d = std::hypot(x - 822, y - 292);
             if (d > 29) return kOakDark;
             const float shine = 1.15f - std::hypot(x - 812, y - 282) / 40;
             return Shade(d > 23 ? kBrassDark : kBrass, std::clamp(shine, 0.55f, 1.1f));
         }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 878, 562, 1012, 630, 6); },
                      [](float x, float y)
                      {
                          if (y < 568) return Shade(kWicker, 0.7f);
                          return Shade(kWicker, Weave(x, y, 8) * (1.0f - 0.3f * (y - 562) / 68));
                      }});
    return things;
}

// Every thing of a scene's clutter in the order it is painted: those behind the objects, then those in
// front. The tests read the same records to know where each piece lies.
inline std::vector<Thing> InPaintOrder(std::vector<Thing> behind, const std::vector<Thing>& front)
{
    behind.insert(behind.end(), front.begin(), front.end());
    return behind;
}

inline std::vector<Thing> AtticThings()
{
    return InPaintOrder(AtticBehind(), AtticFront());
}

// The attic's clutter as one layer, to lay over its room before the vignette.
inline Picture AtticClutter()
{
    Picture p(1024, 640);
    PaintThings(p, AtticThings());
    return p;
}

// ---- the study ---------------------------------------------------------------------------------------

inline std::vector<Thing> StudyBehind()
{
    std::vector<Thing> things;
    // A picture on the wall and a candlestick on the desk.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 600, 70, 672, 138, 3); },
                      [](float x, float y)
                      {
                          if (x < 607 || x > 665 || y < 77 || y > 131) return kBrassDark;
                          return Lerp(Solid(0.35f, 0.42f, 0.30f), Solid(0.55f, 0.45f, 0.28f), (y - 77) / 54);
                      }});
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 628, 372, 14, 4),
                                           Segment(x, y, 628, 372, 628, 326, 5),
                                           RoundRect(x, y, 623, 296, 633, 326, 2)});
                      },
                      [](float, float y) { return y < 326 ? kWax : kBrass; }});
    // Papers and a stack of books on the desk; a teapot behind the cup.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 742, 360, 820, 376, 1); },
                      [](float x, float) { return Shade(kPaper, 0.85f + 0.1f * std::fmod(x, 7.0f) / 7); }});
    things.push_back(LyingBook(608, 352, 646, 364, Solid(0.15f, 0.25f, 0.45f)));
    things.push_back(LyingBook(612, 340, 642, 352, Solid(0.55f, 0.12f, 0.10f)));
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 934, 344, 26, 24),
                                           Segment(x, y, 912, 340, 896, 318, 5),
                                           RoundRect(x, y, 926, 314, 942, 322, 3)});
                      },
                      [](float x, float y)
                      {
                          if (std::fabs(y - 344) < 3) return kBlueBand;
                          return Shade(kPorcelain, 1.0f - 0.25f * (x - 908) / 52);
                      }});
    // On the shelf by the inkwell: a small blue vase.
    things.push_back(
        {[](float x, float y)
         { return std::min(Ellipse(x, y, 286, 146, 10, 14), RoundRect(x, y, 281, 122, 291, 136, 2)); },
         [](float x, float) { return Shade(Solid(0.16f, 0.22f, 0.42f), 0.8f + 0.3f * (x - 276) / 20); }});
    // The rug's pattern: brass lozenges on the red, like the spectacles' rims; papers and a slipper on it.
    things.push_back({[](float x, float y)
                      {
                          if (Ellipse(x, y, 420, 570, 236, 38) > 0) return 99.0f;
                          const float u = std::fmod(x - 120 + 4096, 56.0f) - 28, v = y - 570;
                          return std::fabs(std::fabs(u) + std::fabs(v) * 1.4f - 18) - 1.5f;
                      },
                      [](float, float) { return WithAlpha(kBrassDark, 0.9f); }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 150, 590, 206, 612, 1); },
                      [](float x, float) { return Shade(kPaper, 0.8f + 0.1f * std::sin(x * 0.8f)); }});
    things.push_back({[](float x, float y) { return Ellipse(x, y, 334, 590, 24, 10); }, [](float x, float)
                      { return Shade(Solid(0.30f, 0.20f, 0.35f), 0.8f + 0.2f * (x - 310) / 48); }});
    // A stack of books at the shelf's foot, a basket of rolled maps, a brass box and a bust on the shelves.
    things.push_back(LyingBook(304, 494, 372, 512, Solid(0.45f, 0.30f, 0.15f)));
    things.push_back(LyingBook(310, 476, 366, 494, Solid(0.15f, 0.25f, 0.45f)));
    things.push_back(LyingBook(306, 458, 362, 476, Solid(0.55f, 0.12f, 0.10f)));
    for (int i = 0; i < 4; ++i)
    {
        const float cx = 548 + 12 * float(i), top = 440 + 9 * float(i % 3);
        things.push_back({[=](float x, float y) { return RoundRect(x, y, cx - 5, top, cx + 5, 500, 4); },
                          [=](float x, float) { return Shade(kPaper, 0.75f + 0.2f * (x - cx + 5) / 10); }});
    }
    things.push_back({[](float x, float y) { return RoundRect(x, y, 536, 476, 604, 526, 6); },
                      [](float x, float y) { return Shade(kWicker, Weave(x, y, 8)); }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 130, 240, 176, 260, 3); },
                      [](float, float y) { return Lerp(kBrassLight, kBrassDark, (y - 240) / 20); }});
    things.push_back(
        {[](float x, float y)
         {
             return std::min({Ellipse(x, y, 230, 324, 14, 17), RoundRect(x, y, 214, 338, 246, 356, 6),
                              RoundRect(x, y, 218, 356, 242, 360, 1)});
         },
         [](float x, float) { return Shade(Solid(0.85f, 0.83f, 0.78f), 0.75f + 0.3f * (x - 214) / 32); }});
    // On the rug: an open book.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 430, 566, 500, 590, 2); },
                      [](float x, float)
                      { return std::fabs(x - 465) < 1.5f ? Shade(kPaper, 0.6f) : Shade(kPaper, 0.9f); }});
    return things;
}

// In front of the objects: books lying before the inkwell's foot, a stack of books before the globe's
// stand, a milk jug before the cup.
inline std::vector<Thing> StudyFront()
{
    std::vector<Thing> things;
    things.push_back(LyingBook(180, 146, 226, 160, Solid(0.18f, 0.22f, 0.40f)));
    things.push_back(LyingBook(184, 134, 222, 146, Solid(0.20f, 0.38f, 0.22f)));
    things.push_back(LyingBook(692, 360, 754, 374, Solid(0.45f, 0.30f, 0.15f)));
    things.push_back(LyingBook(698, 346, 748, 360, Solid(0.55f, 0.40f, 0.22f)));
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 858, 358, 12, 14),
                                           RoundRect(x, y, 851, 338, 865, 348, 3),
                                           std::fabs(Ellipse(x, y, 846, 356, 5, 7)) - 1.5f});
                      },
                      [](float x, float y)
                      {
                          if (std::fabs(y - 352) < 2) return kBlueBand;
                          return Shade(kPorcelain, 1.0f - 0.3f * (x - 846) / 24);
                      }});
    return things;
}

inline std::vector<Thing> StudyThings()
{
    return InPaintOrder(StudyBehind(), StudyFront());
}

} // namespace ko::tools::demo

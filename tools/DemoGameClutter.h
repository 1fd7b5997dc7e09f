// The clutter of the demo's two scenes, among which the hidden objects lie: things behind the objects,
// painted into the scene's picture, and things in front of some of them, painted there too and cut out
// of the object's own picture, so an object shows, and takes a click, only where it is not covered. Each
// object lies in its scene's light, beside clutter of its own tones and of a like shape or colour.
#pragma once

#include "DemoPicture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ko::tools::demo
{

// A thing of a scene: its shape and colour in the scene's coordinates, and what a player would call it
// where it looks like an object to find ("short candle", "book"; empty for the rest), so the list's words
// can be held apart from it.
struct Thing
{
    std::function<float(float, float)> shape;
    std::function<Rgba(float, float)> colour;
    std::string kind = "";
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

// The object's picture in its scene's light: each pixel darkened as the scene is where it lies, so that it
// is no brighter than the clutter about it.
inline void InLight(Picture& object, const Placement& at, float (*light)(float, float))
{
    for (int y = 0; y < object.Height(); ++y)
        for (int x = 0; x < object.Width(); ++x)
        {
            float sx, sy;
            at.ToScene(x, y, object.Width(), object.Height(), sx, sy);
            Rgba& c = object.At(x, y);
            c = WithAlpha(Shade(c, light(sx, sy)), c.a);
        }
}

// How much darker each scene grows towards its corners; the light left at a point of it.
constexpr float kAtticDarkening = 0.45f, kStudyDarkening = 0.4f;

inline float AtticLight(float x, float y)
{
    return Vignette(x, y, 1024, 640, kAtticDarkening);
}

inline float StudyLight(float x, float y)
{
    return Vignette(x, y, 1024, 640, kStudyDarkening);
}

// Grain of wicker or sacking: a light and dark weave.
inline float Weave(float x, float y, float period)
{
    return 0.85f + 0.15f * std::sin(x * 6.2832f / period) * std::sin(y * 6.2832f / period);
}

const Rgba kClay = Solid(0.55f, 0.34f, 0.20f);
const Rgba kWicker = Solid(0.56f, 0.42f, 0.24f);
const Rgba kSacking = Solid(0.50f, 0.40f, 0.27f);
const Rgba kSheet = Solid(0.80f, 0.78f, 0.73f);
const Rgba kRust = Solid(0.42f, 0.22f, 0.12f);
// The tones the objects share with the clutter about them: old wax, tarnished brass, old iron, aged paper,
// worn leather, dark bottle glass, porcelain in the lamp's shade and its faded blue.
const Rgba kOldWax = Solid(0.78f, 0.71f, 0.54f);
const Rgba kTarnish = Solid(0.56f, 0.45f, 0.25f);
const Rgba kIron = Solid(0.40f, 0.35f, 0.30f);
const Rgba kAgedPaper = Solid(0.72f, 0.66f, 0.52f);
const Rgba kLeather = Solid(0.42f, 0.17f, 0.11f);
const Rgba kBottleGreen = Solid(0.10f, 0.27f, 0.16f);
const Rgba kPorcelain = Solid(0.82f, 0.81f, 0.77f);
const Rgba kBlueBand = Solid(0.30f, 0.37f, 0.60f);

// A book lying flat, seen from the front: its cover of one colour and a band of pages along its top.
inline Thing LyingBook(float x0, float y0, float x1, float y1, Rgba cover)
{
    return {[=](float x, float y) { return RoundRect(x, y, x0, y0, x1, y1, 2); },
            [=](float x, float y)
            {
                if (y < y0 + 3 && x > x0 + 3) return Shade(kAgedPaper, 0.9f);
                return Shade(cover, 0.8f + 0.2f * (x - x0) / (x1 - x0));
            },
            "book"};
}

// A bottle standing with its neck up, bottom at y1.
inline Thing Flask(float cx, float y1, float w, float h, Rgba glass)
{
    return {[=](float x, float y)
            {
                return std::min(RoundRect(x, y, cx - w / 2, y1 - h * 0.62f, cx + w / 2, y1, w / 4),
                                RoundRect(x, y, cx - w / 6, y1 - h, cx + w / 6, y1 - h * 0.55f, 2));
            },
            [=](float x, float) { return Shade(glass, 0.75f + 0.4f * (x - cx + w / 2) / w); }, "bottle"};
}

// A stub of a candle in a dish, its top at top; lit, a small flame burns on it.
inline Thing CandleStub(float cx, float top, bool lit)
{
    return {[=](float x, float y)
            {
                const float stub =
                    std::min(RoundRect(x, y, cx - 6, top, cx + 6, 366, 2), Ellipse(x, y, cx, 366, 11, 4));
                return lit ? std::min(stub, Ellipse(x, y, cx, top - 8, 3.5f, 7)) : stub;
            },
            [=](float x, float y)
            {
                if (y < top)
                    return Lerp(Solid(1, 0.92f, 0.6f), Solid(0.95f, 0.5f, 0.12f), (y - top + 15) / 14);
                if (y > 363) return kBrassDark;
                return Shade(kOldWax, 1.0f - 0.3f * (x - cx + 6) / 12);
            },
            lit ? "short lit candle" : "short candle"};
}

// Porcelain lit from the left, its band of faded blue at band (none when 0).
inline Rgba Porcelain(float x, float y, float left, float width, float band)
{
    if (band > 0 && std::fabs(y - band) < 2.5f) return kBlueBand;
    return Shade(kPorcelain, 1.0f - 0.3f * (x - left) / width);
}

// ---- the attic ---------------------------------------------------------------------------------------

// The dust sheet's cloth, in folds, greyer towards the floor.
inline Rgba SheetCloth(float x, float y)
{
    const float fold = 0.9f + 0.1f * std::sin(x * 0.11f + y * 0.02f);
    return Shade(kSheet, fold * (1.0f - 0.15f * (y - 300) / 170));
}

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
    // On the crates, by the candle: two stubs of candles of the same old wax, the right one lit, and a roll
    // of old papers.
    things.push_back(CandleStub(158, 326, false));
    things.push_back(CandleStub(262, 340, true));
    things.push_back({[](float x, float y) { return RoundRect(x, y, 268, 346, 318, 366, 9); },
                      [](float, float y)
                      { return Shade(kAgedPaper, 0.85f + 0.2f * std::fabs(std::sin(y * 0.4f))); }});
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
    // A dust sheet over a chair by the wall, where the feather lies, and a dry leaf blown onto it.
    things.push_back({[](float x, float y)
                      {
                          const float hem = 468 + 6 * std::sin(x * 0.09f);
                          const float back = std::min(RoundRect(x, y, 690, 300, 790, 400, 30),
                                                      RoundRect(x, y, 676, 360, 846, 490, 18));
                          return std::max(back, y - hem);
                      },
                      SheetCloth});
    things.push_back(
        {[](float x, float y)
         {
             // Along a line turned a little up to the right: a broad blade and its stalk.
             const float u = (x - 812) * 0.97f - (y - 440) * 0.26f, v = (x - 812) * 0.26f + (y - 440) * 0.97f;
             const float blade = Ellipse(u, v, 0, 0, 19, 10) + std::max(0.0f, u - 8) * 0.35f;
             return std::min(blade, Segment(u, v, -27, 1, -16, 0, 2));
         },
         [](float x, float y)
         {
             const float u = (x - 812) * 0.97f - (y - 440) * 0.26f, v = (x - 812) * 0.26f + (y - 440) * 0.97f;
             const bool vein = std::fabs(v) < 0.8f || std::fabs(std::fabs(v) - (u + 14) * 0.5f) < 0.7f ||
                               std::fabs(std::fabs(v) - (u + 2) * 0.5f) < 0.7f;
             return Shade(Solid(0.58f, 0.34f, 0.15f), vein ? 0.7f : 0.9f + 0.1f * std::sin(u * 0.4f));
         }});
    // The floor on the left: a plank, a coil of rope, a rusty horseshoe and nails, a brass padlock and old
    // iron scissors, rings and blades like the key's bow and shaft.
    things.push_back({[](float x, float y) { return Segment(x, y, 8, 628, 210, 566, 20); },
                      [](float x, float) { return Shade(kOakLight, 0.8f + 0.1f * std::sin(x * 0.3f)); }});
    things.push_back({[](float x, float y) { return std::fabs(Ellipse(x, y, 40, 602, 28, 13)) - 4; },
                      [](float x, float y)
                      {
                          const float twist = 0.8f + 0.2f * std::sin((x + y) * 1.3f);
                          return Shade(kWicker, twist * (1.0f - 0.2f * (y - 588) / 28));
                      }});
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
    things.push_back(
        {[](float x, float y)
         {
             return std::min({std::fabs(Ellipse(x, y, 207, 593, 8, 6)) - 2.5f,
                              std::fabs(Ellipse(x, y, 210, 610, 8, 6)) - 2.5f,
                              Segment(x, y, 214, 596, 266, 601, 5), Segment(x, y, 217, 607, 266, 601, 5)});
         },
         [](float x, float y)
         {
             const Rgba iron = Lerp(Shade(kIron, 1.0f), Shade(kIron, 0.6f), (y - 586) / 30);
             return std::sin(x * 0.9f) * std::cos(y * 1.1f) > 0.5f ? Lerp(iron, kRust, 0.6f) : iron;
         }});
    // Books on the floor under and beside the book to find, of the same reds and browns.
    things.push_back(LyingBook(262, 566, 328, 586, Solid(0.45f, 0.20f, 0.12f)));
    things.push_back(LyingBook(300, 614, 400, 634, Solid(0.50f, 0.12f, 0.09f)));
    things.push_back(LyingBook(380, 560, 440, 578, Solid(0.35f, 0.16f, 0.10f)));
    // Beside the bottle: more bottles of dark glass and a stone jar.
    things.push_back(Flask(968, 560, 30, 80, Solid(0.40f, 0.22f, 0.10f)));
    things.push_back(Flask(896, 566, 24, 62, Shade(kBottleGreen, 1.2f)));
    things.push_back(Flask(1000, 522, 18, 56, Shade(kBottleGreen, 0.9f)));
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
    // By the chest's foot: brass curtain rings, the ring's like, and a copper pan.
    for (const auto& [cx, cy] : {std::pair{660.0f, 606.0f}, std::pair{676.0f, 614.0f}})
        things.push_back({[=](float x, float y) { return std::fabs(Ellipse(x, y, cx, cy, 9, 6)) - 2; },
                          [=](float, float y) { return Lerp(kTarnish, kBrassDark, (y - cy + 8) / 16); },
                          "curtain ring"});
    things.push_back(
        {[](float x, float y)
         { return std::min(Ellipse(x, y, 716, 588, 30, 12), Segment(x, y, 740, 582, 786, 566, 6)); },
         [](float x, float y)
         {
             if (x > 744) return Shade(kOakDark, 0.9f);
             const float shine = 1.1f - std::hypot(x - 704, y - 582) / 40;
             return Shade(Solid(0.62f, 0.32f, 0.18f), std::clamp(shine, 0.55f, 1.05f));
         }});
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
// watch's rim, a basket before the bottle's foot, a fold of the dust sheet over the feather's quill.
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
    things.push_back({[](float x, float y) { return Ellipse(x, y, 398, 604, 40, 27); }, [](float x, float y)
                      { return Shade(kSacking, Weave(x, y, 5) * (1.05f - (y - 577) / 108)); }});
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
    things.push_back({[](float x, float y)
                      {
                          // A ridge of cloth hanging down the sheet where the quill lies, to its hem.
                          return std::max(RoundRect(x, y, 694, 370, 722, 490, 14),
                                          y - 468 - 6 * std::sin(x * 0.09f));
                      },
                      [](float x, float y)
                      {
                          // Lit along its crest, a shadow down its right side.
                          const float u = (x - 706) / 16;
                          const float shadow = std::clamp((u - 0.5f) * 2.5f, 0.0f, 1.0f);
                          return Shade(SheetCloth(x, y), 1.0f + 0.08f * (1 - u * u) - 0.15f * shadow);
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
    // A picture and a barometer, its dial round as the globe, on the wall; a candlestick on the desk.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 600, 70, 672, 138, 3); },
                      [](float x, float y)
                      {
                          if (x < 607 || x > 665 || y < 77 || y > 131) return kBrassDark;
                          return Lerp(Solid(0.35f, 0.42f, 0.30f), Solid(0.55f, 0.45f, 0.28f), (y - 77) / 54);
                      }});
    things.push_back(
        {[](float x, float y)
         { return std::min(RoundRect(x, y, 616, 150, 644, 252, 12), Ellipse(x, y, 630, 262, 25, 25)); },
         [](float x, float y)
         {
             const float d = std::hypot(x - 630, y - 262);
             if (d < 18) return Segment(x, y, 630, 262, 618, 252, 1.5f) < 0 ? kInk : Shade(kAgedPaper, 0.9f);
             if (d < 22) return kTarnish;
             return Lerp(kOakLight, kOakDark, (y - 150) / 140);
         }});
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 628, 372, 14, 4),
                                           Segment(x, y, 628, 372, 628, 326, 5),
                                           RoundRect(x, y, 623, 296, 633, 326, 2)});
                      },
                      [](float, float y) { return y < 326 ? kOldWax : kTarnish; }});
    // A writing box on the desk with papers on it, books, a brass oil lamp with a round glass shade (the
    // globe's like), a teapot behind the cup.
    things.push_back({[](float x, float y) { return RoundRect(x, y, 722, 326, 822, 374, 3); },
                      [](float x, float y)
                      {
                          if (std::fabs(x - 772) < 7 && std::fabs(y - 350) < 4) return kTarnish;
                          if (y < 336) return Shade(kOakLight, 0.9f);
                          return Lerp(kOak, kOakDark, (y - 336) / 38);
                      }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 742, 360, 820, 376, 1); },
                      [](float x, float)
                      { return Shade(kAgedPaper, 0.9f + 0.1f * std::fmod(x, 7.0f) / 7); }});
    things.push_back(LyingBook(608, 352, 646, 364, Solid(0.15f, 0.25f, 0.45f)));
    things.push_back(LyingBook(612, 340, 642, 352, Solid(0.55f, 0.12f, 0.10f)));
    things.push_back({[](float x, float y)
                      {
                          return std::min(
                              {RoundRect(x, y, 824, 354, 852, 374, 4), Segment(x, y, 838, 354, 838, 336, 6),
                               Ellipse(x, y, 838, 318, 17, 17), RoundRect(x, y, 833, 286, 843, 302, 2)});
                      },
                      [](float x, float y)
                      {
                          if (y > 334 || y < 302) return Shade(kTarnish, 0.8f + 0.3f * (852 - x) / 28);
                          const float glow = 1.1f - std::hypot(x - 832, y - 312) / 26;
                          return Shade(Solid(0.70f, 0.64f, 0.50f), std::clamp(glow, 0.6f, 1.05f));
                      }});
    // The teapot stands on its foot on the desk's top, where the cup stood before it.
    things.push_back({[](float x, float y)
                      {
                          return std::min({Ellipse(x, y, 936, 340, 34, 30),
                                           Segment(x, y, 906, 336, 886, 308, 6),
                                           RoundRect(x, y, 926, 302, 946, 312, 3),
                                           RoundRect(x, y, 914, 360, 958, 377, 4)});
                      },
                      [](float x, float y) { return Porcelain(x, y, 902, 68, 340); }});
    // On the shelf by the inkwell: a small blue vase and a wooden box.
    things.push_back(
        {[](float x, float y)
         { return std::min(Ellipse(x, y, 286, 146, 10, 14), RoundRect(x, y, 281, 122, 291, 136, 2)); },
         [](float x, float) { return Shade(Solid(0.16f, 0.22f, 0.42f), 0.8f + 0.3f * (x - 276) / 20); }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 104, 118, 170, 158, 3); },
                      [](float x, float y)
                      {
                          if (y < 124) return Shade(kOakLight, 0.85f);
                          if (std::fabs(x - 137) < 4 && std::fabs(y - 134) < 4) return kTarnish;
                          return Lerp(kOak, kOakDark, (y - 124) / 34);
                      }});
    // The rug's pattern: brass lozenges on the red, like the spectacles' rims; papers, a slipper and a
    // magnifying glass, the spectacles' like, on it.
    things.push_back({[](float x, float y)
                      {
                          if (Ellipse(x, y, 420, 570, 236, 38) > 0) return 99.0f;
                          const float u = std::fmod(x - 120 + 4096, 56.0f) - 28, v = y - 570;
                          return std::fabs(std::fabs(u) + std::fabs(v) * 1.4f - 18) - 1.5f;
                      },
                      [](float, float) { return WithAlpha(kBrassDark, 0.9f); }});
    things.push_back({[](float x, float y) { return RoundRect(x, y, 150, 590, 206, 612, 1); },
                      [](float x, float) { return Shade(kAgedPaper, 0.8f + 0.1f * std::sin(x * 0.8f)); },
                      "letter paper"});
    things.push_back({[](float x, float y) { return Ellipse(x, y, 334, 590, 24, 10); }, [](float x, float)
                      { return Shade(Solid(0.30f, 0.20f, 0.35f), 0.8f + 0.2f * (x - 310) / 48); }});
    things.push_back({[](float x, float y) {
                          return std::min(std::fabs(Ellipse(x, y, 404, 552, 13, 11)) - 2,
                                          Segment(x, y, 416, 558, 446, 572, 5));
                      },
                      [](float x, float)
                      { return x > 418 ? Shade(kOakDark, 1.2f) : Shade(kBrassDark, 1.1f); }});
    // A stack of books at the shelf's foot, a basket of rolled maps, a brass box and a bust on the shelves.
    things.push_back(LyingBook(304, 494, 372, 512, Solid(0.45f, 0.30f, 0.15f)));
    things.push_back(LyingBook(310, 476, 366, 494, Solid(0.15f, 0.25f, 0.45f)));
    things.push_back(LyingBook(306, 458, 362, 476, Solid(0.55f, 0.12f, 0.10f)));
    for (int i = 0; i < 4; ++i)
    {
        const float cx = 548 + 12 * float(i), top = 440 + 9 * float(i % 3);
        things.push_back({[=](float x, float y) { return RoundRect(x, y, cx - 5, top, cx + 5, 500, 4); },
                          [=](float x, float)
                          { return Shade(kAgedPaper, 0.8f + 0.2f * (x - cx + 5) / 10); }});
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
    things.push_back(
        {[](float x, float y) { return RoundRect(x, y, 430, 566, 500, 590, 2); }, [](float x, float)
         { return std::fabs(x - 465) < 1.5f ? Shade(kAgedPaper, 0.7f) : Shade(kAgedPaper, 1.0f); }});
    return things;
}

// In front of the objects: books lying before the inkwell's foot, a stack of books before the globe's
// stand, a milk jug before the cup, a folded newspaper over the spectacles' arm.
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
                      [](float x, float y) { return Porcelain(x, y, 846, 24, 352); }});
    things.push_back({[](float x, float y)
                      {
                          // A sheet folded in two, turned a little.
                          const float u = (x - 322) * 0.99f + (y - 566) * 0.12f,
                                      v = (y - 566) * 0.99f - (x - 322) * 0.12f;
                          return RoundRect(u, v, -38, -20, 38, 20, 1);
                      },
                      [](float x, float y)
                      {
                          const float v = (y - 566) * 0.99f - (x - 322) * 0.12f;
                          const bool print =
                              std::fmod(v + 40, 5.0f) < 1.2f && std::fabs((x - 322) * 0.99f) < 32;
                          return Shade(kAgedPaper, print ? 0.7f : (v < 0 ? 0.95f : 0.82f));
                      }});
    return things;
}

inline std::vector<Thing> StudyThings()
{
    return InPaintOrder(StudyBehind(), StudyFront());
}

} // namespace ko::tools::demo

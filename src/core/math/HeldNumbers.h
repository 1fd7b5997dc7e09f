// The one rule for a number that reaches geometry, text metrics, timing, a count or a factor: it is held
// in its range where it is set, by a script's setter or a data file's reader, so that later arithmetic of
// a few such numbers fits its type. A value outside its range gives the nearer bound and NaN the value's
// default; a value from a script is held without a line, one from data is said once for each file and
// place. Sums of many terms (a text's rows, a list's lines) are worked out wider and saturated.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <limits>
#include <string>

namespace ko::core
{

struct HeldRange
{
    float low;
    float high;

    // False for NaN.
    constexpr bool Holds(float value) const { return value >= low && value <= high; }
};

// Positions, offsets, insets and sizes: the reach of a screen position (the 16 bits a mouse position
// carries). A size may be negative: a child anchored on both sides of a parent shrunk below its margins
// keeps a negative width, from which its margin is worked out when the parent grows again, and a clip's
// negative size draws it mirrored.
constexpr float kMaxReach = 32767.0f;
constexpr HeldRange kReachRange{-kMaxReach, kMaxReach};
// A size read from data where a negative one means nothing but an unplayable level (the quest's scenes and
// objects): from 0 up to the reach.
constexpr HeldRange kSizeRange{0.0f, kMaxReach};
// A number with no range of its own, kept for the scripts that give it its meaning (a mini-game's result):
// any finite value, an infinity the nearer largest float.
constexpr HeldRange kFiniteRange{-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
// Font metrics: what a glyph can be, its rectangle on the texture being 16 bits wide and high, its advance
// (a space's width) 16 bits unsigned.
constexpr int32_t kMaxGlyphMetric = 32767;
constexpr int32_t kMaxGlyphAdvance = 65535;

// A value from a script or from native code, held without a line: the nearer bound outside the range,
// fallback for NaN.
float Held(float value, const HeldRange& range, float fallback = 0.0f);
int32_t Held(int32_t value, int32_t low, int32_t high);
// A point, an offset or a size a script sets: each coordinate within a screen position's reach, NaN 0.
inline misc::FloatVector HeldReach(const misc::FloatVector& value)
{
    return misc::FloatVector(Held(value.x, kReachRange), Held(value.y, kReachRange));
}

// Where a value from data stands: the log channel, the file (empty for a group a script built), the place
// in it (an element and its attribute) and the text as written.
struct DataPlace
{
    const char* channel;
    std::string file;
    std::string place;
    std::string text;
};

// A value from data held as Held holds it; a value moved is said in one Warning for each file and place
// (whatever its text), naming the text as written and what is used instead. where() gives the place, and
// is asked only for a value that is moved: every widget's position and size is read this way at each
// load.
float SayHeld(float value, const HeldRange& range, float fallback, const DataPlace& where);
// A value from data whose text is no finite number, where no range holds it: said as SayHeld says, once for
// each file and place, with what is used instead.
void SayNoNumber(const DataPlace& where, const std::string& used);
// A value from data used as written although part of it has no meaning to the engine (bits of a flags word
// that name no flag: a game's scripts may give them one): said as SayHeld says, once for each file and
// place, with why.
void SayKept(const DataPlace& where, const std::string& why);
// A part of a data file that a bound on work refuses (a nesting too deep, a load making too many
// objects, a walk made too long): said as SayHeld says, once for each file and place, with the text as
// written and why. Each bound is a number kept by the structure it bounds, beside its rule.
void SayRefused(const DataPlace& where, const std::string& why);
template <class Where>
float HeldFromData(float value, const HeldRange& range, float fallback, const Where& where)
{
    return range.Holds(value) ? value : SayHeld(value, range, fallback, where());
}

// A sum worked out in 64 bits, saturated to an int.
constexpr int32_t SaturatedInt(int64_t value)
{
    return value < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
           : value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : int32_t(value);
}

} // namespace ko::core
